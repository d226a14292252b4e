// The long-time measurement window: refusals, the run on an injected clock, rows held
// while no new record comes, a lost connection, write failures, closing during a run,
// and a real 0.1 s timer.
#include "ltmwidget.h"

#include "filesizelimit.h"
#include "ltmfile.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

class LtmWidgetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The injected clock returns `now`, so the run's elapsed time is exactly what tickAt sets
        // and never depends on wall time.
        widget.setClock([this] { return now; });
        // Each look at the source adds to recordsTaken, but count rises only while arriving is
        // true; a count that has not changed since the last look is what the tests treat as no new
        // record.
        widget.setRecordSource([this]() -> std::optional<LtmWidget::LatestRecord> {
            ++recordsTaken;
            if (arriving)
                ++count;
            return LtmWidget::LatestRecord{record, count};
        });
        // These values print exactly in the file (10, 99, -5, 2000, 0.5, 0.25, -0.125), so tests
        // can compare whole rows byte for byte.
        record.azimuth = 10.f;
        record.dop = 99.f;
        record.ellipticity = -5.f;
        record.s0 = 2000.f;
        record.s1 = 0.5f;
        record.s2 = 0.25f;
        record.s3 = -0.125f;
        folder = dir.path();
        // By default every test writes into its own temporary folder; path() builds on the same
        // folder field.
        edit("leDir")->setText(folder);
    }

    template <typename T = QWidget>
    T *child(const char *name)
    {
        // A missing child fails the current test through EXPECT_NE but still hands nullptr back to
        // the caller.
        T *found = widget.findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    QLineEdit *edit(const char *name) { return child<QLineEdit>(name); }
    QPushButton *measureButton() { return child<QPushButton>("pbMeasure"); }
    QProgressBar *progress() { return child<QProgressBar>("progressBar"); }
    QString path() const { return folder + "/Sample.csv"; }

    void clickMeasure() { QTest::mouseClick(measureButton(), Qt::LeftButton); }
    // One timer tick at now + ms.
    void tickAt(qint64 ms)
    {
        // The clock is set before the slot is called, so one call is one tick at exactly ms after
        // start; ms counts from start, not from the previous tick.
        now = start.addMSecs(ms);
        widget.slot_saveMeasurementData();
    }
    int rows(const QString &file)
    {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            return -1;
        // Five header lines precede the first data row (see the full file in
        // RunWritesOneRowPerTickAndEndsAfterTheDuration), so a header-only file gives 0 and an
        // unreadable one gives -1.
        return f.readAll().count('\n') - 5;
    }
    QByteArray content()
    {
        QFile f(path());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The measurement has ended as by the button, with the progress back at 0.
    void expectStoppedAndReset()
    {
        EXPECT_FALSE(widget.isMeasuring());
        EXPECT_FALSE(measureButton()->isChecked());
        EXPECT_EQ(measureButton()->text(), "开始测量");
        EXPECT_TRUE(edit("leDir")->isEnabled());
        // A run ended by its duration is different: there the progress bar stays visible at 100.
        EXPECT_TRUE(progress()->isHidden());
        EXPECT_EQ(progress()->value(), 0);
    }

    QTemporaryDir dir;
    QString folder;
    // Declared after dir, so it is destroyed first, before the temporary folder is removed.
    LtmWidget widget{nullptr};
    PolarResult record{};
    int recordsTaken = 0;
    // While true, every look at the source finds a new record.
    bool arriving = true;
    // Zero means no record has come yet: in RepeatedRowsWaitForANewerRecord the tick at 100 writes
    // nothing while count is still 0.
    quint64 count = 0;
    // One second before midnight, so the first tick at 1000 ms already falls on the next day.
    const QDateTime start{QDate(2024, 5, 1), QTime(23, 59, 59)};
    QDateTime now = start;
};

TEST_F(LtmWidgetTest, StartsIdleWithFormDefaults)
{
    EXPECT_EQ(edit("leFileName")->text(), "Sample.csv");
    // A fresh widget finds the same default folder; SetUp's setText on leDir does not change what
    // defaultFolder returns.
    EXPECT_EQ(widget.defaultFolder(), LtmWidget(nullptr).findChild<QLineEdit *>("leDir")->text());
    EXPECT_TRUE(QFileInfo(widget.defaultFolder()).isDir());
    EXPECT_DOUBLE_EQ(child<QDoubleSpinBox>("sbFreq")->value(), 0.1);
    EXPECT_EQ(child<QSpinBox>("sbElapse")->value(), 200);
    EXPECT_EQ(child<QComboBox>("cbFreqUnit")->count(), 4);
    EXPECT_FALSE(measureButton()->isChecked());
    EXPECT_EQ(measureButton()->text(), "开始测量");
    EXPECT_TRUE(progress()->isHidden());
    EXPECT_TRUE(child<QLabel>("lbProgress")->isHidden());
}

TEST_F(LtmWidgetTest, RefusedStartsChangeNothingButSayWhy)
{
    struct Case {
        const char *what;
        std::function<void()> arrange;
        QString message;
    };
    // Three causes share this message: an existing file, an empty name (the path then names the
    // folder itself) and a directory with the file's name.
    const QString taken = "文件已存在，请重新设置文件路径";
    const Case cases[] = {
        {"existing empty file",
         [&] {
             QFile f(path());
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
         },
         taken},
        {"empty name names the folder", [&] { edit("leFileName")->clear(); }, taken},
        {"existing directory",
         [&] {
             ASSERT_TRUE(QDir(folder).mkdir("taken"));
             edit("leFileName")->setText("taken");
         },
         taken},
        {"missing folder", [&] { edit("leDir")->setText(folder + "/nowhere"); }, "目录不存在，请重新设置文件路径"},
        {"interval past the timer range",
         [&] {
             child<QDoubleSpinBox>("sbFreq")->setValue(25);
             // 25 days is 2,160,000,000 ms, more than the 2,147,483,647 ms an int timer interval
             // can hold.
             child<QComboBox>("cbFreqUnit")->setCurrentIndex(ltm::Days);
         },
         "测量间隔超出范围，请重新设置"},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own numbered folder and a reset form, so a file or directory left by
        // one case cannot make the next one refuse.
        folder = dir.filePath(QString::number(++n));
        ASSERT_TRUE(QDir().mkdir(folder));
        edit("leDir")->setText(folder);
        edit("leFileName")->setText("Sample.csv");
        child<QDoubleSpinBox>("sbFreq")->setValue(0.1);
        child<QComboBox>("cbFreqUnit")->setCurrentIndex(0);
        // An ASSERT inside arrange returns only from the lambda; the failure is recorded and the
        // loop goes on.
        c.arrange();

        QSignalSpy messages(&widget, &LtmWidget::signal_showMsg);
        clickMeasure();
        ASSERT_EQ(messages.count(), 1);
        EXPECT_EQ(messages.at(0).at(0).toString(), c.message);
        EXPECT_FALSE(measureButton()->isChecked());
        EXPECT_EQ(measureButton()->text(), "开始测量");
        EXPECT_FALSE(widget.isMeasuring());
        EXPECT_TRUE(progress()->isHidden());
        EXPECT_TRUE(edit("leDir")->isEnabled());
    }
}

TEST_F(LtmWidgetTest, RunWritesOneRowPerTickAndEndsAfterTheDuration)
{
    // A 2 s run, with the default interval unit, makes the progress a simple ratio: 1000 of 2000
    // ms is 50.
    child<QSpinBox>("sbElapse")->setValue(2);
    QSignalSpy progressSpy(&widget, &LtmWidget::signalProgressChanged);
    clickMeasure();
    ASSERT_TRUE(widget.isMeasuring());
    EXPECT_TRUE(measureButton()->isChecked());
    EXPECT_EQ(measureButton()->text(), "停止测量");
    EXPECT_FALSE(progress()->isHidden());
    for (const char *input : {"checkBox_S3", "pbDir", "leDir", "leFileName", "sbElapse", "cbElapseUnit", "sbFreq",
                              "cbFreqUnit"})
        EXPECT_FALSE(child(input)->isEnabled()) << input;
    EXPECT_TRUE(child("pbClose")->isEnabled());
    // The file is created by the first tick, not by the start.
    EXPECT_FALSE(QFile::exists(path())) << "no row at the start itself";

    tickAt(1000);  // crosses midnight: the header takes the first tick's date
    EXPECT_EQ(progress()->value(), 50);
    tickAt(2000);  // exactly at the end: not yet over
    EXPECT_TRUE(widget.isMeasuring());
    EXPECT_EQ(progress()->value(), 100);
    // 2100 ms is past the end: this tick still writes the third row before the run stops, so three
    // ticks give three rows.
    tickAt(2100);
    EXPECT_FALSE(widget.isMeasuring());
    EXPECT_EQ(rows(path()), 3) << "the tick that ends the run writes its row first";
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Numbers are written in shortest form (10, not 10.000000), and every row, the column line
    // included, ends with a comma.
    EXPECT_EQ(file.readAll(), QByteArray("Data File\n+++++++++++++++++++++++++++++++++++++++\n"
                                         "\xE6\x97\xA5\xE6\x9C\x9F:,2024/05/02\n"
                                         "++++++++++++++++++begin++++++++++++++++\n"
                                         "Azimuth,DOP,Ellipticity,Power,S1,S2,S3,\n"
                                         "10,99,-5,2000,0.5,0.25,-0.125,\n"
                                         "10,99,-5,2000,0.5,0.25,-0.125,\n"
                                         "10,99,-5,2000,0.5,0.25,-0.125,\n"));

    // Ended: inputs back, the progress row stays at 100.
    EXPECT_FALSE(measureButton()->isChecked());
    EXPECT_EQ(measureButton()->text(), "开始测量");
    EXPECT_TRUE(edit("leDir")->isEnabled());
    EXPECT_FALSE(progress()->isHidden());
    EXPECT_EQ(progress()->value(), 100);
    // Repeated values in between are allowed; only the first and last emitted values are checked.
    ASSERT_GE(progressSpy.count(), 2);
    EXPECT_EQ(progressSpy.at(0).at(0).toInt(), 50);
    EXPECT_EQ(progressSpy.last().at(0).toInt(), 100);

    // The file now exists: the same start is refused.
    QSignalSpy messages(&widget, &LtmWidget::signal_showMsg);
    clickMeasure();
    EXPECT_FALSE(widget.isMeasuring());
    EXPECT_EQ(messages.count(), 1);
}

TEST_F(LtmWidgetTest, OnlyChosenColumnsAndNoRowWithoutARecordSource)
{
    for (const char *box : {"checkBox_Azimuth", "checkBox_Ellipticity", "checkBox_S1", "checkBox_S2"})
        child<QCheckBox>(box)->setChecked(false);
    clickMeasure();
    tickAt(100);
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // With four boxes cleared, the remaining DOP, Power and S3 keep their column order.
    EXPECT_TRUE(file.readAll().endsWith("begin++++++++++++++++\nDOP,Power,S3,\n99,2000,-0.125,\n"));

    // Long past the end: a tick without a sampling thread does nothing at all.
    widget.setRecordSource([]() -> std::optional<LtmWidget::LatestRecord> { return std::nullopt; });
    // The default duration is 200 s (100000 ms gives 50 in
    // FailedTicksAreReportedOncePerStreakAndTheRunGoesOn), so 300000 ms is long past the end, yet
    // neither a nullopt nor a null source ends the run, writes a row or moves the progress.
    tickAt(300000);
    widget.setRecordSource(nullptr);
    tickAt(300000);
    EXPECT_TRUE(widget.isMeasuring());
    EXPECT_EQ(progress()->value(), 0);
    EXPECT_EQ(rows(path()), 1);
}

TEST_F(LtmWidgetTest, StopByTheButtonHidesProgressAndWritesNoMore)
{
    clickMeasure();
    tickAt(100);
    clickMeasure();
    EXPECT_FALSE(widget.isMeasuring());
    EXPECT_EQ(measureButton()->text(), "开始测量");
    EXPECT_TRUE(progress()->isHidden());
    EXPECT_TRUE(edit("leFileName")->isEnabled());
    // 300 ms of event loop would let the real 0.1 s timer fire about three times if it were still
    // running.
    QTest::qWait(300);  // the timer was stopped: nothing more arrives
    EXPECT_EQ(rows(path()), 1);
    // The source was read only at the one manual tick: no real tick came before the stop or after
    // it.
    EXPECT_EQ(recordsTaken, 1);
}

TEST_F(LtmWidgetTest, DeletedFileIsRecreatedWithAFreshHeader)
{
    clickMeasure();
    tickAt(100);
    ASSERT_TRUE(QFile::remove(path()));
    tickAt(200);
    // One row, not two: the recreated file starts over with a new header.
    EXPECT_EQ(rows(path()), 1);
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().startsWith("Data File\n"));
}

