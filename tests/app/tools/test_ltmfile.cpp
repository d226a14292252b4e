// The long-time measurement's arithmetic and its CSV file, byte for byte.
#include "filesizelimit.h"
#include "ltmfile.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <climits>

namespace {

// The expected intervalMs result for a value in a unit; nullopt marks an interval it refuses.
struct IntervalCase {
    double value;
    int unit;
    std::optional<int> ms;
};

TEST(LtmArithmetic, IntervalIsTruncatedAndHeldToTheTimerRange)
{
    // 24.8 days is 2,142,720,000 ms, inside the 2,147,483,647 limit, while 24.9 days is
    // 2,151,360,000 ms and falls outside. A zero interval is refused as well.
    const IntervalCase cases[] = {
        {0.1, ltm::Seconds, 100},
        {32.3, ltm::Seconds, 32299},  // the product lies just below 32300
        {100.0, ltm::Seconds, 100000},
        {1.5, ltm::Minutes, 90000},
        {1.0, ltm::Hours, 3600000},
        {1.0, ltm::Days, 86400000},
        {24.8, ltm::Days, 2142720000},
        {24.9, ltm::Days, std::nullopt},  // past 2^31 - 1 ms
        {100.0, ltm::Days, std::nullopt},
        {0.0, ltm::Seconds, std::nullopt},
    };
    for (const IntervalCase &c : cases)
        EXPECT_EQ(ltm::intervalMs(c.value, c.unit), c.ms) << c.value << " unit " << c.unit;
}

TEST(LtmArithmetic, DurationCountsFullDaysIn64Bits)
{
    EXPECT_EQ(ltm::durationMs(200, ltm::Seconds), 200000);
    EXPECT_EQ(ltm::durationMs(3, ltm::Minutes), 180000);
    EXPECT_EQ(ltm::durationMs(2, ltm::Hours), 7200000);
    EXPECT_EQ(ltm::durationMs(1, ltm::Days), 86400000);
    EXPECT_EQ(ltm::durationMs(7, ltm::Days), 604800000);
    // INT_MAX days is about 1.86 × 10^17 ms, far past 32 bits, so the expected value is computed
    // in qint64 as well.
    EXPECT_EQ(ltm::durationMs(INT_MAX, ltm::Days), qint64(INT_MAX) * 86400000);
}

TEST(LtmArithmetic, ProgressIsTruncatedPercent)
{
    // The percentage is cut down to a whole number: 1999 of 200000 is 0.9995 % and gives 0, and
    // 199999 is 99.9995 % and gives 99. Only the full duration reaches 100.
    EXPECT_EQ(ltm::progressPercent(0, 200000), 0);
    EXPECT_EQ(ltm::progressPercent(1999, 200000), 0);
    EXPECT_EQ(ltm::progressPercent(199999, 200000), 99);
    EXPECT_EQ(ltm::progressPercent(200000, 200000), 100);
    EXPECT_EQ(ltm::progressPercent(qint64(3) * 86400000, qint64(6) * 86400000), 50);
}

// The arguments follow the file's column order (Azimuth, DOP, Ellipticity, Power from s0, S1, S2,
// S3), so a record of 1 to 7 shows each column landing in its own place.
PolarResult record(float azimuth, float dop, float ellipticity, float s0, float s1, float s2, float s3)
{
    PolarResult r{};
    r.azimuth = azimuth;
    r.dop = dop;
    r.ellipticity = ellipticity;
    r.s0 = s0;
    r.s1 = s1;
    r.s2 = s2;
    r.s3 = s3;
    r.ellipticityTan = 0.5f;  // not written
    r.s3Ratio = 12.f;         // not written
    r.time = 4711.5;          // not written
    return r;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened reads as "<missing>", so it fails a comparison instead of
    // passing as empty content.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// One flag per column, with all seven chosen.
constexpr polarcolumns::Selection kAll{true, true, true, true, true, true, true};

ltm::Append appendRow(const QString &path, const polarcolumns::Selection &chosen, const PolarResult &r,
                      const QDate &today)
{
    // Appends a single run holding one record; appendRows takes record–count pairs.
    return ltm::appendRows(path, chosen, {{r, 1}}, today);
}

TEST(LtmFile, NewFileGetsHeaderThenRowsInGFormat)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Sample.csv");
    ASSERT_EQ(appendRow(path, kAll, record(-45.123456f, 99.5f, 0.f, 1234567.f, 1e-5f, -0.25f, 1.f), QDate(2024, 3, 7)),
              ltm::Append::Written);
    ASSERT_EQ(
        appendRow(path, kAll, record(12.f, 100.f, -3.5f, 0.5f, 100000.f, 0.000123456789f, -1.f), QDate(2024, 3, 8)),
        ltm::Append::Written);
    // Only the first append writes the header, dated with its own day; the second append's later
    // date appears nowhere. Values print with six significant digits, as %g does: -45.123456
    // becomes -45.1235 and 1234567 becomes 1.23457e+06, each followed by a comma.
    EXPECT_EQ(readAll(path), QByteArray("Data File\n"
                                        "+++++++++++++++++++++++++++++++++++++++\n"
                                        "\xE6\x97\xA5\xE6\x9C\x9F:,2024/03/07\n"
                                        "++++++++++++++++++begin++++++++++++++++\n"
                                        "Azimuth,DOP,Ellipticity,Power,S1,S2,S3,\n"
                                        "-45.1235,99.5,0,1.23457e+06,1e-05,-0.25,1,\n"
                                        "12,100,-3.5,0.5,100000,0.000123457,-1,\n"));
}

TEST(LtmFile, ChosenColumnsOnlyAndEmptyLinesWhenNoneChosen)
{
    QTemporaryDir dir;
    const PolarResult r = record(1.f, 2.f, 3.f, 4.f, 5.f, 6.f, 7.f);
    const QString some = dir.filePath("some.csv");
    // Flags 2, 4 and 7 pick DOP, Power and S3, whose values in this record are 2, 4 and 7.
    ASSERT_EQ(appendRow(some, {false, true, false, true, false, false, true}, r, QDate(2025, 12, 31)),
              ltm::Append::Written);
    EXPECT_TRUE(readAll(some).endsWith("begin++++++++++++++++\nDOP,Power,S3,\n2,4,7,\n"));

    const QString none = dir.filePath("none.csv");
    ASSERT_EQ(appendRow(none, {}, r, QDate(2025, 12, 31)), ltm::Append::Written);
    ASSERT_EQ(appendRow(none, {}, r, QDate(2025, 12, 31)), ltm::Append::Written);
    // With no column chosen, the header and each row are empty lines. After the begin line's own
    // newline come one newline for the header and one for each of the two appends.
    EXPECT_TRUE(readAll(none).endsWith("begin++++++++++++++++\n\n\n\n"));
}

TEST(LtmFile, ExistingContentGetsNoSecondHeader)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("kept.csv");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("earlier\n");
    }
    ASSERT_EQ(appendRow(path, kAll, record(1.f, 2.f, 3.f, 4.f, 5.f, 6.f, 7.f), QDate(2024, 1, 1)),
              ltm::Append::Written);
    // A file that already has content gets no header, so the row goes straight onto its end.
    EXPECT_EQ(readAll(path), QByteArray("earlier\n1,2,3,4,5,6,7,\n"));
}

