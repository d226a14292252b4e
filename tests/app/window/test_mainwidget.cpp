// The main window: flags and start state, its first geometry on small screens, page and
// expand switching, title-bar dragging, closing (also by SIGTERM/SIGHUP), and the
// application font.
#include "appfont.h"
#include "ctrlmenuwidget.h"
#include "interaction.h"
#include "ipcserver.h"
#include "mainwidget.h"
#include "screenfit.h"
#include "stkthread.h"
#include "temporarysettings.h"
#include "terminationsignals.h"
#include "ui_mainwidget.h"
#include "x11platform.h"

#include "customplot.h"

#include <QApplication>
#include <QCheckBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QRawFont>
#include <QLabel>
#include <QScreen>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <atomic>
#include <csignal>
#include <gtest/gtest.h>

namespace {

// Each test gets its own MainWidget, built with the fixture and destroyed with it. The helpers
// below reach into the window's generated form.
class MainWidgetTest : public ::testing::Test
{
protected:
    Ui::MainWidget *ui() { return window.form(); }
    // These six boxes must be hidden on the curve page and shown on the table page. The power box
    // is not among them and stays visible on both pages.
    QList<QCheckBox *> sixColumnBoxes()
    {
        return {ui()->checkBox_Azimuth, ui()->checkBox_DOP, ui()->checkBox_Ellipticity,
                ui()->checkBox_S1, ui()->checkBox_S2, ui()->checkBox_S3};
    }
    // Sends a synthetic mouse event straight to the window, outside the event loop. pos is in
    // window coordinates and the global position is mapped from it. A move event carries no button
    // of its own, only the held buttons passed in, which is how a drag is reported.
    void mouse(QEvent::Type type, QPoint pos, Qt::MouseButtons buttons)
    {
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, pos, window.mapToGlobal(pos), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(&window, &event);
    }
    // Records whether the controller was told to stop.
    bool stopSent = false;
    // The direct connection sets stopSent in the emitting thread at the moment SigStopAdc is
    // emitted, so the flag is already true when close returns. Each call adds one more connection,
    // and every one of them only sets the same flag.
    void watchStop()
    {
        QObject::connect(window.form()->wgCtrlMenu->controller(), &Interaction::SigStopAdc, &window,
                         [this] { stopSent = true; }, Qt::DirectConnection);
    }