TEST_F(LtmWidgetTest, FailedTicksAreReportedOncePerStreakAndTheRunGoesOn)
{
    QDir(dir.path()).mkdir("sub");
    edit("leDir")->setText(dir.filePath("sub"));
    const QString file = dir.filePath("sub/Sample.csv");
    QSignalSpy messages(&widget, &LtmWidget::signal_showMsg);
    clickMeasure();
    tickAt(100);
    // Removing the folder makes every following open fail; unlike a write torn mid-row, this keeps
    // the run going.
    ASSERT_TRUE(QDir(dir.filePath("sub")).removeRecursively());
    tickAt(200);
    tickAt(300);
    // Two failed ticks in a row, one message: the streak is reported once.
    ASSERT_EQ(messages.count(), 1);
    EXPECT_TRUE(messages.at(0).at(0).toString().startsWith("测量数据写入失败："));
    EXPECT_TRUE(messages.at(0).at(0).toString().endsWith("sub/Sample.csv"));
    EXPECT_EQ(progress()->value(), 0);
    // Progress is still computed without a file: 100000 of 200000 ms is 50.
    tickAt(100000);
    EXPECT_EQ(progress()->value(), 50) << "progress goes on without a file";

    ASSERT_TRUE(QDir(dir.path()).mkdir("sub"));
    // The folder is back, so this tick writes a new file with one row and ends the streak.
    tickAt(100100);
    EXPECT_EQ(rows(file), 1);
    ASSERT_TRUE(QDir(dir.filePath("sub")).removeRecursively());
    tickAt(100200);
    EXPECT_EQ(messages.count(), 2) << "a new streak is reported again";
}

