// The main window's record table: averaged rows, delete and clear, the column boxes,
// and the CSV export byte for byte, also when the save fails. And the tool windows as
// the control menu and the main window open them.
#include "alignwidget.h"
#include "ctrlmenuwidget.h"
#include "helpwidget.h"
#include "ltmwidget.h"
#include "mainwidget.h"
#include "savefilename.h"
#include "stkthread.h"
#include "ui_mainwidget.h"

#include "customplot.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDate>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>

namespace {

StokesRecord stokes(float s0, float s1, float s2, float s3)
{
    // Builds a record from the four given values, with the fifth field always 1000.
    return StokesRecord{s0, s1, s2, s3, 1000};
}

class RecordTable : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { QCoreApplication::setApplicationVersion(TOLVAR_VERSION); }
    void SetUp() override
    {
        // The save dialog is replaced: each export appends caption, proposed name and filter to
        // asked and gets answer back, and an empty answer acts as a cancel.
        savefilename::setAskerForTesting([this](QWidget *parent, const QString &caption, const QString &proposed,
                                                const QString &filter) {
            EXPECT_EQ(parent, &window);
            asked << caption << proposed << filter;
            return answer;
        });
    }
    // The asker is restored so later tests do not see this fixture's lambda.
    void TearDown() override { savefilename::setAskerForTesting(nullptr); }

