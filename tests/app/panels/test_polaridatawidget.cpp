// The read-out panel: power formatting, the two-stage update, and the power coefficient
// kept in the settings file.

#include "polaridatawidget.h"

#include "temporarysettings.h"

#include <QDoubleSpinBox>
#include <QLabel>
#include <QSettings>
#include <gtest/gtest.h>

#include <memory>

namespace {

class ReadOutPanel : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(settings.isValid()); }

    void storeCoefficient(const QVariant &value)
    {
        QSettings(settings.path(), QSettings::IniFormat).setValue("DevParam/powerCoeff", value);
    }

    QVariant storedCoefficient() const
    {
        return QSettings(settings.path(), QSettings::IniFormat).value("DevParam/powerCoeff");
    }

    static QString text(const PolariDataWidget &panel, const char *label)
    {
        return panel.findChild<QLabel *>(label)->text();
    }

    static QDoubleSpinBox *coefficientBox(const PolariDataWidget &panel)
    {
        return panel.findChild<QDoubleSpinBox *>("dsbPowerCoeff");
    }

    TemporarySettings settings;
};

TEST_F(ReadOutPanel, FormatsPowerByTheFirstMatchingThreshold)
{
    struct Case {
        double nW;
        const char *text;
        const char *unit;
    };
    const Case cases[] = {
        {1500, "1.50 uW", "uW"},     {999, "999.00 nW", "nW"},   {2.5e9, "2.50 W", "W"},
        {1e6, "1.00 mW", "mW"},      {1000, "1.00 uW", "uW"},    {-42, "-42.00 nW", "nW"},
        {0, "0.00 nW", "nW"},        {999999, "1000.00 uW", "uW"},
    };
    PolariDataWidget panel;
    for (const Case &c : cases) {
        EXPECT_EQ(panel.formatPower(c.nW), c.text) << c.nW;
        EXPECT_EQ(panel.powerUnit(), c.unit) << c.nW;
        EXPECT_EQ(panel.powerText(), c.text) << c.nW;
    }
}

TEST_F(ReadOutPanel, ShowsTheStoredResultOnlyWhenTheGuiUpdates)
{
    PolariDataWidget panel;
    PolarResult rec{};
    rec.s0 = 1500;
    rec.s1 = 0.5f;
    rec.s2 = -0.25f;
    rec.s3 = 0.8125f;
    rec.azimuth = -13.2f;
    rec.ellipticity = 27.123f;
    rec.dop = 95.126f;
    panel.setData(rec);
    EXPECT_EQ(text(panel, "lbDop"), "--.--") << "stored, not yet shown";

    coefficientBox(panel)->setValue(2);
    panel.UpdateData();
    EXPECT_EQ(text(panel, "lbDop"), "95.13%");
    EXPECT_EQ(text(panel, "lb_azimuth"), "-13.20°");
    EXPECT_EQ(text(panel, "lb_Ellipticity"), "27.12°");
    EXPECT_EQ(text(panel, "lb_S1"), "0.50");
    EXPECT_EQ(text(panel, "lb_S2"), "-0.25");
    EXPECT_EQ(text(panel, "lb_S3"), "0.81");
    EXPECT_EQ(text(panel, "lb_Power"), "3.00 uW") << "the coefficient doubles the power";
    EXPECT_EQ(panel.powerUnit(), "uW");
    EXPECT_DOUBLE_EQ(panel.powerCoefficient(), 2.0);
}

TEST_F(ReadOutPanel, KeepsTheCoefficientInTheSettingsFile)
{
    {
        PolariDataWidget panel;
        EXPECT_DOUBLE_EQ(panel.powerCoefficient(), 1.0) << "no file: 1.0";
        coefficientBox(panel)->setValue(2.5);
        Q_EMIT coefficientBox(panel)->editingFinished();
        EXPECT_FLOAT_EQ(storedCoefficient().toFloat(), 2.5f) << "written at once";
        coefficientBox(panel)->setValue(3.25);
    }
    EXPECT_FLOAT_EQ(storedCoefficient().toFloat(), 3.25f) << "and again at exit";

    storeCoefficient(0);
    {
        PolariDataWidget panel;
        EXPECT_DOUBLE_EQ(panel.powerCoefficient(), 0.01) << "clamped to the box's range";
        EXPECT_FLOAT_EQ(storedCoefficient().toFloat(), 0.0f) << "reading does not save";
    }
    EXPECT_FLOAT_EQ(storedCoefficient().toFloat(), 0.01f);

    storeCoefficient("1.236");  // written by hand
    PolariDataWidget panel;
    EXPECT_DOUBLE_EQ(panel.powerCoefficient(), 1.24);
}

}  // namespace