// A tick without a new record repeats the last one, as the interval asks, but only
// once a newer record has shown that the instrument went on measuring.
TEST_F(LtmWidgetTest, RepeatedRowsWaitForANewerRecord)
{
    arriving = false;
    clickMeasure();
    tickAt(100);
    EXPECT_FALSE(QFile::exists(path())) << "no record yet";
    // The tick at 200 writes this record; the tick at 300 sees the same count and holds its row
    // unwritten.
    count = 5;  // the latest record, whenever it came, makes the first row
    tickAt(200);
    tickAt(300);
    EXPECT_EQ(rows(path()), 1);
    arriving = true;
    record.azimuth = 11.f;
    // The new count confirms the instrument went on: the held row from 300 is written, then the
    // new record, so there are 3 rows.
    tickAt(400);
    EXPECT_EQ(rows(path()), 3) << "the held row, then the new record";

    arriving = false;
    tickAt(500);
    tickAt(600);
    // Ticks 500 and 600 are held; 600 of 200000 ms rounds to 0 progress.
    EXPECT_EQ(rows(path()), 3);
    EXPECT_EQ(progress()->value(), 0);
    arriving = true;
    record.azimuth = 12.f;
    tickAt(700);
    // Rows come from ticks 200, 300, 400, 500, 600 and 700: held rows repeat the record before
    // them.
    EXPECT_TRUE(content().endsWith("begin++++++++++++++++\nAzimuth,DOP,Ellipticity,Power,S1,S2,S3,\n"
                                   "10,99,-5,2000,0.5,0.25,-0.125,\n"
                                   "10,99,-5,2000,0.5,0.25,-0.125,\n"
                                   "11,99,-5,2000,0.5,0.25,-0.125,\n"
                                   "11,99,-5,2000,0.5,0.25,-0.125,\n"
                                   "11,99,-5,2000,0.5,0.25,-0.125,\n"
                                   "12,99,-5,2000,0.5,0.25,-0.125,\n"));

    // Rows held across a new connection belong to the old one: dropped.
    arriving = false;
    tickAt(800);
    // The row held at 800 belongs to the old connection and is dropped; the tick at 900 adds one
    // row, making 7.
    widget.slot_connectionStatusChanged(true);
    arriving = true;
    tickAt(900);
    EXPECT_EQ(rows(path()), 7);

    // The end of the duration without a new record keeps the file at its last one.
    arriving = false;
    // Rows held after 900 until the end are never confirmed, so the file stays at 7.
    tickAt(200100);
    EXPECT_FALSE(widget.isMeasuring());
    EXPECT_EQ(rows(path()), 7);
}

