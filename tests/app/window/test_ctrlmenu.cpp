// The control menu: settings file round trip and clamping, the commands it sends the
// controller and in what order, the button states, the file menu, the worker's end.
#include "ctrlmenuwidget.h"
#include "devparamfile.h"
#include "filemenu.h"
#include "interaction.h"
#include "stkthread.h"
#include "temporarysettings.h"

#include <QApplication>
#include <QDoubleSpinBox>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Everything the control menu tells the controller and the plots, in order.
class Recorder
{
public:
    // Turns every controller signal and the menu's own signals into a short text line, so a test
    // can compare the whole ordered sequence with one list.
    explicit Recorder(CtrlMenuWidget &menu)
    {
        Interaction *c = menu.controller();
        // Direct connections record each entry at the moment of emission, in the emitting thread,
        // instead of queueing it to the receiver's thread; the event order then matches the emit
        // order.
        const auto direct = Qt::DirectConnection;
        // context is the receiver of every connection, so destroying the Recorder breaks all of
        // them at once.
        QObject::connect(c, &Interaction::SigScanDev, &context, [this] { add("scan"); }, direct);
        QObject::connect(c, &Interaction::SigReset, &context, [this](int id) { add(QString("reset %1").arg(id)); }, direct);
        QObject::connect(c, &Interaction::SigStartAdc, &context, [this] { add("start"); }, direct);
        QObject::connect(c, &Interaction::SigStopAdc, &context, [this] { add("stop"); }, direct);
        QObject::connect(c, &Interaction::SigCloseDev, &context, [this] { add("close"); }, direct);
        QObject::connect(c, &Interaction::SigSetLevel, &context, [this](int l) { add(QString("level %1").arg(l)); }, direct);
        QObject::connect(c, &Interaction::SigSetTarSpeed, &context, [this](int s) { add(QString("speed %1").arg(s)); }, direct);
        QObject::connect(c, &Interaction::SigSetWaveLen, &context,
                         [this](float w) { add(QString("wave %1").arg(double(w), 0, 'f', 2)); }, direct);
        QObject::connect(c, &Interaction::signal_setOffset, &context,
                         [this](double o) { add(QString("offset %1").arg(o, 0, 'f', 2)); }, direct);
        // The menu's own signals use the default connection, which is direct here because the menu
        // and context live in the same thread.
        QObject::connect(&menu, &CtrlMenuWidget::signal_clearAllData, &context, [this] { add("clear"); });
        QObject::connect(&menu, &CtrlMenuWidget::SigWaveLenChanged, &context,
                         [this](float w) { add(QString("wave shown %1").arg(double(w), 0, 'f', 2)); });
        QObject::connect(&menu, &CtrlMenuWidget::signal_connectionStatusChanged, &context,
                         [this](bool on) { add(on ? "connected" : "disconnected"); });
    }
    // take hands back everything recorded so far and empties the list, so each check sees only
    // what happened since the previous take.
    QStringList take() { return std::exchange(events, {}); }

private:
    void add(const QString &event) { events << event; }
    QObject context;
    QStringList events;
};

class CtrlMenuTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The tests use settings.path() as the file the menu reads at construction and writes back
        // on edits.
        ASSERT_TRUE(settings.isValid());
    }
    // The file is replaced before makeMenu, because the menu reads the stored values when it is
    // built.
    void writeFile(const QString &text)
    {
        QFile file(settings.path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
    }
    // Reads one key through DevParamFile with an invalid QVariant as the default, so an absent key
    // gives an invalid value.
    QVariant stored(const QString &key) { return DevParamFile::instance().read(key, QVariant()); }
    // The Recorder is attached only after the menu is constructed, so anything emitted during
    // construction is not recorded.
    void makeMenu()
    {
        menu = std::make_unique<CtrlMenuWidget>();
        recorder = std::make_unique<Recorder>(*menu);
    }
    template <typename T> T *child(const char *name) { return menu->findChild<T *>(name); }
    QPushButton *button(const char *name) { return child<QPushButton>(name); }
    QSpinBox *spin(const char *name) { return child<QSpinBox>(name); }
    QDoubleSpinBox *doubleSpin(const char *name) { return child<QDoubleSpinBox>(name); }

    TemporarySettings settings;
    std::unique_ptr<CtrlMenuWidget> menu;
    // recorder is declared after menu, so it is destroyed first and its connections are gone
    // before the menu and controller are deleted.
    std::unique_ptr<Recorder> recorder;
};

