// The extinction-ratio panel inside the main window: where it sits, the ER mode switches,
// the measurement's messages to a scripted viewer in their order, the fit result coming
// back to the read-outs, live values from the sampling thread, and the wavelength kept
// in step with the control menu without echoes.
#include "ctrlmenuwidget.h"
#include "devparamfile.h"
#include "ermodewidget.h"
#include "interaction.h"
#include "ipcmessages.h"
#include "mainwidget.h"
#include "link/scriptedviewer.h"
#include "stkthread.h"
#include "ui_mainwidget.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>

#include <memory>

namespace {

class ErInMainWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window = std::make_unique<MainWidget>(QCoreApplication::applicationPid());
        viewer = std::make_unique<ScriptedViewer>();
        ASSERT_TRUE(viewerTaken());
    }
    // The server writes only to a peer it has taken, which happens on its own thread
    // some time after the socket connected: leaving ER mode (a no-op for the layout at
    // start) is sent until it arrives, then the line is drained.
    bool viewerTaken()
    {
        QDeadlineTimer deadline(ScriptedViewer::kWaitMs);
        do {
            window->SlotExitErMode();
            quint8 byte = 0xFF;
            if (ipcmsg::readErMode(viewer->next(200), byte) && byte == 0) {
                viewer->drain();
                return true;
            }
        } while (!deadline.hasExpired());
        return false;
    }
    void TearDown() override { window.reset(); }

    Ui::MainWidget *ui() { return window->form(); }
    CtrlMenuWidget *menu() { return ui()->wgCtrlMenu; }
    ErModeWidget *er() { return window->erPanel(); }
    template <typename T> T *erChild(const char *name)
    {
        T *child = er()->findChild<T *>(name);
        EXPECT_TRUE(child) << name;
        return child;
    }
    QString erText(const char *label) { return erChild<QLabel>(label)->text(); }
    QPushButton *measureButton() { return erChild<QPushButton>("pbErMeasure"); }
    void connectInstrument(bool on) { Q_EMIT menu()->signal_connectionStatusChanged(on); }

    // The byte of the next MsgErMode / MsgErMeasure, or -1 when another frame came.
    int nextErMode()
    {
        quint8 byte = 0;
        return ipcmsg::readErMode(viewer->next(), byte) ? byte : -1;
    }
    int nextErMeasure()
    {
        quint8 byte = 0;
        return ipcmsg::readErMeasure(viewer->next(), byte) ? byte : -1;
    }
    bool waitForText(const char *label, const QString &text)
    {
        return QTest::qWaitFor([&] { return erText(label) == text; }, ScriptedViewer::kWaitMs);
    }

    std::unique_ptr<MainWidget> window;
    std::unique_ptr<ScriptedViewer> viewer;
};

TEST(ErPanelPlacement, HiddenLeftOfTheColumnWithTheConfiguredWavelength)
{
    ASSERT_TRUE(DevParamFile::instance().write({{"waveLength", QVariant(1310.5f)}}));
    MainWidget window;
    ErModeWidget *er = window.erPanel();
    ASSERT_TRUE(er);
    Ui::MainWidget *ui = window.form();
    EXPECT_EQ(er->parentWidget(), ui->wgPolar);
    EXPECT_EQ(ui->hLayoutPloar->indexOf(er), 0);
    EXPECT_EQ(ui->hLayoutPloar->indexOf(ui->wgGraphic), 1);
    EXPECT_EQ(ui->hLayoutPloar->indexOf(ui->wgTab), 2);
    EXPECT_TRUE(er->isHidden());
    EXPECT_DOUBLE_EQ(er->findChild<QDoubleSpinBox *>("dsbWaveLength")->value(), 1310.5);
    // No measurement before an instrument is connected.
    EXPECT_FALSE(er->findChild<QPushButton *>("pbErMeasure")->isEnabled());
}