    // Declared last, so it is destroyed first. The connections made in watchStop use the window as
    // their context object, so they go with it before stopSent does.
    MainWidget window;
};

// The frameless look comes from CustomizeWindowHint without the title, system menu, min/max or
// close hints. The later tests therefore drag, maximise and close through the form's own title
// widgets.
TEST_F(MainWidgetTest, StartsFramelessOnTheCurvePageWithTheTableBoxesHidden)
{
    const Qt::WindowFlags flags = window.windowFlags();
    EXPECT_TRUE(flags & Qt::CustomizeWindowHint);
    EXPECT_TRUE(flags & Qt::MSWindowsFixedSizeDialogHint);
    EXPECT_FALSE(flags & (Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint
                          | Qt::WindowCloseButtonHint));
    EXPECT_TRUE(window.isWindow());
    EXPECT_EQ(window.windowTitle(), "Polarimeter");
    // This is the form's full size. Fitting to the screen is the separate call fitIntoScreen, so a
    // freshly built window keeps 1700 x 1160 even on a smaller screen.
    EXPECT_EQ(window.size(), QSize(1700, 1160));
    EXPECT_EQ(ui()->stkTab->currentWidget(), ui()->pageCurve);
    EXPECT_TRUE(ui()->pbCurve->isChecked());
    EXPECT_FALSE(ui()->pbTable->isChecked());
    for (QCheckBox *box : sixColumnBoxes())
        EXPECT_TRUE(box->isHidden()) << box->objectName().toStdString();
    EXPECT_FALSE(ui()->checkBox_Power->isHidden());
}

// The 1700 x 1160 form with a layout minimum of 930 x 700 on screens' available areas.
TEST(WindowOnScreen, FormSizeWhereItFitsElseCutDownCentredAndNeverBelowTheMinimum)
{
    // An empty optional means the form already fits and nothing is to change; otherwise the rect
    // is the geometry to apply.
    const struct
    {
        const char *name;
        QRect available;
        std::optional<QRect> expected;
    } cases[] = {
        {"1920x1200 holds it as it is", {0, 0, 1920, 1200}, std::nullopt},
        {"exactly the form's size", {0, 0, 1700, 1160}, std::nullopt},
        {"1920x1080: only the height is cut", {0, 0, 1920, 1080}, QRect(110, 0, 1700, 1080)},
        {"a panel above the area", {0, 40, 1920, 1040}, QRect(110, 40, 1700, 1040)},
        {"a second screen right of the first", {1920, 0, 1920, 1080}, QRect(2030, 0, 1700, 1080)},
        {"only the width is cut", {0, 0, 1600, 1200}, QRect(0, 20, 1600, 1160)},
        {"1366x738 fills the area", {0, 30, 1366, 738}, QRect(0, 30, 1366, 738)},
        {"lower than the minimum: from the top", {0, 30, 1280, 690}, QRect(0, 30, 1280, 700)},
        {"smaller than the minimum both ways", {100, 50, 800, 600}, QRect(100, 50, 930, 700)},
    };
    // Worked cases. At 1920x1080 the height 1160 is cut to 1080, and the width 1700 is centred at
    // (1920 - 1700) / 2 = 110 from the area's left. At 1600x1200 the width is cut to 1600, and the
    // height is centred at (1200 - 1160) / 2 = 20. An area under 700 high cannot hold the minimum,
    // so the window starts at the area's top rather than being centred above it.
    for (const auto &c : cases)
        EXPECT_EQ(fittedWindowGeometry(QSize(1700, 1160), QSize(930, 700), c.available), c.expected) << c.name;
}

// The offscreen platform's screen is smaller than the form: the window opens fitted and
// keeps that size once shown, so the minimum taken was the layout's own (a smaller one
// would have the layout grow the window again).
TEST_F(MainWidgetTest, OpensFittedIntoASmallScreenAtItsLayoutsMinimum)
{
    const QRect available = window.screen()->availableGeometry();
    ASSERT_TRUE(available.width() < 1700 || available.height() < 1160) << "a screen that holds the form";
    // No viewer runs here: the notice that says so takes the sphere's place in the layout
    // (it arrives from the server's thread) and belongs to the minimum.
    QTRY_VERIFY(window.findChild<QLabel *>(QStringLiteral("lbSphereNotice")));
    fitIntoScreen(&window);
    const QSize fitted = window.size();
    // expandedTo takes the larger of each dimension and boundedTo the smaller. So the expected
    // size is the minimum size hint grown to the available area, then capped at the form's size,
    // width and height separately.
    EXPECT_EQ(fitted, window.minimumSizeHint().expandedTo(available.size()).boundedTo(QSize(1700, 1160)));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Lets pending layout requests run, so that any regrowing by the layout would show in the size
    // check below.
    QApplication::processEvents();
    EXPECT_EQ(window.size(), fitted);
    // The frame, not the client area, is placed at the available area's top-left corner.
    EXPECT_EQ(window.frameGeometry().topLeft(), available.topLeft());
}

TEST_F(MainWidgetTest, PageButtonsSwitchPagesAndTheColumnBoxes)
{
    QTest::mouseClick(ui()->pbTable, Qt::LeftButton);
    EXPECT_EQ(ui()->stkTab->currentWidget(), ui()->pageTable);
    EXPECT_FALSE(ui()->pbCurve->isChecked());
    EXPECT_TRUE(ui()->pbTable->isChecked());
    for (QCheckBox *box : sixColumnBoxes())
        EXPECT_FALSE(box->isHidden()) << box->objectName().toStdString();
    QTest::mouseClick(ui()->pbCurve, Qt::LeftButton);
    EXPECT_EQ(ui()->stkTab->currentWidget(), ui()->pageCurve);
    EXPECT_TRUE(ui()->pbCurve->isChecked());
    EXPECT_FALSE(ui()->pbTable->isChecked());
    for (QCheckBox *box : sixColumnBoxes())
        EXPECT_TRUE(box->isHidden()) << box->objectName().toStdString();
}

TEST_F(MainWidgetTest, EllipseExpandFillsTheColumnAndCollapsesItTo350)
{
    window.SlotElliExpand(true);
    EXPECT_TRUE(ui()->wgData->isHidden());
    EXPECT_TRUE(ui()->wgTab->isHidden());
    EXPECT_FALSE(ui()->wgElliCtrl->isHidden());
    // QWIDGETSIZE_MAX is Qt's value for no maximum width.
    EXPECT_EQ(ui()->wgGraphic->maximumWidth(), QWIDGETSIZE_MAX);
    window.SlotElliExpand(false);
    EXPECT_FALSE(ui()->wgData->isHidden());
    EXPECT_FALSE(ui()->wgTab->isHidden());
    EXPECT_EQ(ui()->wgGraphic->maximumWidth(), 350);
}

// The ER mode ends the expanded ellipse: its button shows the expand image again, and
// its next click expands. With no viewer the notice in the sphere's place goes and comes
// with the sphere's place.
TEST_F(MainWidgetTest, EllipseExpandButtonFollowsTheColumnThroughTheErMode)
{
    // The button is found by object name inside the ellipse control widget. The ASSERT ends the
    // test before a null pointer is used.
    QPushButton *expand = ui()->wgElliCtrl->findChild<QPushButton *>(QStringLiteral("pbElliExpand"));
    ASSERT_TRUE(expand);
    QTRY_VERIFY(window.findChild<QLabel *>(QStringLiteral("lbSphereNotice")));
    QLabel *notice = window.findChild<QLabel *>(QStringLiteral("lbSphereNotice"));
    QTest::mouseClick(expand, Qt::LeftButton);
    EXPECT_TRUE(expand->isChecked());
    EXPECT_TRUE(ui()->wgData->isHidden());
    EXPECT_TRUE(notice->isHidden());

    // Entering and leaving the ER mode uncheck the expand button without any click. The next click
    // must therefore check it again and expand, not collapse.
    window.SlotEnterErMode();
    EXPECT_FALSE(notice->isHidden()) << "the ER layout shows the sphere's place";
    window.SlotExitErMode();
    EXPECT_FALSE(expand->isChecked());
    EXPECT_FALSE(ui()->wgData->isHidden());
    QTest::mouseClick(expand, Qt::LeftButton);
    EXPECT_TRUE(expand->isChecked());
    EXPECT_TRUE(ui()->wgData->isHidden()) << "the click after the ER mode expands";
    QTest::mouseClick(expand, Qt::LeftButton);
    EXPECT_FALSE(ui()->wgData->isHidden());
    EXPECT_FALSE(notice->isHidden());
}

TEST_F(MainWidgetTest, TitleBarDragsTheWindowUnlessMaximisedOrOutsideTheTitle)
{
    window.move(100, 100);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QPoint inTitle = ui()->wgTitle->geometry().center();
    const QPoint start = window.pos();
    // Press, move by (40, 25) with the button held, then release. The window must follow the
    // cursor's displacement exactly.
    mouse(QEvent::MouseButtonPress, inTitle, Qt::LeftButton);
    mouse(QEvent::MouseMove, inTitle + QPoint(40, 25), Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, inTitle + QPoint(40, 25), Qt::NoButton);
    EXPECT_EQ(window.pos(), start + QPoint(40, 25));

    // Five pixels under the title's bottom edge lies outside the title, so the same gesture there
    // must leave the window where it is.
    const QPoint belowTitle(inTitle.x(), ui()->wgTitle->geometry().bottom() + 5);
    const QPoint before = window.pos();
    mouse(QEvent::MouseButtonPress, belowTitle, Qt::LeftButton);
    mouse(QEvent::MouseMove, belowTitle + QPoint(40, 25), Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, belowTitle + QPoint(40, 25), Qt::NoButton);
    EXPECT_EQ(window.pos(), before);

    window.showMaximized();
    // Lets the maximised state take effect before its position is recorded. Dragging from the
    // title must then change nothing.
    QApplication::processEvents();
    const QPoint maximised = window.pos();
    mouse(QEvent::MouseButtonPress, ui()->wgTitle->geometry().center(), Qt::LeftButton);
    mouse(QEvent::MouseMove, ui()->wgTitle->geometry().center() + QPoint(40, 25), Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, ui()->wgTitle->geometry().center(), Qt::NoButton);
    EXPECT_EQ(window.pos(), maximised);
}

TEST_F(MainWidgetTest, MaximiseButtonTogglesMaximisedAndNormal)
{
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTest::mouseClick(ui()->pbShowMax, Qt::LeftButton);
    EXPECT_TRUE(window.isMaximized());
    QTest::mouseClick(ui()->pbShowMax, Qt::LeftButton);
    EXPECT_FALSE(window.isMaximized());
}

TEST_F(MainWidgetTest, ClosingStopsSamplingBeforeTheWindowGoes)
{
    watchStop();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The close button must emit SigStopAdc before the window hides. The direct connection from
    // watchStop records the emission.
    QTest::mouseClick(ui()->pbClose, Qt::LeftButton);
    EXPECT_TRUE(stopSent);
    EXPECT_FALSE(window.isVisible());
}

// The sampling thread sends every record to the viewer's server from its own thread: the
// server going first was a use after free at exit.
TEST(MainWidgetEnd, SamplingEndsBeforeTheViewerServerGoes)
{
    // Made on the heap so that the test itself decides when it is deleted, while it still holds
    // the sampling thread's pointer.
    auto *window = new MainWidget;
    StkThread *sampling = window->form()->wgCtrlMenu->stkThread();
    // The sampling thread starts with the window but not at once. Waiting for it to run keeps the
    // check from passing just because the thread never started.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sampling->isRunning(); }));
    // Starts true, so the check also fails if the server's destroyed signal never fires.
    std::atomic<bool> samplingAtServerEnd{true};
    // Runs on the server's thread as the server is deleted.
    QObject::connect(window->viewerServer(), &QObject::destroyed,
                     [&] { samplingAtServerEnd = sampling->isRunning(); });
    // Deleting the window must end the sampling thread before the viewer server's destroyed signal
    // is emitted. If that order flips, the lambda stores true.
    delete window;
    EXPECT_FALSE(samplingAtServerEnd);
}

TEST_F(MainWidgetTest, TerminationSignalsCloseTheWindowLikeTheUserWould)
{
    // The same fixture window is shown again in each round after the previous round closed it.
    // stopSent is reset and a fresh connection is made, so each signal proves its own stop.
    for (int signalNumber : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signalNumber);
        stopSent = false;
        watchStop();
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        TerminationSignals termination;
        QSignalSpy spy(&termination, &TerminationSignals::terminationRequested);
        QObject::connect(&termination, &TerminationSignals::terminationRequested, &window, &QWidget::close);
        ASSERT_EQ(std::raise(signalNumber), 0);
        // The emission may already have happened by the time raise returns. Otherwise spy.wait
        // runs the event loop for up to five seconds until the queued emission arrives.
        ASSERT_TRUE(spy.count() == 1 || spy.wait(5000));
        // The signal's first argument is the number of the signal that was raised.
        EXPECT_EQ(spy.at(0).at(0).toInt(), signalNumber);
        EXPECT_TRUE(stopSent);
        EXPECT_FALSE(window.isVisible());
    }
}