// With no settings file the menu starts at 532 for wavelength, 50 for speed and level 0, and
// currentWaveLength agrees with the spin box.
TEST_F(CtrlMenuTest, MissingFileGivesTheDefaults)
{
    makeMenu();
    EXPECT_DOUBLE_EQ(doubleSpin("doubleSpinBox_waveLength")->value(), 532.0);
    EXPECT_EQ(spin("spinBox_speed")->value(), 50);
    EXPECT_EQ(spin("spinBox_tapPosition")->value(), 0);
    EXPECT_DOUBLE_EQ(menu->currentWaveLength(), 532.0);
}

TEST_F(CtrlMenuTest, StoredValuesAreShownClampedAndTheScanSendsTheWholeWavelength)
{
    writeFile("[DevParam]\nwaveLength=532.75\nspeed=250\ntapPosition=20\n");
    makeMenu();
    EXPECT_DOUBLE_EQ(doubleSpin("doubleSpinBox_waveLength")->value(), 532.75);
    // The stored speed of 250 is clamped to 190 and the level of 20 to 14, the boxes' maxima.
    EXPECT_EQ(spin("spinBox_speed")->value(), 190);
    EXPECT_EQ(spin("spinBox_tapPosition")->value(), 14);

    // A scan that finds a device sends reset, level, wavelength and speed in that order, then
    // announces the connection; the wavelength sent here drops its fraction, so 532.75 goes out as
    // 532.00.
    menu->SlotScanFinished(1, false);
    const int id = menu->controller()->deviceId();
    EXPECT_EQ(recorder->take(), (QStringList{QString("reset %1").arg(id), "level 14", "wave 532.00", "speed 190", "connected"}));

    // The ER panel's wavelength reaches the instrument unchanged and is stored.
    menu->slotUpdataWaveLength(532.75f);
    // Order: the menu shows the new wavelength first, sends it unrounded, then clears the plots.
    EXPECT_EQ(recorder->take(), (QStringList{"wave shown 532.75", "wave 532.75", "clear"}));
    EXPECT_FLOAT_EQ(stored("waveLength").toFloat(), 532.75f);
}

TEST_F(CtrlMenuTest, EditsClearThePlotsAndRewriteAllThreeKeysButTheOffsetDoesNeither)
{
    makeMenu();
    doubleSpin("doubleSpinBox_waveLength")->setValue(1550.6);
    Q_EMIT doubleSpin("doubleSpinBox_waveLength")->editingFinished();
    // 1550.6 is shown and sent as 1550.00, yet the file keeps 1550.6, and the untouched speed and
    // level are written out as well.
    EXPECT_EQ(recorder->take(), (QStringList{"wave shown 1550.00", "wave 1550.00", "clear"}));
    EXPECT_FLOAT_EQ(stored("waveLength").toFloat(), 1550.6f);
    EXPECT_EQ(stored("speed").toInt(), 50);
    EXPECT_EQ(stored("tapPosition").toInt(), 0);

    spin("spinBox_speed")->setValue(120);
    Q_EMIT spin("spinBox_speed")->editingFinished();
    EXPECT_EQ(recorder->take(), (QStringList{"speed 120", "clear"}));
    EXPECT_EQ(stored("speed").toInt(), 120);

    spin("spinBox_tapPosition")->setValue(7);
    Q_EMIT spin("spinBox_tapPosition")->editingFinished();
    EXPECT_EQ(recorder->take(), (QStringList{"level 7", "clear"}));
    EXPECT_EQ(stored("tapPosition").toInt(), 7);

    // Values read back in a fresh menu, as at the next start.
    menu.reset();
    makeMenu();
    EXPECT_DOUBLE_EQ(doubleSpin("doubleSpinBox_waveLength")->value(), 1550.6);
    EXPECT_EQ(spin("spinBox_speed")->value(), 120);
    EXPECT_EQ(spin("spinBox_tapPosition")->value(), 7);

    // Removing the file first shows that an offset edit writes nothing: only the offset is sent,
    // without a clear, and the file stays absent.
    QFile::remove(settings.path());
    doubleSpin("doubleSpinBox_offset")->setValue(12.5);
    Q_EMIT doubleSpin("doubleSpinBox_offset")->editingFinished();
    EXPECT_EQ(recorder->take(), QStringList{"offset 12.50"});
    EXPECT_FALSE(QFile::exists(settings.path()));
}