TEST(LtmFile, MissingFolderIsNotCreatedAndReportsFailure)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("gone/Sample.csv");
    EXPECT_EQ(appendRow(path, kAll, record(1.f, 2.f, 3.f, 4.f, 5.f, 6.f, 7.f), QDate(2024, 1, 1)),
              ltm::Append::NotOpened);
    // The missing folder is not created along the way.
    EXPECT_FALSE(QFile::exists(dir.filePath("gone")));
    // A directory in the file's place cannot be appended to either.
    EXPECT_EQ(appendRow(dir.path(), kAll, record(1.f, 2.f, 3.f, 4.f, 5.f, 6.f, 7.f), QDate(2024, 1, 1)),
              ltm::Append::NotOpened);
}

TEST(LtmFile, RunsRepeatTheirRecordInOrder)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("runs.csv");
    const polarcolumns::Selection dopOnly{false, true, false, false, false, false, false};
    ASSERT_EQ(ltm::appendRows(path, dopOnly, {{record(0, 1, 0, 0, 0, 0, 0), 3}, {record(0, 2, 0, 0, 0, 0, 0), 1}},
                              QDate(2024, 1, 1)),
              ltm::Append::Written);
    // A count of 3 writes its record three times before the next run's record appears.
    EXPECT_TRUE(readAll(path).endsWith("begin++++++++++++++++\nDOP,\n1,\n1,\n1,\n2,\n"));
}

// The disk fills up in the middle of an append: what it managed to write is taken
// back, so the file ends with its last complete row and the next row cannot run into
// a torn one.
TEST(LtmFile, WriteThatFailsPartWayLeavesTheLastCompleteRow)
{
    const PolarResult r = record(1.f, 2.f, 3.f, 4.f, 5.f, 6.f, 7.f);
    struct Case {
        const char *what;
        QByteArray before;
        qint64 room;  // bytes the disk still takes
    };
    const Case cases[] = {
        {"new file, header cut", "", 20},
        {"row cut", "earlier,\n", 4},
        {"no room at all", "earlier,\n", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString path = dir.filePath("full.csv");
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            // The earlier content is written before the limit is set, so it is never cut.
            file.write(c.before);
        }
        // Declared outside the block so the result outlives the limit, which is lifted when full
        // goes out of scope.
        ltm::Append result;
        {
            // The cap is the existing size plus room, so the append can add only room bytes. With
            // "earlier,\n" (9 bytes) and room 4, the cap is 13, and the 15-byte row
            // "1,2,3,4,5,6,7,\n" does not fit. In the new-file case, 20 bytes end inside the
            // header.
            FileSizeLimit full(rlim_t(c.before.size() + c.room));
            ASSERT_TRUE(full.isActive());
            result = ltm::appendRows(path, kAll, {{r, 2}}, QDate(2024, 1, 1));
        }
        EXPECT_EQ(result, ltm::Append::WriteFailed);
        // The file holds exactly its earlier bytes again, which is nothing at all for the new
        // file.
        EXPECT_EQ(readAll(path), c.before);
        // The limit ended with the block, so this append has room once more.
        ASSERT_EQ(appendRow(path, kAll, r, QDate(2024, 1, 1)), ltm::Append::Written) << "room again";
        EXPECT_TRUE(readAll(path).endsWith("\n1,2,3,4,5,6,7,\n"));
        // Between complete rows a newline always comes before 1,2,3, so a comma directly before it
        // would mean a row was joined onto leftover bytes.
        EXPECT_FALSE(readAll(path).contains(",1,2,3")) << "no row glued to a torn one";
    }
}

}  // namespace
