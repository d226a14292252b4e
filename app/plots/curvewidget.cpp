// Curve page: appending batches, buffer trimming, time window, panel fold and expand.
#include "curvewidget.h"

#include "caxisticker.h"
#include "plotlook.h"
#include "powerunits.h"
#include "styledbackground.h"
#include "ui_curvewidget.h"

#include <QPainter>
#include <QResizeEvent>

#include <algorithm>

namespace {

struct PanelRange {
    double lower;
    double upper;
};
// The initial value ranges, indexed by PanelIndex, so their order must match the enum: Stokes
// -1.1..1.1, azimuth/ellipticity -92..92, DOP 0..110, and power 0..1000 in the starting unit, nW.
constexpr PanelRange kInitialYRange[] = {{-1.1, 1.1}, {-92, 92}, {0, 110}, {0, 1000}};

// A pixel size, unlike a point size, is not scaled by screen DPI, so tick labels keep the same
// pixel height on every screen.
void setTickLabelPixelSize(QCPAxis *axis)
{
    QFont font = axis->tickLabelFont();
    font.setPixelSize(14);
    axis->setTickLabelFont(font);
}

}  // namespace

CurveWidget::CurveWidget(QWidget *parent) : QWidget(parent), ui(new Ui::CurveWidget)
{
    ui->setupUi(this);
    // Indexed by PanelIndex everywhere, so these entries follow the enum's order; each gives the
    // outer frame hidden by expandPanel, the container folded by showPanel, the plot and the fold
    // button.
    panels = {{
        {ui->wgBackStk, ui->wgPlotConStk, ui->wgPlotStk, ui->pbHideStk},
        {ui->wgBackEllipse, ui->wgPlotConEllipse, ui->wgPlotEllipse, ui->pbHideEllipse},
        {ui->wgBackDop, ui->wgPlotConDop, ui->wgPlotDop, ui->pbHideDop},
        {ui->wgBackPower, ui->wgPlotConPower, ui->wgPlotPower, ui->pbHidePower},
    }};
    // Indexed by CurveIndex, so the order must match the enum. Each entry names its panel, the
    // colour of its pen and swatch, its check box, its swatch label and the CurveBatch vector it
    // reads. initPlots fills in the graph.
    curves = {{
        {StkPanel, "#808000", ui->chkItemS1, ui->lbItemS1, &CurveBatch::s1, nullptr},
        {StkPanel, "#ff4500", ui->chkItemS2, ui->lbItemS2, &CurveBatch::s2, nullptr},
        {StkPanel, "#c71585", ui->chkItemS3, ui->lbItemS3, &CurveBatch::s3, nullptr},
        {EllipsePanel, "#00ff00", ui->chkItemAzi, ui->lbItemAzi, &CurveBatch::azimuth, nullptr},
        {EllipsePanel, "#00ffff", ui->chkItemElli, ui->lbItemElli, &CurveBatch::ellipticity, nullptr},
        {DopPanel, "#0000ff", ui->chkItemDop, ui->lbItemDop, &CurveBatch::dop, nullptr},
        {PowerPanel, "#ffff00", ui->chkItemPower, ui->lbItemPower, &CurveBatch::s0, nullptr},
    }};
    ui->scrollArea->verticalScrollBar()->setContextMenuPolicy(Qt::NoContextMenu);
    for (const Panel &panel : panels)
        setupTimeAxis(panel.plot);
    initPlots();
    connectControls();
}

CurveWidget::~CurveWidget()
{
    // The graphs are cleared while the plots still exist, before the form deletes them.
    for (const Panel &panel : panels)
        panel.plot->clearGraphs();
    delete ui;
}

void CurveWidget::setupTimeAxis(QCustomPlot *plot)
{
    auto ticker = QSharedPointer<CAxisTicker>::create();
    ticker->setTimeFormat("%h:%m:%s");
    plot->xAxis->setTicker(ticker);
    setTickLabelPixelSize(plot->xAxis);
    plot->xAxis->setSubTicks(false);
    plot->xAxis->grid()->setVisible(false);
    plot->xAxis->setTickLabelPadding(5);
    // The start window of 0..15 s matches axisSeconds, and the tick count of 2 matches the
    // tickCount field, so resizeEvent sees any other count as a change.
    plot->xAxis->setRange(0, 15);
    ticker->setTickCount(2);
    setTickLabelPixelSize(plot->yAxis);
    plot->yAxis->setNumberFormat("f");
    plot->yAxis->setNumberPrecision(2);
}