TEST_F(CtrlMenuTest, AutomaticLevelIsSetSentAndStored)
{
    // The stored level 9 is replaced by 0 in the box, in the command and in the file, followed by
    // a clear.
    writeFile("[DevParam]\ntapPosition=9\n");
    makeMenu();
    menu->slot_changeToAutoLevel();
    EXPECT_EQ(spin("spinBox_tapPosition")->value(), 0);
    EXPECT_EQ(recorder->take(), (QStringList{"level 0", "clear"}));
    EXPECT_EQ(stored("tapPosition").toInt(), 0);
}

TEST_F(CtrlMenuTest, LevelRangeSetsTheLevelBoxMaximum)
{
    makeMenu();
    QSpinBox *level = spin("spinBox_tapPosition");
    // The maximum is max - min + 1 and the minimum stays 0: 16 - 3 + 1 = 14, and 12 - 5 + 1 = 8.
    menu->slotRefreshLevelRange(3, 16);
    EXPECT_EQ(level->minimum(), 0);
    EXPECT_EQ(level->maximum(), 14);
    menu->slotRefreshLevelRange(5, 12);
    EXPECT_EQ(level->maximum(), 8);
}

TEST_F(CtrlMenuTest, StartSendsStartBeforeTheClearAndStopSendsOnlyStop)
{
    makeMenu();
    // Connect first so the start button is enabled, then discard the scan's commands so only the
    // click's are checked.
    menu->SlotScanFinished(1, false);
    recorder->take();
    QTest::mouseClick(button("pbAdcCtrl"), Qt::LeftButton);
    EXPECT_EQ(recorder->take(), (QStringList{"start", "clear"}));
    QTest::mouseClick(button("pbAdcCtrl"), Qt::LeftButton);
    EXPECT_EQ(recorder->take(), QStringList{"stop"});
}

TEST_F(CtrlMenuTest, ScanWhileSamplingShowsStoppedBeforeTheScanIsRequested)
{
    makeMenu();
    menu->SlotScanFinished(1, false);
    QTest::mouseClick(button("pbAdcCtrl"), Qt::LeftButton);
    ASSERT_TRUE(button("pbAdcCtrl")->isChecked());
    bool stoppedAtScan = false;
    // The direct connection inspects the start button at the moment the scan is requested, which
    // proves sampling was shown as stopped before the request rather than after.
    QObject::connect(menu->controller(), &Interaction::SigScanDev, menu.get(), [&] {
        stoppedAtScan = !button("pbAdcCtrl")->isChecked() && button("pbAdcCtrl")->text() == "启动";
    }, Qt::DirectConnection);
    QTest::mouseClick(button("pbScan"), Qt::LeftButton);
    EXPECT_TRUE(stoppedAtScan);
    // One scan at a time: the scan button waits for the result.
    EXPECT_FALSE(button("pbScan")->isEnabled());
    // Any scan result, even one that finds nothing, enables the scan button again.
    menu->SlotScanFinished(0, false);
    EXPECT_TRUE(button("pbScan")->isEnabled());
}

TEST_F(CtrlMenuTest, CloseButtonStopsClosesAndAnnouncesTheDisconnection)
{
    makeMenu();
    menu->SlotScanFinished(1, false);
    recorder->take();
    QTest::mouseClick(button("pushButton_closeDev"), Qt::LeftButton);
    // Closing sends stop before close, then announces the disconnection and clears the plots.
    EXPECT_EQ(recorder->take(), (QStringList{"stop", "close", "disconnected", "clear"}));
}

