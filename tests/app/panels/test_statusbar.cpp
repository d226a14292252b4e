// The status bar: its start state, speeds and level, the connection dot and texts, the
// message time-out and the long-time measurement's progress.

#include "statusbar.h"

#include <QImage>
#include <QLabel>
#include <gtest/gtest.h>

namespace {

// Fixture around one StatusBar; the helpers find labels by object name and tick the message
// time-out by hand.
class StatusBarTest : public ::testing::Test
{
protected:
    QString text(const char *label) const { return bar.findChild<QLabel *>(label)->text(); }
    bool visible(const char *label) const { return bar.findChild<QLabel *>(label)->isVisible(); }

    // The colour in the middle of the connection dot, as drawn.
    QColor dotColour()
    {
        QLabel *dot = bar.findChild<QLabel *>("lbFlag");
        // grab renders the bar, so the colour checked is the one actually painted for the dot.
        const QImage image = bar.grab().toImage();
        return image.pixelColor(dot->geometry().center());
    }

    // Each call to slot_updateMessage counts as one tick of the message time-out.
    void tick(int times)
    {
        for (int i = 0; i < times; ++i)
            bar.slot_updateMessage();
    }

    StatusBar bar;
};

TEST_F(StatusBarTest, StartsWithTheFormsTexts)
{
    // Shown so that isVisible reflects each label's own state and the grab paints the dot.
    bar.show();
    EXPECT_EQ(text("lbOutInfo"), "设备未连接");
    EXPECT_EQ(text("label_curRotationRate"), "0/100");
    EXPECT_EQ(text("lblCurrentLevel"), "--");
    EXPECT_EQ(text("lbDevId"), "--");
    EXPECT_FALSE(visible("labMeasurmentProgress"));
    EXPECT_FALSE(visible("lblRealProgress"));
    EXPECT_EQ(dotColour(), QColor(127, 127, 127));
}

TEST_F(StatusBarTest, ShowsSpeedsAsRealOverTarget)
{
    bar.setRealSpeed(30);
    // 100 is the form's target, used until setTargetSpeed gives one.
    EXPECT_EQ(text("label_curRotationRate"), "30/100") << "the target from the form until one is given";
    bar.setTargetSpeed(50);
    bar.setRealSpeed(48.5f);
    // The real speed is shown without padding or rounding to a fixed number of decimals.
    EXPECT_EQ(text("label_curRotationRate"), "48.5/50");
    bar.setRealSpeed(49.99f);
    EXPECT_EQ(text("label_curRotationRate"), "49.99/50");
    bar.setLevel(8);
    EXPECT_EQ(text("lblCurrentLevel"), "8");
    bar.setDeviceId("SN-7");
    EXPECT_EQ(text("lbDevId"), "SN-7");
}

TEST_F(StatusBarTest, ConnectionStateSetsDotMessageAndSpeed)
{
    bar.show();
    bar.slot_devStatusChanged(false);  // a scan that found nothing, before any speed
    EXPECT_EQ(text("label_curRotationRate"), "0/100");

    bar.slot_devStatusChanged(true);
    EXPECT_EQ(text("lbOutInfo"), "设备连接成功。");
    EXPECT_EQ(dotColour(), QColor(50, 177, 108));

    bar.setTargetSpeed(50);
    bar.setRealSpeed(48);
    bar.setLevel(8);
    bar.setDeviceId("SN-7");
    // Disconnecting resets the real speed to 0 but keeps the target, hence "0/50".
    bar.slot_devStatusChanged(false);
    EXPECT_EQ(text("lbOutInfo"), "设备连接已断开。");
    EXPECT_EQ(text("label_curRotationRate"), "0/50");
    EXPECT_EQ(text("lblCurrentLevel"), "8") << "level and id keep their last texts";
    EXPECT_EQ(text("lbDevId"), "SN-7");
    EXPECT_EQ(dotColour(), QColor(127, 127, 127));
}

TEST_F(StatusBarTest, AMessageStaysFor101TicksAfterItWasLastSet)
{
    bar.slot_showMessage("first");
    tick(50);
    bar.slot_showMessage("second");  // replaces the first at once, restarts the period
    // kMessageTicks is 100; the count restarted when "second" was set, so the earlier 50 ticks do
    // not count.
    tick(StatusBar::kMessageTicks);
    EXPECT_EQ(text("lbOutInfo"), "second") << "100 ticks";
    tick(1);
    EXPECT_EQ(text("lbOutInfo"), "") << "101st tick";

    bar.slot_devStatusChanged(true);  // the connection messages time out the same way
    // The connection message is cleared after the same 101 ticks.
    tick(StatusBar::kMessageTicks + 1);
    EXPECT_EQ(text("lbOutInfo"), "");
}

TEST_F(StatusBarTest, ProgressShowsOnlyWhenAsked)
{
    bar.show();
    // The percentage text is updated even while the label is hidden.
    bar.slot_updateMeasureProgress(100);
    EXPECT_EQ(text("lblRealProgress"), "100%");
    EXPECT_FALSE(visible("lblRealProgress"));
    // One call shows or hides both progress labels together.
    bar.slot_showStatBarTips(true);
    EXPECT_TRUE(visible("labMeasurmentProgress"));
    EXPECT_TRUE(visible("lblRealProgress"));
    bar.slot_showStatBarTips(false);
    EXPECT_FALSE(visible("lblRealProgress"));
}

}  // namespace