// A lost connection ends the run: the rows that only repeat the last record since are
// not written, the button and progress are reset, and one message says why.
TEST_F(LtmWidgetTest, LostConnectionEndsTheRunAtItsLastRealRow)
{
    clickMeasure();
    tickAt(100);
    tickAt(200);
    const QByteArray written = content();
    arriving = false;
    tickAt(300);
    tickAt(400);
    // Ticks 300, 400 and 100000 only hold rows; 100000 ms still moves the progress to 50.
    tickAt(100000);
    ASSERT_EQ(progress()->value(), 50);

    QSignalSpy messages(&widget, &LtmWidget::signal_showMsg);
    QSignalSpy tips(&widget, &LtmWidget::signalShowStatBarTips);
    QSignalSpy progressSpy(&widget, &LtmWidget::signalProgressChanged);
    // Losing the connection discards the held rows, stops the run, and emits one message, one
    // status-bar tip (false) and one progress reset to 0.
    widget.slot_connectionStatusChanged(false);
    expectStoppedAndReset();
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages.at(0).at(0).toString(), "设备连接已断开，长时间测量已停止");
    ASSERT_EQ(tips.count(), 1);
    EXPECT_FALSE(tips.at(0).at(0).toBool());
    ASSERT_EQ(progressSpy.count(), 1);
    EXPECT_EQ(progressSpy.at(0).at(0).toInt(), 0);

    arriving = true;
    // After the end, neither a new record at a tick nor a second disconnect writes or reports
    // anything.
    tickAt(100100);
    widget.slot_connectionStatusChanged(false);
    EXPECT_EQ(content(), written);
    EXPECT_EQ(rows(path()), 2);
    EXPECT_EQ(messages.count(), 1) << "nothing more once ended";
}

