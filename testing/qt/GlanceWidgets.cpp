/*
 * Keeps the meter screen's three glance widgets in step with ScreenControls: the phasor panel, the
 * plan-place label and the verdict label. Show runs on each refresh. It rebuilds the phasor
 * picture, swaps the texts, hides empty labels and colours the verdict.
 */
#include "testing/qt/GlanceWidgets.h"

#include <QLabel>

#include "testing/qt/PhasorWidget.h"

namespace tarvex {

// All three widgets are made with the given parent, which owns them; this class only keeps
// pointers to them.
GlanceWidgets::GlanceWidgets(QWidget* parent)
    : phasors_(new PhasorWidget(parent)),
      planProgress_(new QLabel(parent)),
      verdict_(new QLabel(parent)) {
    planProgress_->setObjectName("planProgress");
    planProgress_->setAlignment(Qt::AlignCenter);
    verdict_->setObjectName("verdict");
    verdict_->setAlignment(Qt::AlignCenter);
    verdict_->setWordWrap(true);
}

void GlanceWidgets::Show(const ScreenControls& c, bool outputsOn) {
    // While the outputs are on and the test set has said what it applies, the
    // phasors are drawn from its readings.
    std::vector<std::array<double, 2>> measured;
    // Measured pairs are added only when both readings are present; otherwise the picture gets an
    // empty list.
    if (outputsOn && c.rmsVolts && c.rmsAmps) {
        for (size_t p = 0; p < 3; ++p) {
            measured.push_back({(*c.rmsVolts)[p], (*c.rmsAmps)[p]});
        }
    }
    phasors_->Show(MakePhasorPicture(c.grid, c.phaseSeq, c.phaseLabels, measured));
    // A running countdown takes the label's place over the plan's progress.
    const auto& place = c.countdown.empty() ? c.planProgress : c.countdown;
    planProgress_->setText(QString::fromStdString(place));
    planProgress_->setVisible(!place.empty());
    verdict_->setText(QString::fromStdString(c.verdict));
    verdict_->setVisible(!c.verdict.empty());
    // The colour goes by prefix: "PASS 3/3" is green, "FAIL ..." is red, and any other non-empty
    // verdict is amber.
    SetStyleSheet(*verdict_,
                  c.verdict.rfind("PASS", 0) == 0   ? "QLabel { color: white; background: #1a8f2e; "
                                                      "font-weight: bold; }"
                  : c.verdict.rfind("FAIL", 0) == 0 ? "QLabel { color: white; background: #c00000; "
                                                      "font-weight: bold; }"
                                                    : "QLabel { color: black; background: #f0b000; "
                                                      "font-weight: bold; }");
}

void SetStyleSheet(QWidget& widget, const QString& sheet) {
    if (widget.styleSheet() != sheet) {
        widget.setStyleSheet(sheet);
    }
}

}  // namespace tarvex