TEST_F(MainWidgetTest, StatusBarSpeedAndLevelFollowEvery11thTickOnlyWhileConnected)
{
    CtrlMenuWidget *menu = ui()->wgCtrlMenu;
    auto *speed = window.findChild<QLabel *>("label_curRotationRate");
    auto *targetBox = menu->findChild<QSpinBox *>("spinBox_speed");
    ASSERT_TRUE(speed && targetBox);
    auto ticks = [&](int n) {
        for (int i = 0; i < n; ++i)
            window.SlotRefreshWidget();
    };
    ticks(30);
    EXPECT_EQ(speed->text(), "0/100") << "nothing connected: the form's text stays";

    // The status bar counts this call as an instrument being connected.
    menu->SlotScanFinished(1, false);
    ticks(10);
    EXPECT_EQ(speed->text(), "0/100");
    // Only every eleventh tick while connected updates the text. Ten ticks leave the form's text,
    // and the eleventh shows the target speed 50.
    ticks(1);
    EXPECT_EQ(speed->text(), "0/50");

    targetBox->setValue(120);
    ticks(5);
    menu->SlotDevDisconn();
    ticks(30); // the count stands still while disconnected and is not reset
    EXPECT_EQ(speed->text(), "0/50");
    menu->SlotScanFinished(1, false);
    // Five ticks before the disconnection and five after make ten counted ticks; the thirty ticks
    // in between did not count. So the next tick is the eleventh, and it shows the new target 120.
    ticks(5);
    EXPECT_EQ(speed->text(), "0/50");
    ticks(1);
    EXPECT_EQ(speed->text(), "0/120");
}