// The disk fills up during a row: the run ends with the message, and the file ends
// with its last complete row, so nothing can be glued to a torn one later.
TEST_F(LtmWidgetTest, FailedWriteEndsTheRunAtItsLastCompleteRow)
{
    QSignalSpy messages(&widget, &LtmWidget::signal_showMsg);
    clickMeasure();
    tickAt(100);
    tickAt(200);
    const QByteArray written = content();
    {
        // A data row such as "10,99,-5,2000,0.5,0.25,-0.125,\n" is 31 bytes, so a limit of 10
        // bytes past the current size tears it mid-row.
        FileSizeLimit full(rlim_t(written.size() + 10));
        ASSERT_TRUE(full.isActive());
        tickAt(300);
    }
    expectStoppedAndReset();
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages.at(0).at(0).toString(), "测量数据写入失败：" + path());
    // The torn part is gone: the file equals the two complete rows written before.
    EXPECT_EQ(content(), written);
    // A tick after the end writes nothing.
    tickAt(400);
    EXPECT_EQ(content(), written);
}

TEST_F(LtmWidgetTest, ClosingDuringARunKeepsItGoingAndTellsTheStatusBar)
{
    widget.show();
    QSignalSpy tips(&widget, &LtmWidget::signalShowStatBarTips);
    clickMeasure();
    // Closing only hides the window: the run goes on, and the status-bar tip is told true.
    QTest::mouseClick(child<QPushButton>("pbClose"), Qt::LeftButton);
    EXPECT_FALSE(widget.isVisible());
    ASSERT_EQ(tips.count(), 1);
    EXPECT_TRUE(tips.at(0).at(0).toBool());
    tickAt(100);
    EXPECT_EQ(rows(path()), 1);

    // Closed by the window manager, idle this time.
    clickMeasure();
    widget.show();
    widget.close();
    ASSERT_EQ(tips.count(), 2);
    EXPECT_FALSE(tips.at(1).at(0).toBool());
}

TEST_F(LtmWidgetTest, DestroyingTheWindowDuringARunStopsWriting)
{
    QTemporaryDir own;
    {
        LtmWidget doomed(nullptr);
        doomed.setRecordSource(
            [this]() -> std::optional<LtmWidget::LatestRecord> { return LtmWidget::LatestRecord{record, ++count}; });
        doomed.findChild<QLineEdit *>("leDir")->setText(own.path());
        QTest::mouseClick(doomed.findChild<QPushButton *>("pbMeasure"), Qt::LeftButton);
        ASSERT_TRUE(doomed.isMeasuring());
    }
    // If the destroyed widget's timer survived, the real 0.1 s timer would fire during this wait
    // and create the file.
    QTest::qWait(300);
    EXPECT_FALSE(QFile::exists(own.filePath("Sample.csv")));
}

