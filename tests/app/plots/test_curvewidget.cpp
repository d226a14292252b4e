// The curve page: tick steps and origin of the time axes, appending batches (time
// window, time jump, power unit and coefficient), buffer and axis lengths, panel expand.

#include "curvewidget.h"

#include "caxisticker.h"

#include <QApplication>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QResizeEvent>
#include <QSet>
#include <QSpinBox>
#include <gtest/gtest.h>

#include <vector>

namespace {

// A batch whose every series but the time holds value.
CurveBatch batchOf(const std::vector<double> &times, double value)
{
    // Each record gets its own time and the same value in every other series, so a check on any
    // one graph shows how the page treated the whole batch.
    CurveBatch batch;
    for (double t : times) {
        PolarResult rec{};
        rec.time = t;
        rec.s0 = rec.s1 = rec.s2 = rec.s3 = rec.azimuth = rec.ellipticity = rec.dop = float(value);
        batch.append(rec);
    }
    return batch;
}

// Fixture holding one CurveWidget; helpers reach its four plots by object name and collect the
// keys of every graph they hold.
class CurvePage : public ::testing::Test
{
protected:
    QCustomPlot *plot(const char *name) { return page.findChild<QCustomPlot *>(name); }
    QCPGraph *powerGraph() { return plot("wgPlotPower")->graph(0); }

    void add(const std::vector<double> &times, double value, double coefficient = 1.0, const QString &unit = "nW")
    {
        CurveBatch batch = batchOf(times, value);
        // addData takes the batch by pointer with the power coefficient and unit that apply to
        // this batch.
        page.addData(&batch, coefficient, unit);
    }

    // Keys of every graph on the page.
    std::vector<std::vector<double>> keys()
    {
        std::vector<std::vector<double>> all;
        for (const char *name : {"wgPlotStk", "wgPlotEllipse", "wgPlotDop", "wgPlotPower"}) {
            QCustomPlot *p = plot(name);
            for (int g = 0; g < p->graphCount(); ++g) {
                std::vector<double> graphKeys;
                for (auto it = p->graph(g)->data()->constBegin(); it != p->graph(g)->data()->constEnd(); ++it)
                    graphKeys.push_back(it->key);
                all.push_back(graphKeys);
            }
        }
        return all;
    }

    // Every graph holds exactly these keys.
    void expectKeys(const std::vector<double> &expected)
    {
        const auto all = keys();
        // The four plots hold seven graphs between them; a different count would make the
        // per-graph comparison meaningless.
        ASSERT_EQ(all.size(), 7u) << "seven curves";
        for (const auto &graphKeys : all)
            EXPECT_EQ(graphKeys, expected);
    }

    static QCPRange xRange(QCustomPlot *p) { return p->xAxis->range(); }

