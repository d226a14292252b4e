// The alignment tool: start/stop, the raw-sample plot and the alignment degree.
#include "alignwidget.h"

#include "interaction.h"
#include "plotlook.h"
#include "stkthread.h"
#include "ui_alignwidget.h"

#include <QCloseEvent>

#include <algorithm>

namespace {

constexpr int kPlotIntervalMs = 200;

// True once any sample is non-zero. An empty vector or an all-zero revolution gives false.
bool hasSignal(const QVector<double> &samples)
{
    return std::any_of(samples.cbegin(), samples.cend(), [](double s) { return s != 0.0; });
}

// The closed range 0 to 1. NaN fails both comparisons, so it counts as no alignment ratio.
bool isAlignRatio(float ratio)
{
    return ratio >= 0.0f && ratio <= 1.0f;
}

float degreeOf(float ratio)
{
    // Computed in double: ratio 0.25 gives 75, ratio 1 gives 0 and ratio 0 gives 100.
    return float((1.0 - double(ratio)) * 100.0);
}

}  // namespace

// The timer is connected only here; startAlignment and stopAlignment just start and stop it, so
// each new run keeps this one connection.
AlignWidget::AlignWidget(QWidget *parent, Interaction *interaction, StkThread *stkThread)
    : ToolWindow(parent), ui(new Ui::AlignWidget), interaction(interaction), stkThread(stkThread)
{
    ui->setupUi(this);
    applyFrame(ui->wgBack, ui->wgTitle);
    setStyleSheet(QString::fromLatin1(kDarkStyleSheet));
    setupPlot();
    ui->progressBar_align->setFormat(QStringLiteral("--"));

    connect(ui->pbClose, &QPushButton::clicked, this, &AlignWidget::CloseWindow);
    connect(ui->pbControl, &QPushButton::clicked, this, &AlignWidget::AlignCtrl);
    connect(&plotTimer, &QTimer::timeout, this, &AlignWidget::slot_updateAdcData);
}

AlignWidget::~AlignWidget() = default;

void AlignWidget::setupPlot()
{
    QCustomPlot *plot = ui->widget_alignPlot;
    applyDarkPlotLook(plot);
    QCPGraph *graph = plot->addGraph();
    QPen graphPen = graph->pen();
    graphPen.setColor(Qt::red);
    graph->setPen(graphPen);
}

bool AlignWidget::isRunning() const
{
    return ui->pbControl->isChecked();
}

void AlignWidget::AlignCtrl()
{
    if (ui->pbControl->isChecked())
        startAlignment();
    else
        stopAlignment();
}

void AlignWidget::startAlignment()
{
    // Cleared at each start, so the degree shows "--" until this run's samples contain a non-zero
    // value.
    revolutionSeen = false;
    stkThread->setAlignMode(true);
    Q_EMIT interaction->SigAlignCtrl(true);
    Q_EMIT signal_startAlign();
    ui->pbControl->setText(tr("停止"));
    // Polling begins after the mode switch and both signals, so the first plot comes at least one
    // interval after the start.
    plotTimer.start(kPlotIntervalMs);
}

// Automatic levelling, switched on by the start, stays on.
void AlignWidget::stopAlignment()
{
    stkThread->setAlignMode(false);
    Q_EMIT interaction->SigAlignCtrl(false);
    ui->pbControl->setText(tr("启动"));
    plotTimer.stop();
}

void AlignWidget::CloseWindow()
{
    close();
}

// However the window is closed, a running alignment ends with it.
void AlignWidget::closeEvent(QCloseEvent *event)
{
    // The button's checked state is the running flag that isRunning reads. Unchecking it in code
    // emits no clicked signal, so AlignCtrl does not run a second stop.
    if (ui->pbControl->isChecked()) {
        stopAlignment();
        ui->pbControl->setChecked(false);
    }
    QWidget::closeEvent(event);
}

void AlignWidget::slot_updateAdcData()
{
    const QVector<double> samples = interaction->alignAdcData();
    // An empty vector leaves the previous plot and revolutionSeen as they were.
    if (samples.isEmpty())
        return;
    // Sticky for the run: once a signal has been seen, later all-zero revolutions do not clear it
    // before the next start.
    revolutionSeen = revolutionSeen || hasSignal(samples);
    QVector<double> keys(samples.size());
    for (int i = 0; i < keys.size(); ++i)
        keys[i] = i;
    QCustomPlot *plot = ui->widget_alignPlot;
    // The keys are the sample indexes 0 to n-1, already ascending, so the third argument tells
    // QCustomPlot that no sorting is needed.
    plot->graph(0)->setData(keys, samples, true);
    // Fits both axes to the visible graph on every refresh, so the scale follows the sample range.
    plot->rescaleAxes(true);
    plot->replot(QCustomPlot::rpRefreshHint);
}

QString AlignWidget::degreeText(float ratio, bool revolutionSeen)
{
    if (!revolutionSeen || !isAlignRatio(ratio))
        return QStringLiteral("--");
    // Two decimals: ratio 0.1234 gives "87.66%".
    return QStringLiteral("%1%").arg(double(degreeOf(ratio)), 0, 'f', 2);
}

void AlignWidget::updateAlignDegree()
{
    const float ratio = stkThread->alignRatio();
    const bool shown = revolutionSeen && isAlignRatio(ratio);
    // The bar's value is the degree truncated to an int (87.66 gives 87), or 0 while nothing is
    // shown. Its text keeps the two decimals from degreeText.
    ui->progressBar_align->setValue(shown ? int(degreeOf(ratio)) : 0);
    ui->progressBar_align->setFormat(degreeText(ratio, revolutionSeen));
}

void AlignWidget::retranslate()
{
    ui->retranslateUi(this);
    // retranslateUi sets the button text from the form, so while a run is going the stop label is
    // put back.
    if (isRunning())
        ui->pbControl->setText(tr("停止"));
}
