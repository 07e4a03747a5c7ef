#pragma once

#include <QColor>
#include <QRectF>

#include "results/ErrorCurve.h"

class QChart;
class QPainter;
class QWidget;

namespace tarvex {

class CErrorCurveDlg;

// The colour of an element's series ("All Element", "Left Element", ...).
QColor ElementColour(const std::string& element);
// The pass band's fill.
QColor PassBandColour();

// The curve as a chart: the pass band shaded, a line with its points for each
// series (As Left dashed), the load points named along the x axis. The caller
// owns it.
QChart* MakeErrorCurveChart(const ErrorCurve& curve);

// Draws the chart into `target` of a page, laid out at `size` and scaled to fit.
void DrawErrorCurve(QPainter& painter, const QRectF& target, const ErrorCurve& curve,
                    const QSizeF& size = QSizeF(900, 420));

bool ExecErrorCurve(CErrorCurveDlg& logic, QWidget* parent);

}  // namespace tarvex