void CurveWidget::initPlots()
{
    for (int p = 0; p < PanelCount; ++p) {
        QCustomPlot *plot = panels[p].plot;
        plot->setInteraction(QCP::iRangeDrag, true);
        plot->setInteraction(QCP::iRangeZoom, true);
        plot->setSelectionRectMode(QCP::srmNone);
        applyDarkPlotLook(plot);
        if (p == PowerPanel)
            setPowerLabel();
        for (Curve &curve : curves) {
            if (curve.panel == p) {
                // Graphs are added to each plot in curves order; the Stokes plot, for example,
                // gets S1, S2 and S3 in turn.
                curve.graph = plot->addGraph();
                setSwatchColor(curve);
            }
        }
        plot->yAxis->setRange(kInitialYRange[p].lower, kInitialYRange[p].upper);
    }
}

void CurveWidget::setSwatchColor(Curve &curve)
{
    QPen pen;
    pen.setWidth(1);
    pen.setColor(QColor(curve.colour));
    curve.graph->setPen(pen);
    curve.graph->setBrush(Qt::NoBrush);
    curve.swatch->setStyleSheet(QString("background-color: %1;border-radius:4px;").arg(curve.colour));
}

void CurveWidget::setPowerLabel()
{
    // Re-run from addData when the unit changes and from changeEvent on a language change, so the
    // label always shows the current unit.
    ui->wgPlotPower->yAxis->setLabel(tr("power(%1)").arg(powerUnit));
}

void CurveWidget::connectControls()
{
    connect(ui->pbClearCurve, &QPushButton::clicked, this, &CurveWidget::SlotClearCurve);
    connect(ui->sbBuffLen, QOverload<int>::of(&QSpinBox::valueChanged), this, &CurveWidget::SlotBuffLenChanged);
    connect(ui->dsbAsixLen, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            &CurveWidget::SlotAxisLenChanged);
    // Indexed by CurveIndex like curves. The slots ignore the state that stateChanged passes and
    // read the check box instead.
    const std::array<void (CurveWidget::*)(), CurveCount> showCurve = {
        &CurveWidget::SlotShowCurveS1,  &CurveWidget::SlotShowCurveS2,   &CurveWidget::SlotShowCurveS3,
        &CurveWidget::SlotShowCurveAzi, &CurveWidget::SlotShowCurveElli, &CurveWidget::SlotShowCurveDop,
        &CurveWidget::SlotShowCurvePower};
    for (int c = 0; c < CurveCount; ++c)
        connect(curves[c].check, &QCheckBox::stateChanged, this, showCurve[c]);
    const std::array<void (CurveWidget::*)(bool), PanelCount> showPanel = {
        &CurveWidget::SlotShowWgStk, &CurveWidget::SlotShowWgEllipse, &CurveWidget::SlotShowWgDop,
        &CurveWidget::SlotShowWgPower};
    const std::array<void (CurveWidget::*)(bool), PanelCount> expand = {
        &CurveWidget::SlotStkExpand, &CurveWidget::SlotEllipseExpand, &CurveWidget::SlotDopExpand,
        &CurveWidget::SlotPowerExpand};
    const std::array<QPushButton *, PanelCount> expandButtons = {ui->pbExpandStk, ui->pbExpandEllipse,
                                                                 ui->pbExpandDop, ui->pbExpandPower};
    for (int p = 0; p < PanelCount; ++p) {
        // The fold button's clicked(bool) carries its checked state, which becomes the panel's
        // visibility.
        connect(panels[p].fold, &QPushButton::clicked, this, showPanel[p]);
        connect(expandButtons[p], &QPushButton::clicked, this, expand[p]);
    }
}