// One expected snapshot of both buttons and the connection; after names the step and is shown by
// SCOPED_TRACE when a check fails.
struct ButtonState {
    const char *after;
    bool startEnabled, startChecked;
    const char *startText;
    bool pauseEnabled;
    const char *pauseText;
    bool connected;
};

TEST_F(CtrlMenuTest, ButtonStatesFollowScanSamplingCloseAndDisconnection)
{
    makeMenu();
    QPushButton *start = button("pbAdcCtrl");
    QPushButton *pause = button("pbDisplayCtrl");
    auto check = [&](const ButtonState &s) {
        SCOPED_TRACE(s.after);
        EXPECT_EQ(start->isEnabled(), s.startEnabled);
        EXPECT_EQ(start->isChecked(), s.startChecked);
        EXPECT_EQ(start->text(), QString(s.startText));
        EXPECT_EQ(pause->isEnabled(), s.pauseEnabled);
        EXPECT_EQ(pause->text(), QString(s.pauseText));
        EXPECT_EQ(menu->isConnected(), s.connected);
    };
    // Before any scan both buttons are disabled, while the pause button is already checked.
    check({"before any scan", false, false, "启动", false, "暂停", false});
    EXPECT_TRUE(pause->isChecked());

    menu->SlotScanFinished(0, false);
    check({"scan found nothing", false, false, "启动", false, "暂停", false});

    menu->SlotScanFinished(1, false);
    check({"connected", true, false, "启动", true, "暂停", true});

    QTest::mouseClick(start, Qt::LeftButton);
    check({"sampling", true, true, "停止", true, "暂停", true});
    // While sampling, the start button shows stop.png at 21 pixels; after a stop it shows
    // start.png at 22 pixels.
    EXPECT_EQ(start->styleSheet(), "icon: url(:/image/stop.png);icon-size: 21px;");

    // The click unchecks pause and its text becomes 继续; the rescan below puts back the text 暂停 but
    // leaves it unchecked.
    QTest::mouseClick(pause, Qt::LeftButton);
    check({"display paused", true, true, "停止", true, "继续", true});

    // A new scan gives the pause button its running look but leaves its state alone.
    menu->SlotScanFinished(1, false);
    check({"rescanned while paused", true, true, "停止", true, "暂停", true});
    EXPECT_FALSE(pause->isChecked());
    // Clicking again checks the pause button, so the display is running before the close.
    QTest::mouseClick(pause, Qt::LeftButton);

    QTest::mouseClick(button("pushButton_closeDev"), Qt::LeftButton);
    // The close button leaves both buttons enabled and the connection up, but sampling is shown as
    // stopped.
    check({"after the close button", true, false, "启动", true, "暂停", true});
    EXPECT_EQ(start->styleSheet(), "icon: url(:/image/start.png);icon-size: 22px;");

    QTest::mouseClick(start, Qt::LeftButton);
    recorder->take();
    // A disconnection reported by the device disables both buttons and sends only the
    // announcement, with no stop, close or clear.
    menu->SlotDevDisconn();
    check({"after a reported disconnection", false, false, "启动", false, "暂停", false});
    EXPECT_EQ(recorder->take(), QStringList{"disconnected"});
}