    Ui::MainWidget *ui() { return window.form(); }
    StkThread *stk() { return ui()->wgCtrlMenu->stkThread(); }
    QTableWidget *table() { return ui()->tableWidget_recordData; }
    void click(QPushButton *button) { QTest::mouseClick(button, Qt::LeftButton); }
    void feed(std::initializer_list<StokesRecord> records)
    {
        const std::vector<StokesRecord> list(records);
        // Records go straight to the sampling thread through acceptRecords; no device is involved.
        stk()->acceptRecords(list.data(), int(list.size()), 0);
    }
    QStringList row(int r)
    {
        QStringList cells;
        for (int c = 0; c < table()->columnCount(); ++c)
            cells << table()->item(r, c)->text();
        return cells;
    }
    // Exports under the name the dialog answers; the bytes of the file written.
    QByteArray exportTo(const QString &name, QString path = QString())
    {
        // The dates before and after the click let headerMatches accept either day if the export
        // crosses midnight.
        answer = name;
        before = QDate::currentDate();
        click(ui()->pushButton_exportDataTable);
        after = QDate::currentDate();
        // path is used when the file lands under a name other than the answer; "<missing>" can
        // never equal expected content.
        QFile file(path.isEmpty() ? name : path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    // The header as written on the day of the export (read before and after, in case
    // the export runs across midnight).
    bool headerMatches(const QByteArray &bytes, const QByteArray &columns)
    {
        for (const QDate &day : {before, after}) {
            // Unlike the long-time measurement file, the date label here is followed by a tab, not
            // a comma.
            const QByteArray header = "Data File\n+++++++++++++++++++++++++++++++++++++++\n"
                                      "\xE6\x97\xA5\xE6\x9C\x9F:\t"
                                      + day.toString("yyyy/MM/dd").toLatin1()
                                      + "\n>>>>>Begin Processed Spectral Data<<<<<\n" + columns + "\n";
            if (bytes.startsWith(header))
                return true;
        }
        return false;
    }
    QString statusText() { return ui()->wgStatusBar->findChild<QLabel *>("lbOutInfo")->text(); }

    QTemporaryDir dir;
    MainWidget window;
    QString answer;
    QStringList asked;
    QDate before, after;
};

TEST_F(RecordTable, SetUpForWholeRowsWithoutEditing)
{
    EXPECT_EQ(table()->columnCount(), 7);
    EXPECT_FALSE(table()->verticalHeader()->isHidden());
    EXPECT_EQ(table()->horizontalHeader()->sectionResizeMode(0), QHeaderView::Interactive);
    EXPECT_EQ(table()->horizontalHeader()->sectionResizeMode(3), QHeaderView::Stretch);
    EXPECT_EQ(table()->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(table()->selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_EQ(table()->editTriggers(), QAbstractItemView::NoEditTriggers);
}

TEST_F(RecordTable, RowsHoldTheAverageOverTheConfiguredCount)
{
    ui()->spinBox_avg->setValue(4);
    // Two horizontal records: the mean of what the window holds so far. Then two at
    // +45 degrees fill it: the mean of four, the azimuth averaged on the circle.
    feed({stokes(1000, 1, 0, 0), stokes(1000, 1, 0, 0)});
    click(ui()->pushButton_addDataRow);
    feed({stokes(1000, 0, 1, 0), stokes(1000, 0, 1, 0)});
    click(ui()->pushButton_addDataRow);
    ASSERT_EQ(table()->rowCount(), 2);
    EXPECT_EQ(row(0), QStringList({"0", "100", "0", "1000", "1", "0", "0"}));
    // 22.5 is the circular mean of azimuths 0 and 45; S1 and S2 are each the mean of two ones and
    // two zeros.
    EXPECT_EQ(row(1), QStringList({"22.5", "100", "0", "1000", "0.5", "0.5", "0"}));
    EXPECT_FALSE(table()->item(0, 0)->flags() & Qt::ItemIsEditable);

    // A count of 1 makes the row just the latest record; 2.5e6 shows power switching to exponent
    // form, and S3 = 1 gives ellipticity 45.
    ui()->spinBox_avg->setValue(1);
    feed({stokes(2.5e6f, 0, 0, 1)});
    click(ui()->pushButton_addDataRow);
    EXPECT_EQ(row(2), QStringList({"0", "100", "45", "2.5e+06", "0", "0", "1"}));
}

TEST_F(RecordTable, DeleteTakesTheCurrentRowAndClearTakesAll)
{
    feed({stokes(1000, 1, 0, 0)});
    // Delete on an empty table does nothing, and clear on an empty table leaves 0 rows.
    click(ui()->pushButton_deleteDataRow);  // nothing to delete
    click(ui()->pushButton_clearDataTable);
    EXPECT_EQ(table()->rowCount(), 0);

    for (float s0 : {100.f, 200.f, 300.f}) {
        feed({stokes(s0, 1, 0, 0)});
        click(ui()->pushButton_addDataRow);
    }
    table()->clearSelection();
    // Delete acts on the current row, so with none set the three rows stay.
    table()->setCurrentCell(-1, -1);
    click(ui()->pushButton_deleteDataRow);
    EXPECT_EQ(table()->rowCount(), 3) << "no current row, nothing removed";
    table()->selectRow(1);
    click(ui()->pushButton_deleteDataRow);
    ASSERT_EQ(table()->rowCount(), 2);
    EXPECT_EQ(table()->item(0, 3)->text(), "100");
    // Row 1 (power 200) is gone; the rows after it move up.
    EXPECT_EQ(table()->item(1, 3)->text(), "300");
    click(ui()->pushButton_clearDataTable);
    EXPECT_EQ(table()->rowCount(), 0);
}

TEST_F(RecordTable, ExportWritesTheChosenColumnsByteForByte)
{
    feed({stokes(1000, 1, 0, 0)});
    click(ui()->pushButton_addDataRow);
    feed({stokes(2000, 0, 0, -1)});
    click(ui()->pushButton_addDataRow);

    const QByteArray all = exportTo(dir.filePath("all.csv"));
    // One dialog call with its caption, the proposed name and the filter.
    EXPECT_EQ(asked, QStringList({"保存文件", "untitled.csv", "*.csv"}));
    EXPECT_TRUE(headerMatches(all, "Azimuth,DOP,Ellipticity,Power,S1,S2,S3,")) << all.constData();
    EXPECT_TRUE(all.endsWith("S3,\n0,100,0,1000,1,0,0,\n0,100,-45,2000,0,0,-1,\n")) << all.constData();

    // Power unchecked: still on screen, out of the file. S1 unchecked: hidden and out.
    ui()->checkBox_Power->setChecked(false);
    ui()->checkBox_S1->setChecked(false);
    EXPECT_FALSE(table()->isColumnHidden(3));
    EXPECT_TRUE(table()->isColumnHidden(4));
    // The dialog answers "some"; the export adds ".csv", so the file is read back at some.csv.
    const QByteArray some = exportTo(dir.filePath("some"), dir.filePath("some.csv"));  // no suffix from the dialog
    EXPECT_TRUE(headerMatches(some, "Azimuth,DOP,Ellipticity,S2,S3,")) << some.constData();
    EXPECT_TRUE(some.endsWith("S3,\n0,100,0,0,0,\n0,100,-45,0,-1,\n"));
    ui()->checkBox_S1->setChecked(true);
    EXPECT_FALSE(table()->isColumnHidden(4));
    // The long-time measurement's boxes of the same names leave the table alone.
    ui()->wgCtrlMenu->longTimeMeasurement()->findChild<QCheckBox *>("checkBox_S2")->setChecked(false);
    EXPECT_FALSE(table()->isColumnHidden(5));

    for (QCheckBox *box : {ui()->checkBox_Azimuth, ui()->checkBox_DOP, ui()->checkBox_Ellipticity,
                           ui()->checkBox_S1, ui()->checkBox_S2, ui()->checkBox_S3})
        box->setChecked(false);
    // Power is already unchecked, so no columns remain: the column line is empty and each of the
    // two rows becomes an empty line.
    const QByteArray none = exportTo(dir.filePath("none.csv"));
    EXPECT_TRUE(headerMatches(none, "")) << none.constData();
    EXPECT_TRUE(none.endsWith("<<<<<\n\n\n\n"));
}

TEST_F(RecordTable, EmptyTableAndCancelledDialog)
{
    const QByteArray empty = exportTo(dir.filePath("empty.csv"));
    EXPECT_TRUE(headerMatches(empty, "Azimuth,DOP,Ellipticity,Power,S1,S2,S3,"));
    // With no rows, the file ends at its column line.
    EXPECT_TRUE(empty.endsWith("<<<<<\nAzimuth,DOP,Ellipticity,Power,S1,S2,S3,\n"));
    answer.clear();
    click(ui()->pushButton_exportDataTable);
    // A cancelled dialog writes no file.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({"empty.csv"}));
}

TEST_F(RecordTable, FailedExportKeepsTheEarlierFileAndSaysSo)
{
    feed({stokes(1000, 1, 0, 0)});
    click(ui()->pushButton_addDataRow);
    const QString path = dir.filePath("kept.csv");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("the user's earlier data\n");
    }
    // A file-size limit makes the write fail even for root: the disk is "full".
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // SIGXFSZ is ignored so that going past the limit makes the write fail instead of ending the
    // process; limit and handler are both restored right after the export.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 40;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const QByteArray kept = exportTo(path);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(kept, QByteArray("the user's earlier data\n"));
    EXPECT_EQ(statusText(), "文件保存失败," + path);
    // The earlier file keeps its bytes and no other file is left, even though the 40-byte limit
    // stopped the write.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({"kept.csv"})) << "no temporary file left";

    const QString nowhere = dir.filePath("missing/out.csv");
    // A missing folder fails the same way and names its path in the status bar.
    exportTo(nowhere);
    EXPECT_EQ(statusText(), "文件保存失败," + nowhere);
}

// The tool windows as the control menu and the main window open them.
class ToolWindowsInMainWindow : public RecordTable
{
};

TEST_F(ToolWindowsInMainWindow, MeasureButtonOpensTheLongTimeMeasurementCentred)
{
    window.setGeometry(50, 40, 1700, 1160);
    CtrlMenuWidget *menu = ui()->wgCtrlMenu;
    LtmWidget *ltm = menu->longTimeMeasurement();
    ASSERT_NE(ltm, nullptr);
    EXPECT_EQ(ltm->parentWidget(), menu);
    QSignalSpy tips(menu, &CtrlMenuWidget::signalShowStatBarTips);
    QTest::mouseClick(menu->findChild<QPushButton *>("pbMeasureMenu"), Qt::LeftButton);
    EXPECT_TRUE(ltm->isVisible());
    // Centred on the window's geometry: for a 600 px wide tool the x would be (1700 - 600) / 2 +
    // 50 = 600.
    EXPECT_EQ(ltm->pos(), QPoint((1700 - ltm->width()) / 2 + 50, (1160 - ltm->height()) / 2 + 40));
    ASSERT_EQ(tips.count(), 1);
    EXPECT_FALSE(tips.at(0).at(0).toBool());

    // Its messages and progress reach the status bar through the control menu.
    Q_EMIT ltm->signal_showMsg("文件已存在，请重新设置文件路径");
    EXPECT_EQ(statusText(), "文件已存在，请重新设置文件路径");
    Q_EMIT ltm->signalShowStatBarTips(true);
    Q_EMIT ltm->signalProgressChanged(42);
    EXPECT_EQ(ui()->wgStatusBar->findChild<QLabel *>("lblRealProgress")->text(), "42%");
    EXPECT_FALSE(ui()->wgStatusBar->findChild<QLabel *>("lblRealProgress")->isHidden());
}

TEST_F(ToolWindowsInMainWindow, LongTimeMeasurementWritesTheSamplingThreadsRecord)
{
    CtrlMenuWidget *menu = ui()->wgCtrlMenu;
    LtmWidget *ltm = menu->longTimeMeasurement();
    ltm->findChild<QLineEdit *>("leDir")->setText(dir.path());
    feed({stokes(1000, 0, 1, 0)});
    QTest::mouseClick(ltm->findChild<QPushButton *>("pbMeasure"), Qt::LeftButton);
    ASSERT_TRUE(ltm->isMeasuring());
    // Without an injected source or clock, the tick reads the sampling thread's latest record: S2
    // = 1 gives azimuth 45.
    ltm->slot_saveMeasurementData();
    QFile file(dir.filePath("Sample.csv"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().endsWith("S3,\n45,100,0,1000,0,1,0,\n"));
}

TEST_F(ToolWindowsInMainWindow, AlignButtonOpensTheToolAndARunningAlignmentTakesTheRefresh)
{
    CtrlMenuWidget *menu = ui()->wgCtrlMenu;
    AlignWidget *align = menu->alignWidget();
    ASSERT_NE(align, nullptr);
    EXPECT_EQ(align->parentWidget(), menu);
    QTest::mouseClick(menu->findChild<QPushButton *>("pbAlignTool"), Qt::LeftButton);
    EXPECT_TRUE(align->isVisible());

    QSpinBox *level = menu->findChild<QSpinBox *>("spinBox_tapPosition");
    level->setValue(5);
    QTest::mouseClick(align->findChild<QPushButton *>("pbControl"), Qt::LeftButton);
    ASSERT_TRUE(align->isRunning());
    // Starting the alignment sets the level spin box to 0.
    EXPECT_EQ(level->value(), 0) << "automatic levelling";

    // Counts data points over every graph of every plot in the curve area.
    const auto points = [this] {
        int n = 0;
        for (QCustomPlot *plot : ui()->wgCurve->findChildren<QCustomPlot *>())
            for (int g = 0; g < plot->graphCount(); ++g)
                n += plot->graph(g)->dataCount();
        return n;
    };
    const int shown = points();
    feed({stokes(1000, 1, 0, 0), stokes(1000, 0, 1, 0), stokes(1000, 0, 0, 1)});
    window.SlotRefreshWidget();
    // Refreshes while aligning leave the curves unchanged; after the stop, the next refresh brings
    // in the records held back.
    EXPECT_EQ(points(), shown) << "the curves get nothing while aligning";

    QTest::mouseClick(align->findChild<QPushButton *>("pbControl"), Qt::LeftButton);
    EXPECT_EQ(level->value(), 0) << "stays automatic";
    window.SlotRefreshWidget();
    EXPECT_GT(points(), shown) << "the batch held back meanwhile arrives";
}

TEST_F(ToolWindowsInMainWindow, HelpButtonShowsTheHelpWithTheDeviceVersion)
{
    HelpWidget *help = window.helpWindow();
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->parentWidget(), &window);
    QTest::mouseClick(ui()->wgCtrlMenu->findChild<QPushButton *>("pbHelpMenu"), Qt::LeftButton);
    EXPECT_TRUE(help->isVisible());
    EXPECT_EQ(help->findChild<QLabel *>("lbVersion")->text(), "V1.3.6");
    Q_EMIT ui()->wgCtrlMenu->signal_devVersionChanged("V1.0.6");
    // The device version label follows the control menu's signal.
    EXPECT_EQ(help->findChild<QLabel *>("lbVersion_Dev")->text(), "V1.0.6");
}

}  // namespace