TEST_F(MainWidgetTest, RefreshMovesATakenBatchIntoReadOutAndCurves)
{
    StkThread *sampling = ui()->wgCtrlMenu->stkThread();
    auto *power = window.findChild<QLabel *>("lb_Power");
    auto *dop = window.findChild<QLabel *>("lbDop");
    auto *stokesPlot = window.findChild<QCustomPlot *>("wgPlotStk");
    ASSERT_TRUE(power && dop && stokesPlot);
    const QString powerBefore = power->text();

    // One record alone is not handed over: the read-out and the curves wait.
    const StokesRecord first{1500.f, 0.f, 1.f, 0.f, 36000000};
    // A single record stays with the sampling thread, so the refresh below finds no batch to take.
    sampling->acceptRecords(&first, 1, 60);
    window.SlotRefreshWidget();
    EXPECT_EQ(power->text(), powerBefore);
    EXPECT_EQ(stokesPlot->graph(1)->dataCount(), 0);

    const StokesRecord more[] = {{1500.f, 0.f, 1.f, 0.f, 36000020}, {1500.f, 0.f, 1.f, 0.f, 36000040}};
    sampling->acceptRecords(more, 2, 120);
    window.SlotRefreshWidget();
    // With three records waiting, the refresh takes the batch. An s0 of 1500 reads as 1.50 uW, and
    // s2 = 1 with s1 = s3 = 0 reads as full polarisation.
    EXPECT_EQ(power->text(), "1.50 uW");
    EXPECT_EQ(dop->text(), "100.00%");
    // graph(1) holds all three records, including the one that waited.
    EXPECT_EQ(stokesPlot->graph(1)->dataCount(), 3);
    EXPECT_EQ(sampling->takeCurveBatch(), nullptr) << "the refresh took the batch";

    // The clear-all of the control menu reaches the curves.
    Q_EMIT ui()->wgCtrlMenu->signal_clearAllData();
    EXPECT_EQ(stokesPlot->graph(1)->dataCount(), 0);
}

