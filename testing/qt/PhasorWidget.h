#pragma once

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QPointF>
#include <QWidget>

#include "testing/PhasorPicture.h"

namespace tarvex {

// The phasor diagram of the selected or running subtest: voltages as long
// arrows, currents as short ones, one colour per phase (A black, B red, C blue,
// as the legend says); hollow heads while the lengths are the set-up's rather
// than the test set's readings; the phase rotation and any warning beneath.
class PhasorWidget : public QWidget {
  public:
    explicit PhasorWidget(QWidget* parent = nullptr);

    void Show(const PhasorPicture& picture);
    const PhasorPicture& Picture() const { return picture_; }

    static QColor PhaseColour(int phase);
    // Where a phasor's tip lies in a widget of this size: the diagram's centre and
    // radius, then the angle (counter-clockwise from the right) and length.
    static QPointF Tip(const QSize& size, double angleDegrees, double length, bool current);

    // Draws a picture into any paint device of that size (the widget, an image).
    static void Draw(QPainter& painter, const QSize& size, const PhasorPicture& picture,
                     const QFont& font, const QColor& text);

    QSize sizeHint() const override { return {230, 150}; }
    QSize minimumSizeHint() const override { return {200, 120}; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    PhasorPicture picture_;
};

}  // namespace tarvex