TEST_F(ErInMainWindow, ErButtonAndExitSwitchTheModeAndTellTheViewer)
{
    menu()->findChild<QPushButton *>("pbErMode")->click();
    EXPECT_EQ(nextErMode(), 1);
    EXPECT_FALSE(er()->isHidden());
    EXPECT_TRUE(ui()->wgData->isHidden());
    EXPECT_TRUE(ui()->wgElliCtrl->isHidden());
    EXPECT_TRUE(ui()->wgTab->isHidden());

    erChild<QPushButton>("pbExit")->click();
    EXPECT_EQ(nextErMode(), 0);
    EXPECT_TRUE(er()->isHidden());
    EXPECT_FALSE(ui()->wgData->isHidden());
    EXPECT_FALSE(ui()->wgElliCtrl->isHidden());
    EXPECT_FALSE(ui()->wgTab->isHidden());
}

TEST_F(ErInMainWindow, StartSendsTheFitSettingsThenTheStart)
{
    connectInstrument(true);
    ASSERT_TRUE(measureButton()->isEnabled());
    erChild<QCheckBox>("cbCompensateEllipticity")->click();
    measureButton()->click();

    FitSettings settings;
    ASSERT_TRUE(ipcmsg::readFitSettings(viewer->next(), settings));
    EXPECT_FLOAT_EQ(settings.tolR, 0.002f);
    EXPECT_FLOAT_EQ(settings.tolP, 0.002f);
    EXPECT_EQ(settings.stop, 0);
    EXPECT_EQ(settings.ellipse, 1);
    EXPECT_EQ(settings.dop, 0);
    EXPECT_EQ(nextErMeasure(), int(ipcmsg::kErMeasureStart));
    EXPECT_TRUE(er()->isMeasuring());
}

enum class StopBy { Button, Disconnection, TimeLimit, DisconnectionWhileIdle };

struct StopCase
{
    const char *name;
    StopBy how;
};

class ErStops : public ErInMainWindow, public ::testing::WithParamInterface<StopCase>
{
};

// Every way a measurement ends sends the stop, which makes the viewer fit; a lost
// instrument sends it even when nothing runs.
TEST_P(ErStops, SendTheStop)
{
    connectInstrument(true);
    if (GetParam().how != StopBy::DisconnectionWhileIdle) {
        if (GetParam().how == StopBy::TimeLimit)
            erChild<QSpinBox>("sbMeasureTime")->setValue(1);
        measureButton()->click();
        ASSERT_EQ(viewer->next().type, quint8(IpcMsgType::MsgFitSettings));
        ASSERT_EQ(nextErMeasure(), int(ipcmsg::kErMeasureStart));
    }
    switch (GetParam().how) {
    case StopBy::Button: measureButton()->click(); break;
    case StopBy::Disconnection:
    case StopBy::DisconnectionWhileIdle: connectInstrument(false); break;
    case StopBy::TimeLimit: break;  // the panel's 100 ms ticks end it after a second
    }
    EXPECT_EQ(nextErMeasure(), int(ipcmsg::kErMeasureStop));
    EXPECT_FALSE(er()->isMeasuring());
    EXPECT_FALSE(measureButton()->isChecked());
    EXPECT_TRUE(viewer->noFrameFor(300)) << "one stop only";
}

INSTANTIATE_TEST_SUITE_P(Ways, ErStops,
                         ::testing::Values(StopCase{"Button", StopBy::Button},
                                           StopCase{"Disconnection", StopBy::Disconnection},
                                           StopCase{"TimeLimit", StopBy::TimeLimit},
                                           StopCase{"DisconnectionWhileIdle", StopBy::DisconnectionWhileIdle}),
                         [](const ::testing::TestParamInfo<StopCase> &info) { return std::string(info.param.name); });

