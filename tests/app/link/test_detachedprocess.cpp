// The viewer's detached start: arguments, own session, reaped, refused when missing,
// and no hang when other threads use files while it starts (the test runs under the
// USB emulation's preload, whose lock a fork-based start could inherit held).
#include "detachedprocess.h"

#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

bool processGone(qint64 pid, int timeoutMs = 10000)
{
    for (int waited = 0; waited < timeoutMs; waited += 10) {
        if (kill(pid_t(pid), 0) != 0 && errno == ESRCH)
            return true;  // not even a zombie: it was reaped
        QThread::msleep(10);
    }
    return false;
}

QByteArray waitForFile(const QString &path, int timeoutMs = 10000)
{
    for (int waited = 0; waited < timeoutMs; waited += 10) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) {
            const QByteArray bytes = file.readAll();
            if (bytes.endsWith('\n'))
                return bytes;
        }
        QThread::msleep(10);
    }
    return {};
}

}  // namespace

TEST(DetachedProcess, PassesTheArgumentsRunsInItsOwnSessionAndIsReaped)
{
    QTemporaryDir dir;
    const QString out = dir.filePath("out.txt");
    // $1 and $2 are the arguments; the session id is field 6 of /proc/self/stat.
    const qint64 pid = startDetachedProcess(
        "/bin/sh", {"-c", "printf '%s %s ' \"$1\" \"$2\" > \"$3\"; cut -d' ' -f6 /proc/$$/stat >> \"$3\"",
                    "sh", "lvxeon", "zweites Argument", out});
    ASSERT_GT(pid, 0);
    const QByteArray written = waitForFile(out);
    EXPECT_EQ(written, QByteArray("lvxeon zweites Argument ") + QByteArray::number(pid) + "\n");
    EXPECT_TRUE(processGone(pid));
}

TEST(DetachedProcess, MissingProgramIsReported)
{
    EXPECT_EQ(startDetachedProcess("./no-such-viewer", {"lvxeon"}), -1);
}

// Told of the end while the ended program still holds its id: an id released first
// could already belong to another process when the caller forgets it.
TEST(DetachedProcess, EndIsToldBeforeTheIdIsReleased)
{
    struct Seen
    {
        std::atomic<qint64> pid{0};
        std::atomic<int> heldAtEnd{-1};  // 1: still there (a zombie), 0: already reaped
        std::atomic<int> status{-2};
    };
    struct Case {
        const char *script;
        int status;  // -1: ended by a signal
    };
    for (const Case &c : {Case{"sleep 1", 0}, Case{"sleep 1; exit 7", 7}, Case{"sleep 1; kill -9 $$", -1}}) {
        const auto seen = std::make_shared<Seen>();  // outlives a test that gives up
        seen->pid = startDetachedProcess("/bin/sh", {"-c", c.script}, [seen](int status) {
            seen->heldAtEnd = kill(pid_t(seen->pid.load()), 0) == 0 ? 1 : 0;
            seen->status = status;
        });
        ASSERT_GT(seen->pid, 0);
        for (int waited = 0; seen->heldAtEnd < 0 && waited < 10000; waited += 10)
            QThread::msleep(10);
        EXPECT_EQ(seen->heldAtEnd, 1) << c.script;
        EXPECT_EQ(seen->status, c.status) << c.script;
        EXPECT_TRUE(processGone(seen->pid)) << c.script;
    }
}

TEST(DetachedProcess, StartsWhileOtherThreadsUseFiles)
{
    // A plain file: outside a simulated testbed the preload keeps a socket open for
    // every device node opened, and a busy loop on /dev/null runs out of descriptors.
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath("used.txt"));
    QFile(dir.filePath("used.txt")).open(QIODevice::WriteOnly);
    std::atomic<bool> busy{true};
    std::vector<std::thread> fileUsers;
    for (int i = 0; i < 4; ++i)
        fileUsers.emplace_back([&busy, &path] {
            while (busy) {
                const int fd = open(path.constData(), O_RDONLY);
                if (fd >= 0)
                    close(fd);
            }
        });
    std::vector<qint64> pids;
    for (int i = 0; i < 200; ++i)
        pids.push_back(startDetachedProcess("/bin/true", {}));
    busy = false;
    for (std::thread &user : fileUsers)
        user.join();
    for (qint64 pid : pids) {
        ASSERT_GT(pid, 0);
        EXPECT_TRUE(processGone(pid));
    }
}