void CurveWidget::addData(CurveBatch *batch, const double &coefficient, const QString &unit)
{
    if (!batch || batch->size() == 0)
        return;
    // lastTime takes the batch's end before the jump test. A batch that runs backwards (first
    // later than last), or that ends before the current buffer start, triggers the restart.
    // Example: lastTime 86390 with a 60 s buffer gives keepFrom 86330, so a batch ending at 5
    // clears the curves.
    lastTime = batch->time.last();

    // Time went back (midnight, or an instrument clock that restarted): start afresh.
    // The leading points later than midnight go; times are positive, so that is in
    // practice the whole batch, and the next one starts the curves.
    if (batch->time.first() > lastTime || keepFrom > lastTime) {
        clearData();
        // Example: times {86399.9, 0.0, 0.05} remove only the first point, because the count stops
        // at the time 0.0; the curves then restart from 0.0.
        int afterMidnight = 0;
        while (afterMidnight < batch->size() && batch->time[afterMidnight] > 0)
            ++afterMidnight;
        batch->removeFirst(afterMidnight);
        if (batch->size() == 0)
            return;
    }

    // Both factors are read before powerUnit changes, so oldFactor is the unit the stored points
    // are in. Example: 500 uW moving to mW gives 500 * 1e3 / 1e6 = 0.5.
    const double oldFactor = powerUnitFactor(powerUnit);
    const double newFactor = powerUnitFactor(unit);
    const bool unitChanged = unit != powerUnit;
    if (unitChanged) {
        powerUnit = unit;
        setPowerLabel();
        QCPGraph *power = curves[CurvePower].graph;
        for (auto it = power->data()->begin(); it != power->data()->end(); ++it)
            it->value = it->value * oldFactor / newFactor;
    }
    // New power arrives in nW: 2.5e6 nW with a coefficient of 1, shown in mW, becomes 1 * 2.5e6 /
    // 1e6 = 2.5.
    for (double &value : batch->s0)
        value = coefficient * value / newFactor;

    for (Curve &curve : curves)
        curve.graph->addData(batch->time, batch->*curve.series, false);
    hasData = true;
    trimBuffer();
    updateXRange();
    if (unitChanged)
        fitPowerAxis();
}

// The power in its new unit, fitted on the value axis only: fitting the time axis too
// would show the whole buffer until the next batch moves the window back. The fit is
// kept at least kMinPowerSpan wide: light steady near a threshold would otherwise be
// fitted to its noise, or a flat line kept at the old span, and its two-decimal tick
// labels would all read the same.
void CurveWidget::fitPowerAxis()
{
    const QCPGraph *power = curves[CurvePower].graph;
    bool found = false;
    QCPRange range = power->getValueRange(found);
    // There is nothing to fit on an empty graph, and a hidden power curve leaves the axis alone.
    if (!found || !power->visible())
        return;
    // Example: values from 0.98 to 1.00 span 0.02, so the range becomes 0.99 ± 0.05, that is
    // 0.94..1.04.
    if (range.size() < kMinPowerSpan)
        range = QCPRange(range.center() - kMinPowerSpan / 2, range.center() + kMinPowerSpan / 2);
    ui->wgPlotPower->yAxis->setRange(range);
}

void CurveWidget::replotAll()
{
    // Both modes leave the repaint to the event loop. rpQueuedReplot also defers the replot itself
    // and merges repeated requests into one.
    for (int p = 0; p < PanelCount; ++p)
        panels[p].plot->replot(p == StkPanel ? QCustomPlot::rpQueuedRefresh : QCustomPlot::rpQueuedReplot);
}

void CurveWidget::clearData()
{
    for (Curve &curve : curves)
        curve.graph->data()->clear();
    // With both at 0, the next batch does not look like another backward jump.
    keepFrom = 0;
    lastTime = 0;
}

void CurveWidget::trimBuffer()
{
    // Example: lastTime 100 with a 60 s buffer keeps keys from 40 on; at lastTime 30 the limit is
    // clamped to 0, so nothing is removed.
    keepFrom = std::max(lastTime - bufferSeconds, 0.0);
    for (Curve &curve : curves)
        curve.graph->data()->removeBefore(keepFrom);
}

void CurveWidget::updateXRange()
{
    // Example: lastTime 100 with a 15 s axis shows 85..100; at lastTime 8 it shows 0..15, so the
    // window is full width from the start.
    double lower = lastTime - axisSeconds;
    double upper = lastTime;
    if (lower < 0) {
        lower = 0;
        upper = axisSeconds;
    }
    for (const Panel &panel : panels) {
        // Anchoring the ticks at the window's left edge makes them step from the visible start
        // rather than from time 0.
        panel.plot->xAxis->ticker()->setTickOrigin(lower);
        panel.plot->xAxis->setRange(lower, upper);
    }
}

void CurveWidget::SlotClearCurve()
{
    clearData();
    replotAll();
}

void CurveWidget::SlotBuffLenChanged(int nBuffLen)
{
    bufferSeconds = nBuffLen;
    // Before the first batch there is nothing to trim; the new length applies from the next
    // addData.
    if (!hasData)
        return;
    trimBuffer();
    replotAll();
}

void CurveWidget::SlotAxisLenChanged(double dAxisLen)
{
    axisSeconds = dAxisLen;
    updateXRange();
    replotAll();
}

void CurveWidget::showCurve(CurveIndex index)
{
    // This only changes visibility; the curve is drawn or removed at the next replot.
    curves[index].graph->setVisible(curves[index].check->isChecked());
}

