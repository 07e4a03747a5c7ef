/*
 * Builds a Qt Charts error-curve chart from an ErrorCurve, with one x category per load point, a y
 * axis ticked at round steps, a shaded pass band, and for each series a line plus square or dot
 * markers. The one builder serves two callers. DrawErrorCurve paints a chart onto any QPainter
 * through a temporary scene. ExecErrorCurve shows one in a modal dialog, polls the dialog logic
 * every 500 ms and swaps in a freshly built chart whenever new results arrive. Charts are always
 * rebuilt whole, never edited in place.
 */
#include "results/qt/ErrorCurveChart.h"

#include <QAreaSeries>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QDialog>
#include <QGraphicsScene>
#include <QHBoxLayout>
#include <QLabel>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPainter>
#include <QPushButton>
#include <QScatterSeries>
#include <QTimer>
#include <QVBoxLayout>
#include <QValueAxis>
#include <cmath>

#include "platform/qt/QtText.h"
#include "results/CErrorCurveDlg.h"

namespace tarvex {
namespace {

// Returns a new heap series; the caller must hand it on to a chart or an area series.
QLineSeries* Line(const std::vector<QPointF>& points) {
    auto* line = new QLineSeries;
    for (const auto& p : points) {
        line->append(p);
    }
    return line;
}

// The series is added before its axes are attached because attachAxis needs the series and the
// axes on the same chart. The axes are added before the first Attach call.
void Attach(QChart& chart, QAbstractSeries* series, QAbstractAxis* x, QAbstractAxis* y) {
    chart.addSeries(series);
    series->attachAxis(x);
    series->attachAxis(y);
}

}  // namespace

// Any other name, such as "All Element", gets the blue default.
QColor ElementColour(const std::string& element) {
    if (element == "Left Element") {
        return QColor(214, 110, 0);
    }
    if (element == "Center Element") {
        return QColor(20, 140, 70);
    }
    if (element == "Right Element") {
        return QColor(150, 50, 170);
    }
    return QColor(20, 60, 160);
}

QColor PassBandColour() {
    return QColor(200, 235, 200);
}

QChart* MakeErrorCurveChart(const ErrorCurve& curve) {
    auto* chart = new QChart;
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->setTitle("Error curve");
    chart->legend()->setAlignment(Qt::AlignRight);  // a line each: the names stay whole

    // Load point i is plotted at x = i, and its category spans i-0.5 to i+0.5, so each label sits
    // centred under its points. For three points the bounds are -0.5, 0.5, 1.5 and 2.5.
    auto* x = new QCategoryAxis;
    x->setStartValue(-0.5);
    for (size_t i = 0; i < curve.loadPoints.size(); ++i) {
        x->append(Q(curve.loadPoints[i]), static_cast<double>(i) + 0.5);
    }
    // The max with 1 keeps the range at -0.5 to 0.5 when there are no load points.
    x->setRange(-0.5, std::max<double>(static_cast<double>(curve.loadPoints.size()), 1) - 0.5);
    x->setLabelsPosition(QCategoryAxis::AxisLabelsPositionCenter);
    x->setTitleText("Load point");
    auto* y = new QValueAxis;
    y->setRange(curve.yLow, curve.yHigh);
    // Ticks at round steps (1, 2 or 5 times a power of ten), about six of them.
    const double raw = (curve.yHigh - curve.yLow) / 6;
    // For example, yLow -2 and yHigh 2 give raw 0.667 and power 0.1. The ratio 6.67 picks a step
    // of 0.5, and the ticks are anchored at floor(-2/0.5)*0.5 = -2.
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    const double step = raw / power < 1.5 ? power : raw / power < 3.5 ? 2 * power : 5 * power;
    y->setTickType(QValueAxis::TicksDynamic);
    y->setTickAnchor(std::floor(curve.yLow / step) * step);
    y->setTickInterval(step);
    // A step of 0.5 gives -floor(-0.301) = 1 decimal. The 1e-9 stops a power of ten whose
    // logarithm lands a hair below an integer from getting one decimal too many.
    const int decimals = std::max(0, static_cast<int>(-std::floor(std::log10(step) + 1e-9)));
    y->setLabelFormat(QString("%.%1f").arg(decimals));
    y->setTitleText(Q(curve.YTitle()));
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);

