#pragma once

#include <QString>

#include "testing/ScreenControls.h"

class QLabel;
class QWidget;

namespace tarvex {

class PhasorWidget;

// What a technician reads at a glance, brought up to date from the main screen's
// controls after every reply: the phasor panel, the plan's place (or a warm-up's
// countdown) and the meter's overall verdict. Only what changed is drawn again.
class GlanceWidgets {
  public:
    explicit GlanceWidgets(QWidget* parent);

    PhasorWidget* Phasors() const { return phasors_; }
    QLabel* PlanProgress() const { return planProgress_; }
    QLabel* Verdict() const { return verdict_; }

    // `outputsOn`: the phasors are drawn from the test set's readings.
    void Show(const ScreenControls& controls, bool outputsOn);

  private:
    PhasorWidget* phasors_;
    QLabel* planProgress_;
    QLabel* verdict_;
};

// Sets a widget's style sheet only when it differs: setting one restyles the
// widget even when it is the same.
void SetStyleSheet(QWidget& widget, const QString& sheet);

}  // namespace tarvex