TEST_F(MainWidgetTest, SettingsFileThatCannotBeWrittenIsReportedOnTheStatusBar)
{
    auto *message = window.findChild<QLabel *>("lbOutInfo");
    auto *speedBox = ui()->wgCtrlMenu->findChild<QSpinBox *>("spinBox_speed");
    {
        // A file stands where the settings file's folder should be.
        const TemporarySettings unwritable("not-a-folder/config.ini");
        // A plain file named like the settings file's folder makes that folder impossible to
        // create, so the next settings write fails.
        QFile blocker(unwritable.dir.filePath("not-a-folder"));
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // Ending an edit of the speed box triggers a settings write. The status label must then
        // name both the failure and the settings path.
        Q_EMIT speedBox->editingFinished();
        EXPECT_TRUE(message->text().contains("配置文件保存失败")) << message->text().toStdString();
        EXPECT_TRUE(message->text().contains(unwritable.path()));
    }
    Q_EMIT speedBox->editingFinished(); // a good write ends the streak of failures
}

TEST(ApplicationFont, FileBesideTheProgramGivesChineseGlyphsAt16Pixels)
{
    const QFont before = QApplication::font();
    // A missing file gives an empty family and must leave the application font untouched.
    EXPECT_TRUE(installApplicationFont(QStringLiteral(ZV_RUN_DIR "/no-such-font.ttf")).isEmpty());
    EXPECT_EQ(QApplication::font(), before);

    // ZV_RUN_DIR is a string macro pasted before the file name, so the font is looked up beside
    // the built program.
    const QString family = installApplicationFont(QStringLiteral(ZV_RUN_DIR "/font.ttf"));
    ASSERT_FALSE(family.isEmpty());
    const QFont font = QApplication::font();
    EXPECT_EQ(font.family(), family);
    EXPECT_EQ(font.pixelSize(), 16);
    // The glyphs must come from this very font, not from a fallback the system happens to have.
    const QRawFont raw = QRawFont::fromFont(font);
    ASSERT_TRUE(raw.isValid());
    EXPECT_EQ(raw.familyName(), family);
    for (QChar c : QStringLiteral("偏振"))
        EXPECT_TRUE(raw.supportsCharacter(c)) << c.unicode();
    // Puts the old font back so that later tests in the same process see it.
    QApplication::setFont(before);
}

} // namespace

// The embedding needs X11 window ids: xcb unless the user chose a platform.
TEST(Platform, XcbUnlessAnotherWasChosen)
{
    const QByteArray saved = qgetenv("QT_QPA_PLATFORM");
    qunsetenv("QT_QPA_PLATFORM");
    // With the variable unset, preferX11Platform sets it to xcb. Once it holds another value, as
    // in the wayland step, that value is kept.
    preferX11Platform();
    EXPECT_EQ(qgetenv("QT_QPA_PLATFORM"), QByteArray("xcb"));
    qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("wayland"));
    preferX11Platform();
    EXPECT_EQ(qgetenv("QT_QPA_PLATFORM"), QByteArray("wayland"));
    qputenv("QT_QPA_PLATFORM", saved);
}