    // Each band piece adds two points at its from and to, so the limits draw as flat steps between
    // load points.
    if (!curve.band.empty()) {
        std::vector<QPointF> upper, lower;
        for (const auto& b : curve.band) {
            upper.insert(upper.end(), {{b.from, b.upper}, {b.to, b.upper}});
            lower.insert(lower.end(), {{b.from, b.lower}, {b.to, b.lower}});
        }
        auto* band = new QAreaSeries(Line(upper), Line(lower));
        band->setName("Pass band");
        band->setBrush(PassBandColour());
        band->setPen(QPen(PassBandColour().darker(130), 1));
        Attach(*chart, band, x, y);
    }
    // The lines first, then the hollow As Left squares, then the As Found dots on
    // top: where the two agree the square rings the dot.
    for (const auto& s : curve.series) {
        std::vector<QPointF> points;
        for (const auto& p : s.points) {
            points.emplace_back(p.x, p.y);
        }
        auto* line = Line(points);
        line->setPen(QPen(ElementColour(s.element), 1.5, s.asLeft ? Qt::DashLine : Qt::SolidLine));
        Attach(*chart, line, x, y);
        // Lines stay out of the legend, so each series is listed once, by its markers.
        for (auto* marker : chart->legend()->markers(line)) {
            marker->setVisible(false);
        }
    }
    // Series added later draw on top, so all As Left squares go in before the As Found dots.
    for (const bool asLeft : {true, false}) {
        for (const auto& s : curve.series) {
            if (s.asLeft != asLeft) {
                continue;
            }
            auto* dots = new QScatterSeries;
            for (const auto& p : s.points) {
                dots->append(p.x, p.y);
            }
            dots->setName(Q(s.Name()));
            const QColor colour = ElementColour(s.element);
            dots->setMarkerShape(asLeft ? QScatterSeries::MarkerShapeRectangle
                                        : QScatterSeries::MarkerShapeCircle);
            dots->setMarkerSize(asLeft ? 12 : 8);
            dots->setColor(asLeft ? QColor(Qt::white) : colour);
            dots->setBorderColor(colour);
            dots->setPen(QPen(colour, 1.5));
            Attach(*chart, dots, x, y);
            for (auto* marker : chart->legend()->markers(dots)) {
                marker->setPen(QPen(colour, 2));
            }
        }
    }
    return chart;
}

void DrawErrorCurve(QPainter& painter, const QRectF& target, const ErrorCurve& curve,
                    const QSizeF& size) {
    QGraphicsScene scene;
    auto* chart = MakeErrorCurveChart(curve);
    // The chart is deleted with the scene when this function returns.
    scene.addItem(chart);  // the scene owns it
    chart->setGeometry(QRectF(QPointF(0, 0), size));
    scene.setSceneRect(QRectF(QPointF(0, 0), size));
    // The drawing may not fill the whole target if its shape differs from size.
    scene.render(&painter, target, scene.sceneRect(), Qt::KeepAspectRatio);
}

bool ExecErrorCurve(CErrorCurveDlg& logic, QWidget* parent) {
    QDialog dialog(parent);
    dialog.setWindowTitle("Error Curve");
    auto* view = new QChartView(MakeErrorCurveChart(logic.curve), &dialog);
    view->setObjectName("chart");
    view->setRenderHint(QPainter::Antialiasing);
    view->setMinimumSize(640, 380);
    auto* note = new QLabel(Q(logic.curve.Note()), &dialog);
    note->setObjectName("note");
    note->setWordWrap(true);
    auto* close = new QPushButton("Close", &dialog);
    close->setDefault(true);
    QObject::connect(close, &QPushButton::clicked, &dialog, &QDialog::accept);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(note, 1);
    bottom->addWidget(close);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(view, 1);
    layout->addLayout(bottom);
    dialog.resize(900, 560);

    // Results that come in while the run goes on underneath redraw the curve.
    QTimer refresh(&dialog);
    QObject::connect(&refresh, &QTimer::timeout, &dialog, [&] {
        if (logic.Refresh()) {
            // The view gives up the previous chart on setChart, so it is deleted here once the new
            // one is shown.
            QChart* old = view->chart();
            view->setChart(MakeErrorCurveChart(logic.curve));
            delete old;
            note->setText(Q(logic.curve.Note()));
        }
    });
    refresh.start(500);
    // Only the Close button accepts; closing the window or pressing Escape returns false.
    return dialog.exec() == QDialog::Accepted;
}

}  // namespace tarvex