// The two menu buttons behave as an exclusive pair: the pressed one is checked and selects its
// page of stkCtrl.
TEST_F(CtrlMenuTest, MenuButtonsSwitchPagesAndHelpIsAnnounced)
{
    makeMenu();
    auto *pages = child<QStackedWidget>("stkCtrl");
    EXPECT_EQ(pages->currentWidget()->objectName(), "pageDevice");
    EXPECT_TRUE(button("pbDeviceMenu")->isChecked());
    EXPECT_FALSE(button("pbToolsMenu")->isChecked());
    QTest::mouseClick(button("pbToolsMenu"), Qt::LeftButton);
    EXPECT_EQ(pages->currentWidget()->objectName(), "pageTool");
    EXPECT_FALSE(button("pbDeviceMenu")->isChecked());
    EXPECT_TRUE(button("pbToolsMenu")->isChecked());
    QTest::mouseClick(button("pbDeviceMenu"), Qt::LeftButton);
    EXPECT_EQ(pages->currentWidget()->objectName(), "pageDevice");
    EXPECT_TRUE(button("pbDeviceMenu")->isChecked());
    EXPECT_FALSE(button("pbToolsMenu")->isChecked());

    // Each spy counts emissions, so each of the three buttons must emit its signal exactly once
    // per click.
    QSignalSpy help(menu.get(), &CtrlMenuWidget::signal_showHelpWindow);
    QSignalSpy er(menu.get(), &CtrlMenuWidget::SigEnterErMode);
    QSignalSpy shot(menu.get(), &CtrlMenuWidget::signal_grapScreenShot);
    QTest::mouseClick(button("pbHelpMenu"), Qt::LeftButton);
    QTest::mouseClick(button("pbErMode"), Qt::LeftButton);
    QTest::mouseClick(button("pbScreenshot"), Qt::LeftButton);
    EXPECT_EQ(help.count(), 1);
    EXPECT_EQ(er.count(), 1);
    EXPECT_EQ(shot.count(), 1);
}

TEST_F(CtrlMenuTest, ControllerMessagesArePassedOn)
{
    makeMenu();
    QSignalSpy message(menu.get(), &CtrlMenuWidget::signal_showMessage);
    QSignalSpy serial(menu.get(), &CtrlMenuWidget::signal_devSerialNumChanged);
    // Emitted on the worker thread, as the controller does; they arrive queued.
    Interaction *controller = menu->controller();
    // A functor passed to invokeMethod runs in the controller's thread, so both signals are
    // emitted on the worker and reach the menu queued.
    QMetaObject::invokeMethod(controller, [controller] {
        Q_EMIT controller->signal_showMessage("wavelength refused");
        Q_EMIT controller->signal_devSerialNumChanged("SN-7");
    });
    // wait runs the event loop until the serial number arrives; the message was emitted first, so
    // it has arrived by then.
    ASSERT_TRUE(serial.wait(5000));
    ASSERT_EQ(message.count(), 1);
    EXPECT_EQ(message.at(0).at(0).toString(), "wavelength refused");
    EXPECT_EQ(serial.at(0).at(0).toString(), "SN-7");
}

TEST_F(CtrlMenuTest, DestructionWaitsForTheWorkerInsideALongCall)
{
    makeMenu();
    QPointer<Interaction> controller = menu->controller();
    QThread *worker = controller->thread();
    QPointer<QThread> workerGuard = worker;
    // Keep the worker busy well past any short wait, as a scan holding the device table does.
    std::atomic<bool> inside{false};
    // The task sleeps 700 ms on the worker thread; the busy-wait below makes sure the menu is
    // destroyed while this call is running.
    QMetaObject::invokeMethod(controller.data(), [&inside] {
        inside = true;
        QThread::msleep(700);
    });
    while (!inside)
        QThread::msleep(1);
    recorder.reset();
    menu.reset(); // must neither abort nor leave the thread running
    // Both QPointers are null once reset returns, so the controller and its thread were deleted
    // during the menu's destruction.
    EXPECT_TRUE(controller.isNull()); // deleted on the worker as it ended (releases the library)
    EXPECT_TRUE(workerGuard.isNull());
}

TEST(FileMenu, OnlyEntryEndsTheApplication)
{
    QPushButton owner;
    FileMenu menu(&owner);
    ASSERT_EQ(menu.actions().size(), 1);
    EXPECT_EQ(menu.quitAction()->text(), "退出");
    // Both timers fire only once exec runs: quit is triggered first, and the 5-second exit with
    // code 1 is a fallback, so a result of 0 shows the quit action ended the loop.
    QTimer::singleShot(0, menu.quitAction(), &QAction::trigger);
    QTimer::singleShot(5000, [] { QCoreApplication::exit(1); });
    EXPECT_EQ(QApplication::exec(), 0);
}

} // namespace