// The viewer's answer crosses the server's thread to the panel: a 40 dB circle around
// vertical light, then a failed fit.
TEST_F(ErInMainWindow, FitResultFromTheViewerReachesTheReadouts)
{
    const float radius40Db = 1.1458777f;  // 2·atan(10^-2) in degrees
    viewer->send(ipcmsg::circleFitterResult({1, -0.9998f, 0.f, 0.f, radius40Db, 200, 198}));
    ASSERT_TRUE(waitForText("labExtinctionRatio", "40.00 dB")) << erText("labExtinctionRatio").toStdString();
    EXPECT_EQ(erText("labCenterAzimuth"), "-90.000 °");
    EXPECT_EQ(erText("labCenterEllipticity"), "0.000 °");
    EXPECT_EQ(erText("labRadius"), "1.146 °");
    EXPECT_EQ(erText("labTotalPoints"), "200");
    EXPECT_EQ(erText("labUsedPoints"), "198");
    EXPECT_EQ(erText("labCenterS1"), "-1.00");

    viewer->send(ipcmsg::circleFitterResult({0, -0.9998f, 0.f, 0.f, radius40Db, 2, 0}));
    ASSERT_TRUE(waitForText("labRadius", "NaN °"));
    EXPECT_EQ(erText("labExtinctionRatio"), "0.00 dB");
    EXPECT_EQ(erText("labTotalPoints"), "0");
}

// The sampling thread hands its samples to the panel as well as to the viewer.
TEST_F(ErInMainWindow, LiveValuesOfTheSamplingThreadReachThePanel)
{
    const StokesRecord linear45{1500.f, 0.f, 1.f, 0.f, 36000000};
    menu()->stkThread()->acceptRecords(&linear45, 1, 1000);
    StkData sample;
    ASSERT_TRUE(ipcmsg::readStkData(viewer->next(), sample));
    EXPECT_FLOAT_EQ(sample.xS, 1.f);
    ASSERT_TRUE(waitForText("labAzimuth", "45.000 °")) << erText("labAzimuth").toStdString();
    EXPECT_EQ(erText("labS2"), "1.00");
    EXPECT_EQ(erText("labDOP"), "100.000 %");
}

// Each side takes the other's wavelength without sending it back, so one edit gives one
// setting for the instrument.
TEST_F(ErInMainWindow, WavelengthFollowsBothWaysWithoutEcho)
{
    auto *menuBox = menu()->findChild<QDoubleSpinBox *>("doubleSpinBox_waveLength");
    auto *erBox = erChild<QDoubleSpinBox>("dsbWaveLength");
    QSignalSpy toInstrument(menu()->controller(), &Interaction::SigSetWaveLen);
    QSignalSpy fromPanel(er(), &ErModeWidget::signalWaveLengthChanged);

    // Edited in the control menu: whole nanometres reach the panel, which stays quiet,
    // also when its box loses the focus afterwards.
    menuBox->setValue(1310.7);
    Q_EMIT menuBox->editingFinished();
    EXPECT_DOUBLE_EQ(erBox->value(), 1310.0);
    Q_EMIT erBox->editingFinished();
    EXPECT_EQ(fromPanel.count(), 0);
    ASSERT_EQ(toInstrument.count(), 1);
    EXPECT_FLOAT_EQ(toInstrument.takeFirst().at(0).toFloat(), 1310.f);

    // Edited in the panel: the control menu shows it, sets it and stores it, once.
    erBox->setValue(1550.25);
    Q_EMIT erBox->editingFinished();
    EXPECT_EQ(fromPanel.count(), 1);
    EXPECT_DOUBLE_EQ(menuBox->value(), 1550.25);
    ASSERT_EQ(toInstrument.count(), 1);
    EXPECT_FLOAT_EQ(toInstrument.takeFirst().at(0).toFloat(), 1550.25f);
    EXPECT_FLOAT_EQ(DevParamFile::instance().read("waveLength", QVariant()).toFloat(), 1550.25f);
    EXPECT_DOUBLE_EQ(erBox->value(), 1550.25);
    Q_EMIT erBox->editingFinished();
    EXPECT_EQ(fromPanel.count(), 1);
    EXPECT_EQ(toInstrument.count(), 0);
}

}  // namespace
