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

// Fixture giving each test its own settings file through TemporarySettings; the helpers read and
// write the coefficient key with a separate QSettings in INI format, so the checks see what
// reached the file rather than what the panel holds.
class ReadOutPanel : public ::testing::Test
{
protected:
    // Every later check on the stored coefficient depends on this file, so a test stops here if it
    // is not usable.
    void SetUp() override { ASSERT_TRUE(settings.isValid()); }

    void storeCoefficient(const QVariant &value)
    {
        // The temporary QSettings is destroyed at the end of the statement, which writes the value
        // to the file before any panel is built to read it.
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

// The first power a panel formats picks its unit by the plain thresholds.
TEST_F(ReadOutPanel, FormatsPowerByTheFirstMatchingThreshold)
{
    struct Case {
        double nW;
        const char *text;
        const char *unit;
    };
    // Worked thresholds: 1000 nW exactly already gives uW, so the comparison includes the
    // threshold; 999999 nW stays in uW because it is below 1e6, yet 999.999 rounds to two decimals
    // as "1000.00 uW"; -42 and 0 stay in nW.
    const Case cases[] = {
        {1500, "1.50 uW", "uW"},     {999, "999.00 nW", "nW"},   {2.5e9, "2.50 W", "W"},
        {1e6, "1.00 mW", "mW"},      {1000, "1.00 uW", "uW"},    {-42, "-42.00 nW", "nW"},
        {0, "0.00 nW", "nW"},        {999999, "1000.00 uW", "uW"},
    };
    for (const Case &c : cases) {
        // A new panel for each case, because formatPower remembers the unit it last chose and that
        // unit would change how the next value is formatted.
        PolariDataWidget panel;
        EXPECT_EQ(panel.formatPower(c.nW), c.text) << c.nW;
        EXPECT_EQ(panel.powerUnit(), c.unit) << c.nW;
        EXPECT_EQ(panel.powerText(), c.text) << c.nW;
    }
}

// Light around each threshold, as fractions of it: noise of a few per mille keeps the
// unit shown, a rise to the threshold changes it up at once, and only a fall below 95 %
// of it changes it back down.
TEST_F(ReadOutPanel, PowerUnitHoldsAroundEachThreshold)
{
    struct Threshold {
        double nW;
        const char *below;
        const char *above;
    };
    const Threshold thresholds[] = {{1e3, "nW", "uW"}, {1e6, "uW", "mW"}, {1e9, "mW", "W"}};
    struct Step {
        double fraction;
        bool above;  // the unit expected: the threshold's own, or the one below it
    };
    // Traced for one threshold: 0.997 and 0.999 stay below, 1.000 switches up, every fraction down
    // to 0.951 keeps the upper unit, 0.949 drops below 95 % and switches down, 0.960 stays down
    // because rising needs the full threshold, 1.001 switches up again, 0.500 drops and 1.500
    // rises.
    const Step steps[] = {
        {0.997, false}, {0.999, false}, {1.000, true},  {0.998, true},  {1.003, true},
        {0.996, true},  {1.002, true},  {0.951, true},  {0.949, false}, {0.997, false},
        {0.960, false}, {1.001, true},  {0.996, true},  {0.500, false}, {1.500, true},
    };
    for (const Threshold &threshold : thresholds) {
        // Each threshold starts from a new panel so no unit is held over from the previous
        // sequence.
        PolariDataWidget panel;
        for (const Step &step : steps) {
            const double nW = threshold.nW * step.fraction;
            const QString unit = step.above ? threshold.above : threshold.below;
            const QString text = panel.formatPower(nW);
            EXPECT_EQ(panel.powerUnit(), unit) << threshold.nW << " x " << step.fraction;
            EXPECT_TRUE(text.endsWith(" " + unit)) << qPrintable(text);
        }
    }
    PolariDataWidget panel;
    panel.formatPower(1000);
    // With uW held, 996 nW is divided by 1000 to 0.996 and rounds to 1.00.
    EXPECT_EQ(panel.formatPower(996), "1.00 uW") << "held: the value in the unit shown";
    EXPECT_EQ(panel.formatPower(951), "0.95 uW");
    EXPECT_EQ(panel.formatPower(-5), "-5.00 nW") << "a negative power is shown in nW";
    panel.formatPower(2e9);
    // From W, 0.97e6 nW is below 95 % of 1e9 so W is left, but it is not below 95 % of 1e6, so mW
    // is held and it reads 0.97 mW instead of 970.00 uW.
    EXPECT_EQ(panel.formatPower(0.97e6), "0.97 mW") << "a fall over several units lands as if gradual";
}

TEST_F(ReadOutPanel, ShowsTheStoredResultOnlyWhenTheGuiUpdates)
{
    PolariDataWidget panel;
    // Value-initialised, so every field not set below is zero.
    PolarResult rec{};
    rec.s0 = 1500;
    rec.s1 = 0.5f;
    rec.s2 = -0.25f;
    rec.s3 = 0.8125f;
    rec.azimuth = -13.2f;
    rec.ellipticity = 27.123f;
    rec.dop = 95.126f;
    panel.setData(rec);
    // setData only stores the record; the labels keep their placeholder until UpdateData runs.
    EXPECT_EQ(text(panel, "lbDop"), "--.--") << "stored, not yet shown";

    // The coefficient is set before UpdateData, which applies it: 1500 nW × 2 = 3000 nW, shown as
    // 3.00 uW.
    coefficientBox(panel)->setValue(2);
    panel.UpdateData();
    EXPECT_EQ(text(panel, "lbDop"), "95.13%");
    EXPECT_EQ(text(panel, "lb_azimuth"), "-13.20°");
    EXPECT_EQ(text(panel, "lb_Ellipticity"), "27.12°");
    EXPECT_EQ(text(panel, "lb_S1"), "0.50");
    EXPECT_EQ(text(panel, "lb_S2"), "-0.25");
    // 0.8125 is shown rounded to two decimals.
    EXPECT_EQ(text(panel, "lb_S3"), "0.81");
    EXPECT_EQ(text(panel, "lb_Power"), "3.00 uW") << "the coefficient doubles the power";
    EXPECT_EQ(panel.powerUnit(), "uW");
    EXPECT_DOUBLE_EQ(panel.powerCoefficient(), 2.0);
}

TEST_F(ReadOutPanel, KeepsTheCoefficientInTheSettingsFile)
{
    {
        PolariDataWidget panel;
        // With no value in the file the coefficient starts at 1.0.
        EXPECT_DOUBLE_EQ(panel.powerCoefficient(), 1.0) << "no file: 1.0";
        coefficientBox(panel)->setValue(2.5);
        // QDoubleSpinBox::setValue does not emit editingFinished, so the signal is emitted by hand
        // to reach the panel's save on edit.
        Q_EMIT coefficientBox(panel)->editingFinished();
        EXPECT_FLOAT_EQ(storedCoefficient().toFloat(), 2.5f) << "written at once";
        // Changed without editingFinished, so only the save made when the panel is destroyed at
        // the end of this scope can store it.
        coefficientBox(panel)->setValue(3.25);
    }
    EXPECT_FLOAT_EQ(storedCoefficient().toFloat(), 3.25f) << "and again at exit";

    // Zero lies below the spin box's minimum of 0.01.
    storeCoefficient(0);
    {
        PolariDataWidget panel;
        EXPECT_DOUBLE_EQ(panel.powerCoefficient(), 0.01) << "clamped to the box's range";
        EXPECT_FLOAT_EQ(storedCoefficient().toFloat(), 0.0f) << "reading does not save";
    }
    // Destroying the panel writes the clamped value back over the 0.
    EXPECT_FLOAT_EQ(storedCoefficient().toFloat(), 0.01f);

    // A string in the file is read as a number and rounded to the box's two decimals: 1.236
    // becomes 1.24.
    storeCoefficient("1.236");  // written by hand
    PolariDataWidget panel;
    EXPECT_DOUBLE_EQ(panel.powerCoefficient(), 1.24);
}

}  // namespace