void CurveWidget::SlotShowCurveS1() { showCurve(CurveS1); }
void CurveWidget::SlotShowCurveS2() { showCurve(CurveS2); }
void CurveWidget::SlotShowCurveS3() { showCurve(CurveS3); }
void CurveWidget::SlotShowCurveAzi() { showCurve(CurveAzi); }
void CurveWidget::SlotShowCurveElli() { showCurve(CurveElli); }
void CurveWidget::SlotShowCurveDop() { showCurve(CurveDop); }
void CurveWidget::SlotShowCurvePower() { showCurve(CurvePower); }

void CurveWidget::showPanel(PanelIndex index, bool show)
{
    panels[index].container->setVisible(show);
    if (show)
        panels[index].plot->replot(QCustomPlot::rpRefreshHint);
}

void CurveWidget::SlotShowWgStk(bool bShow) { showPanel(StkPanel, bShow); }
void CurveWidget::SlotShowWgEllipse(bool bShow) { showPanel(EllipsePanel, bShow); }
void CurveWidget::SlotShowWgDop(bool bShow) { showPanel(DopPanel, bShow); }
void CurveWidget::SlotShowWgPower(bool bShow) { showPanel(PowerPanel, bShow); }

// An expanded panel fills the page: the others are hidden, its plot container may grow
// and the bottom spacer stops taking height.
void CurveWidget::expandPanel(PanelIndex index, bool expand)
{
    // The other panels' whole frames are hidden, not just their plot containers.
    const Panel &panel = panels[index];
    for (const Panel &other : panels) {
        if (&other != &panel)
            other.frame->setVisible(!expand);
    }
    if (expand) {
        // While expanded, the fold button is checked and disabled, so the expanded panel cannot be
        // folded away.
        panel.fold->setChecked(true);
        panel.container->show();
        panel.container->setMaximumHeight(QWIDGETSIZE_MAX);
        ui->verticalSpacer->changeSize(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum);
    } else {
        // Collapsing fixes the container's height again, by setting its maximum back to its
        // minimum.
        panel.container->setMaximumHeight(panel.container->minimumHeight());
        ui->verticalSpacer->changeSize(0, 0, QSizePolicy::Expanding, QSizePolicy::Expanding);
    }
    panel.fold->setEnabled(!expand);
    // A spacer's changeSize only takes effect once its layout is invalidated.
    ui->vLayoutCurves->invalidate();
    panel.plot->replot(QCustomPlot::rpRefreshHint);
}

void CurveWidget::SlotStkExpand(bool bExpand) { expandPanel(StkPanel, bExpand); }
void CurveWidget::SlotEllipseExpand(bool bExpand) { expandPanel(EllipsePanel, bExpand); }
void CurveWidget::SlotDopExpand(bool bExpand) { expandPanel(DopPanel, bExpand); }
void CurveWidget::SlotPowerExpand(bool bExpand) { expandPanel(PowerPanel, bExpand); }

void CurveWidget::fitPanel(PanelIndex index)
{
    // The true argument restricts rescaling to visible graphs. Both axes are fitted, so the time
    // axis shows the whole buffer until the next addData moves the window back.
    panels[index].plot->rescaleAxes(true);
    panels[index].plot->replot();
}

void CurveWidget::on_pushButton_adaptionS1_clicked() { fitPanel(StkPanel); }
void CurveWidget::on_pushButton_adaptionAzimuth_clicked() { fitPanel(EllipsePanel); }
void CurveWidget::on_pushButton_adaptionDop_clicked() { fitPanel(DopPanel); }
void CurveWidget::on_pushButton_adaptionPower_clicked() { fitPanel(PowerPanel); }

void CurveWidget::resizeEvent(QResizeEvent *event)
{
    // Example: a width of 1060 px gives 10 ticks. A width under 106 px gives 0, which the tickers
    // reject, but tickCount still records 0, so a later widening is seen as a change.
    const int count = event->size().width() / kPixelsPerTick;
    if (count != tickCount) {
        // The plotting library refuses a count below 1; the tickers then keep theirs.
        if (count >= 1) {
            for (const Panel &panel : panels)
                panel.plot->xAxis->ticker()->setTickCount(count);
        }
        tickCount = count;
        replotAll();
    }
    QWidget::resizeEvent(event);
}

void CurveWidget::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    // The styled background is painted first, so the base class and child widgets draw on top of
    // it.
    drawStyledBackground(this, painter);
    QWidget::paintEvent(event);
}

void CurveWidget::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) {
        ui->retranslateUi(this);
        // The label is re-set after retranslateUi, so the translated "power(%1)" text is filled
        // with the current unit.
        setPowerLabel();
    }
    QWidget::changeEvent(event);
}
