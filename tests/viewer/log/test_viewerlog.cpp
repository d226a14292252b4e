// The viewer's file log: line format, tags, literal text, flushing, rotation, close.
#include "viewerlog.h"
#include "../viewertestsupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

namespace {

// The message part of each line, after "[date time][level] ".
QStringList messages(const QByteArray &content)
{
    QStringList out;
    // Captures the level and the message after a timestamp with milliseconds, e.g. "[info] run"
    // gives "info|run".
    static const QRegularExpression line(
        QStringLiteral("^\\[\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}\\]\\[(info|error)\\] (.*)$"));
    // The text ends in CR LF, so the split leaves an empty last piece, which SkipEmptyParts drops.
    for (const QString &l : QString::fromUtf8(content).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
        const auto m = line.match(l);
        // A line that does not match is kept with a "BAD:" prefix, so it shows in the comparison
        // instead of vanishing.
        out << (m.hasMatch() ? m.captured(1) + QLatin1Char('|') + m.captured(2) : QStringLiteral("BAD:") + l);
    }
    return out;
}

class ViewerLog : public ::testing::Test
{
protected:
    // Closing after every test lets the next setup start from a closed log.
    void TearDown() override { closeViewerLog(); }
    QString open()
    {
        setupViewerLog(QFile::encodeName(dir.path() + "/log").constData());
        // setupViewerLog creates the directory and this file name inside it.
        return dir.path() + "/log/orbelune.log";
    }
    QTemporaryDir dir;
};

TEST_F(ViewerLog, LinesCarryLevelTagAndLiteralText)
{
    const QString path = open();
    ASSERT_TRUE(isViewerLogReady());
    viewerLogInfo("run");
    // arg with an empty string leaves the trailing space after the comma.
    viewerLogError(QStringLiteral("Param error, %1").arg(QString()), "Param");
    // Braces and percent signs must reach the file as written, not be read as format fields.
    viewerLogInfo(QStringLiteral("{} {0} %s %d 100%"), "FitSettings");
    // An empty message with a tag still writes the tag and its space.
    viewerLogInfo("", "Proc");
    viewerLogInfo(QStringLiteral("拟合结果:失败"), "CircleFitResult");
    // Without a tag, no angle brackets are written.
    viewerLogError("plain C text {}");
    flushViewerLog();

    const QByteArray content = fileBytes(path);
    EXPECT_TRUE(content.endsWith("\r\n"));
    // As many CR LF pairs as newlines means there is no bare LF anywhere.
    EXPECT_EQ(content.count('\n'), content.count("\r\n"));  // every line ends in CR LF
    EXPECT_EQ(messages(content),
              (QStringList{"info|run", "error|<Param> Param error, ", "info|<FitSettings> {} {0} %s %d 100%",
                           "info|<Proc> ", "info|<CircleFitResult> 拟合结果:失败", "error|plain C text {}"}));
}

TEST_F(ViewerLog, NothingReachesTheFileBeforeAFlush)
{
    const QString path = open();
    viewerLogInfo("waiting in the buffer");
    // Before the flush the file holds nothing, even though the call above returned.
    EXPECT_EQ(fileBytes(path), QByteArray());
    flushViewerLog();
    EXPECT_EQ(messages(fileBytes(path)), QStringList{"info|waiting in the buffer"});
}

TEST_F(ViewerLog, EarlierRunIsRotatedAwayAndDirectoryCreated)
{
    ASSERT_FALSE(QDir(dir.path() + "/log").exists());
    QString path = open();
    viewerLogInfo("first run");
    flushViewerLog();
    closeViewerLog();

    path = open();
    viewerLogInfo("second run");
    flushViewerLog();
    EXPECT_EQ(messages(fileBytes(path)), QStringList{"info|second run"});
    // The second setup moved the first run's file to the ".1" name before starting a new one.
    EXPECT_EQ(messages(fileBytes(dir.path() + "/log/orbelune.1.log")), QStringList{"info|first run"});
}

TEST_F(ViewerLog, WritersAreSilentBeforeSetupAndAfterClose)
{
    viewerLogInfo("before");
    // Calls made before any setup must neither fail nor reach the later file.
    flushViewerLog();
    const QString path = open();
    viewerLogInfo("during");
    flushViewerLog();
    closeViewerLog();
    EXPECT_FALSE(isViewerLogReady());
    // A thread that is still finishing after the close writes nothing.
    QThread *late = QThread::create([] {
        viewerLogError("after", "IpcSocket");
        flushViewerLog();
    });
    late->start();
    late->wait();
    delete late;
    // After the close, writing from the main thread is dropped as well.
    viewerLogInfo("after");
    flushViewerLog();
    EXPECT_EQ(messages(fileBytes(path)), QStringList{"info|during"});
}

// "./log" that is a plain file: the viewer runs on without a log.
TEST_F(ViewerLog, UncreatableDirectoryLeavesTheLogClosed)
{
    // A plain file named "log" keeps setupViewerLog from creating the directory.
    QFile blocker(dir.path() + "/log");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    open();
    EXPECT_FALSE(isViewerLogReady());
    // With the log closed, the writers and the close must still be callable without effect.
    viewerLogInfo("nowhere");
    flushViewerLog();
    closeViewerLog();
}

}  // namespace