    CurveWidget page;
};

struct TickCase {
    int pageWidth;
    int tickCount;
    double step;
};

TEST_F(CurvePage, TickStepFollowsThePageWidthAndStartsAtTheWindowsLeftEdge)
{
    page.show();
    // The window is 15 s ending at the newest time: 36000.4 − 15 = 35985.4; 36000 s after midnight
    // is 10:00:00, so the left edge reads 09:59:45.
    add({36000.0, 36000.4}, 0.5);  // window 35985.4 … 36000.4
    const TickCase cases[] = {
        {1000, 9, 2},  // 15 s / 9: 1.67 → 2 s
        {212, 2, 5},   // 15 s / 2: just below 7.5 → 5 s
        {100, 2, 5},   // a count of 0 is refused: the previous stays
        {3000, 28, 1}, // below 1 s → 1 s
    };
    for (const TickCase &c : cases) {
        // The form's minimum width is larger than some of these: the event carries the width.
        QResizeEvent resize(QSize(c.pageWidth, 900), page.size());
        QApplication::sendEvent(&page, &resize);
        for (const char *name : {"wgPlotStk", "wgPlotEllipse", "wgPlotDop", "wgPlotPower"}) {
            QCustomPlot *p = plot(name);
            EXPECT_EQ(p->xAxis->ticker()->tickCount(), c.tickCount) << name << " at width " << c.pageWidth;
            QVector<double> ticks;
            QVector<QString> labels;
            // Builds the ticks and their labels for the current window exactly as the axis would
            // for drawing.
            p->xAxis->ticker()->generate(xRange(p), QLocale::c(), 'g', 6, ticks, nullptr, &labels);
            ASSERT_GE(ticks.size(), 2);
            EXPECT_DOUBLE_EQ(ticks[0], 35985.4) << "a tick marks the window's left edge";
            EXPECT_DOUBLE_EQ(ticks[1] - ticks[0], c.step) << name << " at width " << c.pageWidth;
            EXPECT_EQ(labels[0], "09:59:45") << "time of day";
        }
    }
    // Windows wider than the list allows still step by 30 s at most.
    CAxisTicker ticker;
    ticker.setTickCount(1);
    QVector<double> ticks;
    ticker.generate(QCPRange(0, 600), QLocale::c(), 'g', 6, ticks, nullptr, nullptr);
    EXPECT_DOUBLE_EQ(ticks[1] - ticks[0], 30);
}

TEST_F(CurvePage, TimeWindowFollowsTheNewestPoint)
{
    // With no data the window is the default 15 s starting at zero.
    EXPECT_EQ(xRange(plot("wgPlotDop")), QCPRange(0, 15)) << "before any batch";
    add({9.5, 10.0}, 1);
    // The newest time 10.0 minus 15 would be negative, so the window stays pinned at 0 to 15.
    EXPECT_EQ(xRange(plot("wgPlotDop")), QCPRange(0, 15)) << "shortly after midnight";
    add({36000.0, 36000.4}, 1);
    EXPECT_EQ(xRange(plot("wgPlotStk")), QCPRange(35985.4, 36000.4));
    // The tick origin moves with the window so a tick always lands on its left edge.
    EXPECT_DOUBLE_EQ(plot("wgPlotPower")->xAxis->ticker()->tickOrigin(), 35985.4);

    // Changing the axis length re-applies the window at once: 36000.4 − 5 = 35995.4.
    page.findChild<QDoubleSpinBox *>("dsbAsixLen")->setValue(5);
    EXPECT_EQ(xRange(plot("wgPlotEllipse")), QCPRange(35995.4, 36000.4));
}

TEST_F(CurvePage, AxisLengthWithoutDataSetsTheWindowFromZero)
{
    // With no point yet the window runs from zero to the new length.
    page.findChild<QDoubleSpinBox *>("dsbAsixLen")->setValue(4);
    for (const char *name : {"wgPlotStk", "wgPlotPower"})
        EXPECT_EQ(xRange(plot(name)), QCPRange(0, 4)) << name;
}

TEST_F(CurvePage, TimeGoingBackClearsThePlotsAndDropsThatBatch)
{
    struct Case {
        const char *what;
        std::vector<double> before;
        std::vector<double> jump;
    };
    // In the first case time falls from 86399.9 to 0.05 inside one batch; in the second, a whole
    // batch lies before the last one. Both clear every graph and discard the batch that went back.
    const Case cases[] = {
        {"midnight inside one batch", {86399.0, 86399.5}, {86399.9, 0.05, 0.1}},
        {"a batch older than the buffer", {1000.0, 1000.5}, {100.0, 100.5}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        add(c.before, 1);
        add(c.jump, 1);
        expectKeys({});
        add({0.2, 0.3}, 1);
        expectKeys({0.2, 0.3});
        EXPECT_EQ(xRange(plot("wgPlotStk")), QCPRange(0, 15));
        // Cleared so that the second case starts from an empty page.
        page.SlotClearCurve();
    }
}

TEST_F(CurvePage, PowerFollowsTheUnitAndTheCoefficient)
{
    QCustomPlot *powerPlot = plot("wgPlotPower");
    EXPECT_EQ(powerPlot->yAxis->label(), "power(nW)");
    // 500 nW × 2 gives 1000 in the first point.
    add({1.0, 2.0}, 500, 2.0, "nW");
    EXPECT_DOUBLE_EQ(powerGraph()->data()->at(0)->value, 1000) << "coefficient × nW";
    EXPECT_EQ(powerPlot->yAxis->range(), QCPRange(0, 1000)) << "adding data leaves the y axis";

    // Values arrive in nW and are divided for the unit: 3000 nW is 3 uW, and the stored 1000 nW
    // points are converted to 1.
    add({3.0, 4.0}, 3000, 1.0, "uW");
    EXPECT_EQ(powerPlot->yAxis->label(), "power(uW)");
    std::vector<double> values;
    for (auto it = powerGraph()->data()->constBegin(); it != powerGraph()->data()->constEnd(); ++it)
        values.push_back(it->value);
    EXPECT_EQ(values, (std::vector<double>{1, 1, 3, 3})) << "stored points converted, new ones scaled";
    EXPECT_LE(powerPlot->yAxis->range().lower, 1);
    EXPECT_GE(powerPlot->yAxis->range().upper, 3);
    EXPECT_LT(powerPlot->yAxis->range().upper, 10) << "fitted once on the unit change";
    EXPECT_EQ(xRange(powerPlot), QCPRange(0, 15)) << "the fit keeps the time window";

    // Index 2 is the first point of the second batch, still 3000 because only power is converted.
    EXPECT_DOUBLE_EQ(plot("wgPlotDop")->graph(0)->data()->at(2)->value, 3000) << "only the power is scaled";
}

// Light steady near a threshold when the unit changes: the power axis is fitted to the
// data, but never so narrow that its two-decimal tick labels read the same, nor left at
// the old unit's span around a flat line.
TEST_F(CurvePage, PowerFitOnAUnitChangeKeepsTheTickLabelsApart)
{
    struct Case {
        double before, after;  // nW, in "nW" then in "uW"
    };
    // Before and after in uW: 0.9999 and 1.0001, a flat 1.0, and 0.99999 against 1.0; each span is
    // far narrower than two decimals can separate.
    const Case cases[] = {{999.9, 1000.1}, {1000, 1000}, {999.99, 1000}};
    for (const Case &c : cases) {
        CurveWidget fresh;
        // A real size gives the axis room to lay out its ticks when it is replotted.
        fresh.resize(1000, 900);
        auto *powerPlot = fresh.findChild<QCustomPlot *>("wgPlotPower");
        CurveBatch first = batchOf({36000.0, 36000.5}, c.before);
        fresh.addData(&first, 1.0, "nW");
        CurveBatch second = batchOf({36001.0, 36001.5}, c.after);
        fresh.addData(&second, 1.0, "uW");
        // The axis fills tickVectorLabels only when it is drawn.
        powerPlot->replot();

        const QCPRange range = powerPlot->yAxis->range();
        EXPECT_TRUE(range.contains(c.before / 1000) && range.contains(c.after / 1000)) << c.before;
        // The small tolerance allows for floating-point rounding in the span.
        EXPECT_GE(range.size(), CurveWidget::kMinPowerSpan * 0.999) << c.before;
        EXPECT_LT(range.size(), 1) << c.before;
        const QVector<QString> labels = powerPlot->yAxis->tickVectorLabels();
        EXPECT_GE(labels.size(), 3) << c.before;
        // If the span were too narrow, two-decimal labels would repeat and the set would be
        // smaller than the list.
        EXPECT_EQ(QSet<QString>(labels.begin(), labels.end()).size(), labels.size())
            << c.before << ": " << qPrintable(QStringList(labels.toList()).join(' '));
    }
}

TEST_F(CurvePage, BufferLengthForgetsOlderPoints)
{
    auto *buffer = page.findChild<QSpinBox *>("sbBuffLen");
    buffer->setValue(10);  // no batch yet: only stored
    expectKeys({});
    add({100, 105, 110}, 1);
    // Buffer 10 s behind newest 110 starts at 100, which is kept; after 112 it starts at 102 and
    // drops 100.
    expectKeys({100, 105, 110});  // a point exactly at the buffer's start stays
    add({111, 112}, 1);
    expectKeys({105, 110, 111, 112});
    buffer->setValue(5);
    // Five seconds behind 112 is 107, so 105 goes without waiting for the next batch.
    expectKeys({110, 111, 112});  // shortened with data: trimmed at once
}

TEST_F(CurvePage, CheckBoxesShowAndHideTheirCurves)
{
    auto *dop = page.findChild<QCheckBox *>("chkItemDop");
    dop->setChecked(false);
    EXPECT_FALSE(plot("wgPlotDop")->graph(0)->visible());
    dop->setChecked(true);
    EXPECT_TRUE(plot("wgPlotDop")->graph(0)->visible());
    // S2 is the Stokes plot's second graph; the first graph keeps its visibility.
    page.findChild<QCheckBox *>("chkItemS2")->setChecked(false);
    EXPECT_TRUE(plot("wgPlotStk")->graph(0)->visible());
    EXPECT_FALSE(plot("wgPlotStk")->graph(1)->visible());
}

TEST_F(CurvePage, ExpandingAPanelFillsThePageAndRestoringBringsBackTheOthers)
{
    page.resize(1000, 900);
    page.show();
    auto *foldStk = page.findChild<QPushButton *>("pbHideStk");
    // The Stokes panel is folded first so the test can check that expanding and restoring leave
    // its fold alone.
    foldStk->click();  // Stokes panel folded before the expand
    ASSERT_FALSE(page.findChild<QWidget *>("wgPlotConStk")->isVisible());

    auto *expandDop = page.findChild<QPushButton *>("pbExpandDop");
    auto *foldDop = page.findChild<QPushButton *>("pbHideDop");
    auto *dopContainer = page.findChild<QWidget *>("wgPlotConDop");
    expandDop->click();
    // Processing events lets the layout apply the new visibility and sizes before they are
    // measured.
    QApplication::processEvents();
    for (const char *frame : {"wgBackStk", "wgBackEllipse", "wgBackPower"})
        EXPECT_FALSE(page.findChild<QWidget *>(frame)->isVisible()) << frame;
    // While expanded, the fold button is held checked and disabled, so the expanded panel cannot
    // be folded.
    EXPECT_TRUE(foldDop->isChecked());
    EXPECT_FALSE(foldDop->isEnabled());
    EXPECT_GT(dopContainer->height(), 500) << "the panel takes the page's height";

    expandDop->click();
    QApplication::processEvents();
    for (const char *frame : {"wgBackStk", "wgBackEllipse", "wgBackDop", "wgBackPower"})
        EXPECT_TRUE(page.findChild<QWidget *>(frame)->isVisible()) << frame;
    EXPECT_TRUE(foldDop->isEnabled());
    // Restoring brings back the 230-pixel cap on the panel's height, and the panel fills it.
    EXPECT_EQ(dopContainer->maximumHeight(), 230);
    EXPECT_EQ(dopContainer->height(), 230);
    EXPECT_FALSE(page.findChild<QWidget *>("wgPlotConStk")->isVisible()) << "its own fold state kept";
}

}  // namespace
