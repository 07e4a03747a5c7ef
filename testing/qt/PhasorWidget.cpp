/*
 * Draws a phasor diagram: Show stores a picture and repaints only when it differs, and paintEvent
 * passes the widget's size, font and text colour to the static Draw, which can paint into any
 * device of a given size. Draw gets both the circle's centre and radius and every arrow tip from
 * Tip, so the circle and the arrows share one layout. Each phase in use gets a voltage arrow, a
 * current arrow and a legend block. The rotation and the first warning go beneath.
 */
#include "testing/qt/PhasorWidget.h"

#include <QPainter>
#include <QPainterPath>
#include <QtMath>
#include <algorithm>

namespace tarvex {
namespace {

constexpr double kCurrentShare = 0.6;  // a full current reaches 60 % of the radius
constexpr int kTextLines = 2;          // rotation, warning
constexpr int kLegendWidth = 64;

}  // namespace

PhasorWidget::PhasorWidget(QWidget* parent) : QWidget(parent) {
    setObjectName("phasors");
    setToolTip("The subtest's voltages (long) and currents (short) by phase");
}

QColor PhasorWidget::PhaseColour(int phase) {
    static const QColor colours[3] = {QColor(0, 0, 0), QColor(200, 0, 0), QColor(0, 70, 220)};
    // A phase outside 0..2 takes the nearest colour, so -1 draws black and 5 draws blue.
    return colours[std::clamp(phase, 0, 2)];
}

QPointF PhasorWidget::Tip(const QSize& size, double angleDegrees, double length, bool current) {
    const int textHeight = 14 * kTextLines;
    // The legend keeps the right-hand strip; the circle fills the rest.
    const int drawing = size.width() - kLegendWidth;
    // The side is the smaller of the width and height left after an 8 px margin and two 14 px text
    // lines. For 230x150, drawing is 166 and side is min(158, 114) = 114.
    const double side = std::min(drawing - 8, size.height() - textHeight - 8);
    const QPointF centre(drawing / 2.0, (size.height() - textHeight) / 2.0);
    // Side is floored at 10, so a tiny widget still gets a radius of 5. At 230x150 voltages reach
    // 57 px and currents 34.2 px.
    const double radius = std::max(side, 10.0) / 2.0 * (current ? kCurrentShare : 1.0);
    const double angle = qDegreesToRadians(angleDegrees);
    // The sine is negated because screen y grows downward, so a positive angle turns
    // counter-clockwise.
    return centre + QPointF(std::cos(angle), -std::sin(angle)) * radius * length;
}

void PhasorWidget::Show(const PhasorPicture& picture) {
    if (picture == picture_) {
        return;  // most replies change nothing it draws
    }
    picture_ = picture;
    update();
}

void PhasorWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    Draw(painter, size(), picture_, font(), palette().color(QPalette::WindowText));
}

void PhasorWidget::Draw(QPainter& painter, const QSize& size, const PhasorPicture& picture,
                        const QFont& font, const QColor& text) {
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = Tip(size, 0, 0, false);
    // The tip at angle 0 and length 1 lies straight right of the centre, so its x offset is the
    // radius.
    const double radius = (Tip(size, 0, 1, false) - centre).x();
    painter.setPen(QPen(QColor(190, 190, 190), 1, Qt::DotLine));
    painter.drawEllipse(centre, radius, radius);

    const auto arrow = [&](const PhasorPicture::Phasor& p, int phase, bool current) {
        // A zero or negative length draws neither line nor head.
        if (p.length <= 0) {
            return;
        }
        const QPointF tip = Tip(size, p.angleDegrees, p.length, current);
        const QColor colour = PhaseColour(phase);
        painter.setPen(QPen(colour, current ? 1.5 : 2.5));
        painter.drawLine(centre, tip);
        const double angle = qDegreesToRadians(p.angleDegrees);
        // Back points from the tip toward the centre and side is perpendicular to it, giving a
        // head 9 px long and 8 px wide.
        const QPointF back(-std::cos(angle), std::sin(angle));
        const QPointF side(-back.y(), back.x());
        QPainterPath head;
        head.moveTo(tip);
        head.lineTo(tip + back * 9 + side * 4);
        head.lineTo(tip + back * 9 - side * 4);
        head.closeSubpath();
        painter.setBrush(picture.measured ? QBrush(colour) : QBrush(Qt::white));
        painter.drawPath(head);
        painter.setBrush(Qt::NoBrush);
    };
    for (int p = 0; p < 3; ++p) {
        if (picture.inUse[static_cast<size_t>(p)]) {
            arrow(picture.volts[static_cast<size_t>(p)], p, false);
            arrow(picture.amps[static_cast<size_t>(p)], p, true);
        }
    }

    // The legend: each phase's colour with its volts and amps.
    QFont small = font;
    // The legend is 1.5 points smaller than the font, but never below 6.
    small.setPointSizeF(std::max(6.0, small.pointSizeF() - 1.5));
    painter.setFont(small);
    const int legendX = size.width() - kLegendWidth + 4;
    for (int p = 0; p < 3; ++p) {
        if (!picture.inUse[static_cast<size_t>(p)]) {
            continue;
        }
        painter.setPen(PhaseColour(p));
        const auto& v = picture.volts[static_cast<size_t>(p)];
        const auto& a = picture.amps[static_cast<size_t>(p)];
        // Each phase's block sits 34 px apart by its index, so a phase not in use leaves a gap
        // instead of moving the others up.
        painter.drawText(QPointF(legendX, 12 + p * 34),
                         QString::fromStdString(picture.labels[static_cast<size_t>(p)]));
        painter.drawText(QPointF(legendX, 23 + p * 34), QString("%1 V").arg(v.value, 0, 'f', 1));
        painter.drawText(QPointF(legendX, 34 + p * 34), QString("%1 A").arg(a.value, 0, 'f', 2));
    }
    painter.setPen(text);
    // The two bottom text lines have baselines 11 and 25 px below textTop.
    const int textTop = size.height() - 14 * kTextLines;
    painter.drawText(QPointF(4, textTop + 11),
                     QString::fromStdString(picture.rotation) +
                         (picture.measured ? "  (measured)" : "  (set-up)"));
    // Only the first warning is drawn.
    if (!picture.warnings.empty()) {
        painter.setPen(QColor(200, 0, 0));
        painter.drawText(QPointF(4, textTop + 25),
                         QString::fromStdString(picture.warnings.front()));
    }
}

}  // namespace tarvex
