/*
 * Exercises the library log in two ways: setupLog and closeLog as a bare file sink, and openLog
 * and releaseDev as the C interface's session around it. Each line is "[time][level] ", then an
 * optional "<tag>" and "<id>", then the message, ended by CR LF. Nothing reaches the disk until
 * the log closes. openLog moves an earlier polarimeter.log to polarimeter.1.log, ignores a second
 * open while one is active, and leaves the log closed when the directory cannot be made. The log
 * is process-wide state, so each test closes it on teardown.
 */
#include "librarylog.h"
#include "zentrovar.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zv;

namespace {

class LibraryLog : public ::testing::Test
{
protected:
    // Closing here means a test that fails midway does not leave the shared log open for the next
    // test.
    void TearDown() override { closeLog(); }

    QString dir() const { return temp.path(); }
    // Every test expects the file name polarimeter.log inside the directory given to setup or
    // open.
    QString logPath() const { return temp.path() + "/polarimeter.log"; }

    static QByteArray read(const QString &path)
    {
        QFile file(path);
        // A file that cannot be opened reads as empty, so a missing log shows up as a failed
        // contains check.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The log never flushes: its lines are complete on disk once it is closed.
    QList<QByteArray> closeAndReadLines()
    {
        closeLog();
        // Lines end in CR LF, so splitting on LF keeps each line's CR. It also leaves one empty
        // piece after the last line, which is removed.
        QList<QByteArray> lines = read(logPath()).split('\n');
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }

    QTemporaryDir temp;
};

// The message part of a line: what follows "[time][level] ".
QByteArray messageOf(const QByteArray &line)
{
    // The time stamp's closing bracket is followed by '[', not a space, so the first "] " is the
    // one after the level. A trailing CR is then chopped off.
    const int at = line.indexOf("] ");
    return line.mid(at + 2).chopped(line.endsWith('\r') ? 1 : 0);
}

}  // namespace

TEST_F(LibraryLog, LinesCarryTimeLevelAndCrLf)
{
    ASSERT_TRUE(setupLog(dir().toUtf8().constData()));
    logInfo("first");
    logWarn(QStringLiteral("second"));
    const auto lines = closeAndReadLines();
    ASSERT_EQ(lines.size(), 2);
    // The patterns require a time stamp with milliseconds, the level word info or warning, and a
    // CR right before the end of the line.
    const QRegularExpression info(R"(^\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}\]\[info\] first\r$)");
    const QRegularExpression warn(R"(^\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}\]\[warning\] second\r$)");
    EXPECT_TRUE(info.match(QString::fromUtf8(lines[0])).hasMatch()) << lines[0].constData();
    EXPECT_TRUE(warn.match(QString::fromUtf8(lines[1])).hasMatch()) << lines[1].constData();
}

TEST_F(LibraryLog, PrefixesAndLiteralText)
{
    ASSERT_TRUE(setupLog(dir().toUtf8().constData()));
    // In these cases a tag appears in angle brackets, but an id appears only when positive: 0 and
    // -5 show none. The message is written literally, braces and percent signs included, and
    // non-ASCII text goes out as UTF-8.
    struct Case {
        const char *tag;
        int id;
        QString message;
        QByteArray expected;
    } cases[] = {
        {"Crc", 0, "analayzeError ... -3", "<Crc>analayzeError ... -3"},
        {nullptr, 7, "seven", "<7>seven"},
        {"SplitData", 1234, "recv data, remove head, num: 2", "<SplitData><1234>recv data, remove head, num: 2"},
        {nullptr, 0, "plain", "plain"},
        {"AdjLevel", -5, "negative id", "<AdjLevel>negative id"},
        {nullptr, 1, "braces {} {0} {:>8} and percent %1 %s 100%", "<1>braces {} {0} {:>8} and percent %1 %s 100%"},
        {"WaveLen", 42, QStringLiteral("设置波长失败, 未完成初始化或长度为0"),
         QStringLiteral("<WaveLen><42>设置波长失败, 未完成初始化或长度为0").toUtf8()},
    };
    for (const auto &c : cases)
        logInfo(c.message, c.id, c.tag);
    // The const char* overload takes the same id and tag, and its text is also written without
    // formatting.
    logWarn("c-string {}", 3, "RecvData");

    const auto lines = closeAndReadLines();
    ASSERT_EQ(lines.size(), int(std::size(cases)) + 1);
    for (int i = 0; i < int(std::size(cases)); ++i)
        EXPECT_EQ(messageOf(lines[i]), cases[i].expected);
    EXPECT_EQ(messageOf(lines.last()), "<RecvData><3>c-string {}");
}

TEST_F(LibraryLog, SilentBeforeSetupAndAfterClose)
{
    // A line logged before setup is dropped, not held back for a later open.
    logWarn("before setup", 1, "X");
    EXPECT_FALSE(isLogOpen());
    ASSERT_TRUE(setupLog(dir().toUtf8().constData()));
    logInfo("while open");
    closeLog();
    logWarn("after close", 1, "X");
    logInfo(QStringLiteral("after close"));
    const QByteArray content = read(logPath());
    EXPECT_TRUE(content.contains("while open"));
    EXPECT_FALSE(content.contains("before setup"));
    EXPECT_FALSE(content.contains("after close"));
}

TEST_F(LibraryLog, NothingReachesTheDiskBeforeClose)
{
    ASSERT_TRUE(setupLog(dir().toUtf8().constData()));
    logInfo("buffered");
    // The file exists once set up but stays at 0 bytes until closeLog writes the buffer.
    EXPECT_EQ(QFileInfo(logPath()).size(), 0);
    closeLog();
    EXPECT_TRUE(read(logPath()).contains("buffered"));
}

TEST_F(LibraryLog, MissingDirectoryIsCreated)
{
    const QString nested = dir() + "/a/b/log";
    // Each missing level of a/b/log is created.
    ASSERT_TRUE(setupLog(nested.toUtf8().constData()));
    logInfo("here");
    closeLog();
    EXPECT_TRUE(read(nested + "/polarimeter.log").contains("here"));
}

TEST_F(LibraryLog, OpenLogRotatesAnEarlierFileAndWritesItsLines)
{
    {
        QFile old(logPath());
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("earlier run\r\n");
    }
    ASSERT_EQ(openLog(dir().toUtf8().constData()), 0);
    // releaseDev writes the exit line and closes the log, so the file can be read in full
    // afterwards.
    ASSERT_EQ(releaseDev(), 0);
    EXPECT_FALSE(isLogOpen());

    // The earlier content moves unchanged to polarimeter.1.log, and the new file holds only this
    // session's lines.
    EXPECT_EQ(read(dir() + "/polarimeter.1.log"), "earlier run\r\n");
    const QByteArray current = read(logPath());
    EXPECT_TRUE(current.contains("[info] start polarimeter log system\r\n"));
    EXPECT_TRUE(current.contains("[info] exit polarimeter dll\r\n"));
    EXPECT_FALSE(current.contains("earlier run"));
}

TEST_F(LibraryLog, SecondOpenWhileOpenIsIgnored)
{
    QTemporaryDir other;
    ASSERT_EQ(openLog(dir().toUtf8().constData()), 0);
    // The second call still returns 0 but changes nothing: lines keep going to the first
    // directory, and no file is made in the other.
    EXPECT_EQ(openLog(other.path().toUtf8().constData()), 0);
    logInfo("still the first file");
    closeLog();
    EXPECT_TRUE(read(logPath()).contains("still the first file"));
    EXPECT_FALSE(QFile::exists(other.path() + "/polarimeter.log"));
}

TEST_F(LibraryLog, UncreatableDirectoryFailsAndLeavesTheLogClosed)
{
    // An ordinary file named not-a-dir stands where a directory is needed, so creating
    // not-a-dir/log fails.
    QFile blocker(dir() + "/not-a-dir");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_EQ(openLog((dir() + "/not-a-dir/log").toUtf8().constData()), -1);
    EXPECT_FALSE(isLogOpen());
    // While the log is closed, the warning goes nowhere and raises no error.
    logWarn("goes nowhere", 1, "X");

    // The failed attempt leaves nothing behind that blocks a later open.
    ASSERT_EQ(openLog(dir().toUtf8().constData()), 0);
    logInfo("recovered");
    closeLog();
    EXPECT_TRUE(read(logPath()).contains("recovered"));
}

TEST_F(LibraryLog, ReopensAfterRelease)
{
    ASSERT_EQ(openLog(dir().toUtf8().constData()), 0);
    ASSERT_EQ(releaseDev(), 0);
    ASSERT_EQ(openLog(dir().toUtf8().constData()), 0);
    logInfo("second session");
    ASSERT_EQ(releaseDev(), 0);
    EXPECT_TRUE(read(logPath()).contains("second session"));
    // The second openLog moved the first session's file aside, which is why that session's start
    // line is found in polarimeter.1.log.
    EXPECT_TRUE(read(dir() + "/polarimeter.1.log").contains("start polarimeter log system"));
}
