// The alignment tool against a simulated instrument whose beam is off the rotation
// axis: the raw revolution in the plot, the degree from the sampling thread's ratio,
// "--" without an instrument, no curve points while aligning, closing the window
// ending the alignment, and automatic levelling from the control menu kept after the
// stop.
#include "alignwidget.h"
#include "capifixture.h"
#include "ctrlmenuwidget.h"
#include "curvebatch.h"
#include "device/controllerharness.h"
#include "devparamfile.h"
#include "stkthread.h"

#include <gtest/gtest.h>

#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>

#include "customplot.h"

namespace {

// How long these tests wait for the instrument and the alignment.
constexpr int kWaitMs = 15000;

// The controller on its worker thread and the sampling thread, wired as the control
// menu wires them, with the alignment tool on top.
class AlignTool : public ::testing::Test
{
protected:
    static sim::UsbEmulation &bus() { return sim::UsbEmulation::processWide(); }

    void SetUp() override
    {
        stkThread.start();
        align = new AlignWidget(&mainWindow, controller.interaction, &stkThread);
    }
    void TearDown() override
    {
        delete align;
        stkThread.stop();
        controller.shutDown();
        bus().unplugAll();
    }

    template <typename T>
    T *child(const char *name)
    {
        T *found = align->findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    QPushButton *control() { return child<QPushButton>("pbControl"); }
    QProgressBar *degreeBar() { return child<QProgressBar>("progressBar_align"); }
    QCustomPlot *plot() { return child<QCustomPlot>("widget_alignPlot"); }
    void clickControl() { QTest::mouseClick(control(), Qt::LeftButton); }

    // Scans until the instrument is open (news of a plug may take a moment), then
    // points the sampling thread at it and starts sampling, as the control menu does.
    bool connectAndSample()
    {
        const int id = controller.scan();
        if (id <= 0)
            return false;
        stkThread.setDevice(id);
        Q_EMIT controller.interaction->SigReset(id);
        Q_EMIT controller.interaction->SigStartAdc();
        return eventually([this] { return stkThread.currentRecord().time > 0; }, kWaitMs);
    }
    // The degree shown for a ratio that held still around the update.
    bool degreeFollowsRatio()
    {
        return eventually([this] {
            const float before = stkThread.alignRatio();
            align->updateAlignDegree();
            const float after = stkThread.alignRatio();
            const double degree = (1.0 - double(before)) * 100.0;
            return before == after && before > 0.0f && before < 1.0f
                && degreeBar()->format() == QString::number(degree, 'f', 2) + "%"
                && degreeBar()->value() == int(float(degree));
        }, kWaitMs);
    }
    std::shared_ptr<sim::Instrument> plugMisaligned()
    {
        sim::InstrumentConfig config;
        config.light = sim::fixedLight({2000, 0, 1, 0, 1});
        config.imperfections.oddHarmonics = {0.05, 0.02, 0.01};
        return bus().plug(sim::PortPath::parse("1-4"), config);
    }
    // Curve points reach the batch again: the sampling thread is back on records.
    bool recordsFlow()
    {
        return eventually([this] {
            std::unique_ptr<CurveBatch> batch(stkThread.takeCurveBatch());
            return batch != nullptr;
        }, kWaitMs);
    }

    QWidget mainWindow;
    Controller controller;
    StkThread stkThread;
    AlignWidget *align = nullptr;
};

TEST(AlignDegree, ShownOnlyForARatioReadInThisRun)
{
    struct Case {
        float ratio;
        bool seen;
        const char *text;
    };
    const Case cases[] = {{0.0246f, true, "97.54%"}, {0.f, true, "100.00%"}, {1.f, true, "0.00%"},
                          {-1.f, true, "--"},        {1.5f, true, "--"},     {0.f, false, "--"},
                          {0.3f, false, "--"}};
    for (const Case &c : cases)
        EXPECT_EQ(AlignWidget::degreeText(c.ratio, c.seen), c.text) << c.ratio << " " << c.seen;
}

TEST_F(AlignTool, WithoutAnInstrumentTheDegreeIsUnknown)
{
    QSignalSpy starts(align, &AlignWidget::signal_startAlign);
    clickControl();
    ASSERT_TRUE(align->isRunning());
    EXPECT_EQ(starts.count(), 1);
    QTest::qWait(600);
    align->updateAlignDegree();
    EXPECT_EQ(degreeBar()->format(), "--");
    EXPECT_EQ(degreeBar()->value(), 0);
    EXPECT_EQ(plot()->graph(0)->dataCount(), 0);
    clickControl();
    EXPECT_FALSE(align->isRunning());
}

TEST_F(AlignTool, PlotsTheRevolutionAndTheDegreeFollowsTheRatio)
{
    auto instrument = plugMisaligned();
    ASSERT_TRUE(connectAndSample());
    align->show();
    clickControl();
    ASSERT_TRUE(align->isRunning());
    EXPECT_EQ(control()->text(), "停止");

    ASSERT_TRUE(eventually([this] { return plot()->graph(0)->dataCount() == 4096; }, kWaitMs));
    EXPECT_DOUBLE_EQ(plot()->xAxis->range().lower, 0.0);
    EXPECT_DOUBLE_EQ(plot()->xAxis->range().upper, 4095.0);
    EXPECT_GT(plot()->yAxis->range().upper, plot()->yAxis->range().lower);
    EXPECT_TRUE(degreeFollowsRatio());
    // Aligning: the sampling thread takes no records, so the curves get no points.
    delete stkThread.takeCurveBatch();
    QTest::qWait(300);
    EXPECT_EQ(stkThread.takeCurveBatch(), nullptr);

    clickControl();
    EXPECT_FALSE(align->isRunning());
    EXPECT_EQ(control()->text(), "启动");
    EXPECT_TRUE(recordsFlow());
    // The plot and the degree keep what they showed.
    EXPECT_EQ(plot()->graph(0)->dataCount(), 4096);
    EXPECT_NE(degreeBar()->format(), "--");
}

TEST_F(AlignTool, ClosingTheWindowEndsTheAlignment)
{
    auto instrument = plugMisaligned();
    ASSERT_TRUE(connectAndSample());
    align->show();
    clickControl();
    ASSERT_TRUE(eventually([this] { return plot()->graph(0)->dataCount() == 4096; }, kWaitMs));

    align->close();  // as the window manager closes it
    EXPECT_FALSE(align->isVisible());
    EXPECT_FALSE(align->isRunning());
    EXPECT_EQ(control()->text(), "启动");
    EXPECT_TRUE(recordsFlow());

    // The close button does the same.
    align->show();
    clickControl();
    ASSERT_TRUE(align->isRunning());
    QTest::mouseClick(child<QPushButton>("pbClose"), Qt::LeftButton);
    EXPECT_FALSE(align->isVisible());
    EXPECT_FALSE(align->isRunning());
    EXPECT_TRUE(recordsFlow());
}

// The control menu's own alignment tool: its start asks once for automatic levelling,
// which the stop leaves on.
TEST(AlignFromControlMenu, StartSwitchesToAutomaticLevelAndStopKeepsIt)
{
    auto &bus = sim::UsbEmulation::processWide();
    sim::InstrumentConfig config;
    config.imperfections.oddHarmonics = {0.05, 0.02, 0.01};
    auto instrument = bus.plug(sim::PortPath::parse("1-4"), config);
    {
        QWidget mainWindow;
        CtrlMenuWidget menu(&mainWindow);
        menu.startStkThread(nullptr, nullptr, nullptr, nullptr);
        // The controller connects its commands when its thread has started; a scan
        // asked for before that would be lost.
        QMetaObject::invokeMethod(menu.controller(), [] {}, Qt::BlockingQueuedConnection);
        QSpinBox *level = menu.findChild<QSpinBox *>("spinBox_tapPosition");
        level->setValue(7);
        ASSERT_TRUE(eventually([&] {
            if (!menu.isConnected())
                QTest::mouseClick(menu.findChild<QPushButton *>("pbScan"), Qt::LeftButton);
            return eventually([&] { return menu.isConnected(); }, 3000);
        }, kWaitMs));
        // The reset's level, wavelength and speed have gone out.
        ASSERT_TRUE(eventually([&] { return instrument->countReceived(38) > 0; }, kWaitMs));
        QTest::qWait(200);
        instrument->clearReceived();

        AlignWidget *align = menu.alignWidget();
        menu.SlotAlignTool();
        QPushButton *control = align->findChild<QPushButton *>("pbControl");
        QTest::mouseClick(control, Qt::LeftButton);
        EXPECT_EQ(level->value(), 0);
        ASSERT_TRUE(eventually([&] { return instrument->countReceived(51) > 0; }, kWaitMs));
        QTest::mouseClick(control, Qt::LeftButton);
        QTest::qWait(500);

        EXPECT_EQ(instrument->countReceived(51), 1u);
        EXPECT_EQ(capi::lastPayload(*instrument, 51), std::vector<uint8_t>({0, 0})) << "automatic levelling";
        EXPECT_EQ(level->value(), 0);
        EXPECT_EQ(DevParamFile::instance().read("tapPosition", -1).toInt(), 0);
    }
    bus.unplugAll();
}

}  // namespace
