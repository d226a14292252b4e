// The long-time measurement in the control menu against a simulated instrument that is
// unplugged during the run: the run ends at the row of the last record that came.
#include "ctrlmenuwidget.h"
#include "ltmwidget.h"
#include "stkthread.h"
#include "trajectory.h"
#include "usbemulation.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

constexpr int kWaitMs = 20000;

QList<QByteArray> rowsOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<QByteArray> lines = file.readAll().split('\n');
    lines.removeLast();  // after the last line end
    return lines.mid(5);
}

class LtmUnplug : public ::testing::Test
{
protected:
    // The emulated bus exists before the library reaches libusb.
    sim::UsbEmulation &bus = sim::UsbEmulation::processWide();

    void TearDown() override { bus.unplugAll(); }

    // Scans until the instrument is open (news of a plug may take a moment), then
    // starts sampling and waits for the first records.
    bool connectAndSample(CtrlMenuWidget &menu)
    {
        QPushButton *scan = menu.findChild<QPushButton *>("pbScan");
        const bool connected = QTest::qWaitFor(
            [&] {
                if (!scan->isEnabled())
                    return false;
                if (!menu.isConnected())
                    QTest::mouseClick(scan, Qt::LeftButton);
                return menu.isConnected();
            },
            kWaitMs);
        if (!connected)
            return false;
        menu.SlotAdcCtrl(true);
        return QTest::qWaitFor(
            [&] {
                quint64 count = 0;
                menu.stkThread()->currentRecord(&count);
                return count > 0;
            },
            kWaitMs);
    }
};

TEST_F(LtmUnplug, EndsTheRunAtTheRowOfTheLastRecordThatCame)
{
    sim::InstrumentConfig config;
    // The light turns fast: every record differs from the one before, also in the six
    // digits the file keeps, so a repeated last row would show.
    config.light = sim::driftingLight({1000.0, 1.0, 0.0, 0.0, 1.0}, {0, 0, 1}, 360.0);
    bus.plug(sim::PortPath::parse("1-4"), config);

    CtrlMenuWidget menu;
    menu.startStkThread(nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(connectAndSample(menu));

    LtmWidget *ltm = menu.longTimeMeasurement();
    QTemporaryDir dir;
    ltm->findChild<QLineEdit *>("leDir")->setText(dir.path());
    const QString path = dir.filePath("Sample.csv");
    QPushButton *measure = ltm->findChild<QPushButton *>("pbMeasure");
    QTest::mouseClick(measure, Qt::LeftButton);
    ASSERT_TRUE(ltm->isMeasuring());
    ASSERT_TRUE(QTest::qWaitFor([&] { return rowsOf(path).size() >= 5; }, kWaitMs));

    QSignalSpy messages(ltm, &LtmWidget::signal_showMsg);
    ASSERT_TRUE(bus.unplug(sim::PortPath::parse("1-4")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ltm->isMeasuring(); }, kWaitMs));
    const QList<QByteArray> rows = rowsOf(path);
    QTest::qWait(500);
    EXPECT_EQ(rowsOf(path), rows) << "nothing written after the end";

    ASSERT_GE(rows.size(), 5);
    EXPECT_NE(rows.at(rows.size() - 1), rows.at(rows.size() - 2)) << "the last row repeats the one before";
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages.at(0).at(0).toString(), "设备连接已断开，长时间测量已停止");
    EXPECT_FALSE(measure->isChecked());
    EXPECT_EQ(measure->text(), "开始测量");
    EXPECT_FALSE(menu.isConnected());
}

}  // namespace