TEST_F(LtmWidgetTest, LanguageChangeResetsIdleFieldsButNotARunningOne)
{
    edit("leFileName")->setText("mine.csv");
    QEvent change(QEvent::LanguageChange);
    QApplication::sendEvent(&widget, &change);
    // While idle, a language change puts the file name back to Sample.csv and empties the folder
    // field; it does not restore the default folder.
    EXPECT_EQ(edit("leFileName")->text(), "Sample.csv");
    EXPECT_EQ(edit("leDir")->text(), "");

    edit("leDir")->setText(dir.path());
    edit("leFileName")->setText("mine.csv");
    clickMeasure();
    // During a run the fields and the stop text are kept, and ticks still write to mine.csv.
    QApplication::sendEvent(&widget, &change);
    EXPECT_EQ(edit("leFileName")->text(), "mine.csv");
    EXPECT_EQ(edit("leDir")->text(), dir.path());
    EXPECT_EQ(measureButton()->text(), "停止测量");
    tickAt(100);
    EXPECT_EQ(rows(dir.filePath("mine.csv")), 1);
}

TEST_F(LtmWidgetTest, FolderChooserStartsAtTheFolderFoundAtConstruction)
{
    QStringList starts;
    QString answer = dir.filePath("picked");
    // The chooser gets the widget as parent; an empty answer counts as cancelled and leaves the
    // folder field unchanged.
    widget.setFolderChooser([&](QWidget *parent, const QString &startFolder) {
        EXPECT_EQ(parent, &widget);
        starts << startFolder;
        return answer;
    });
    QTest::mouseClick(child<QPushButton>("pbDir"), Qt::LeftButton);
    EXPECT_EQ(edit("leDir")->text(), answer);
    answer.clear();  // cancelled
    QTest::mouseClick(child<QPushButton>("pbDir"), Qt::LeftButton);
    EXPECT_EQ(edit("leDir")->text(), dir.filePath("picked"));
    // Both times it starts at defaultFolder, even after the first answer changed leDir.
    EXPECT_EQ(starts, QStringList({widget.defaultFolder(), widget.defaultFolder()}));
}

TEST_F(LtmWidgetTest, ComboPopupsAreFramelessTranslucentLists)
{
    for (const char *name : {"cbFreqUnit", "cbElapseUnit"}) {
        QComboBox *combo = child<QComboBox>(name);
        EXPECT_NE(qobject_cast<QListView *>(combo->view()), nullptr);
        const QWidget *popup = combo->view()->window();
        EXPECT_TRUE(popup->windowFlags().testFlag(Qt::FramelessWindowHint));
        EXPECT_TRUE(popup->windowFlags().testFlag(Qt::NoDropShadowWindowHint));
        EXPECT_EQ(popup->windowType(), Qt::Popup);
        EXPECT_TRUE(popup->testAttribute(Qt::WA_TranslucentBackground));
    }
}

// The real timer: 0.1 s for 1 s. Stalls of these machines may swallow a tick or two.
TEST(LtmRealTime, TenthSecondTicksOverOneSecond)
{
    QTemporaryDir dir;
    LtmWidget widget(nullptr);
    quint64 count = 0;
    widget.setRecordSource(
        [&count]() -> std::optional<LtmWidget::LatestRecord> { return LtmWidget::LatestRecord{{}, ++count}; });
    widget.findChild<QLineEdit *>("leDir")->setText(dir.path());
    widget.findChild<QSpinBox *>("sbElapse")->setValue(1);
    QTest::mouseClick(widget.findChild<QPushButton *>("pbMeasure"), Qt::LeftButton);
    ASSERT_TRUE(widget.isMeasuring());
    // QTRY_VERIFY_WITH_TIMEOUT runs the event loop while polling, which is what lets the real
    // timer fire.
    QTRY_VERIFY_WITH_TIMEOUT(!widget.isMeasuring(), 10000);
    QFile file(dir.filePath("Sample.csv"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const int rows = file.readAll().count('\n') - 5;
    EXPECT_GE(rows, 5);
    // Ticks at 100 through 1000 ms plus the tick that ends the run make about eleven rows; the
    // bounds allow for swallowed ticks.
    EXPECT_LE(rows, 12);
}

}  // namespace
