// The watchdog on the application's process, against forked children.
#include "processcheck.h"
#include "procidthread.h"
#include "viewerlog.h"
#include "../viewertestsupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <climits>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Exit code that runLoop's timer gives the event loop, so a result of kNotQuit means the time ran
// out, and 0 means the watchdog ended the loop itself.
constexpr int kNotQuit = 7;

// A child that waits until it is killed.
pid_t forkSleeper()
{
    // The child stays in this loop until a signal ends it: pause returns after any handled signal,
    // so only a signal that kills the child, such as SIGKILL, gets it out.
    const pid_t pid = fork();
    if (pid == 0) {
        for (;;)
            pause();
    }
    // In the parent this is the child's pid, or -1 when fork fails, which the callers catch with
    // ASSERT_GT.
    return pid;
}

void killAndReap(pid_t pid)
{
    kill(pid, SIGKILL);
    // Reaping after the kill leaves no zombie behind, so later checks find the pid entirely gone.
    waitpid(pid, nullptr, 0);
}

// Runs the event loop until the watchdog quits it or the time is up.
int runLoop(int ms)
{
    // The timer is set before exec starts, and exec returns whichever exit code reaches the loop
    // first.
    QTimer::singleShot(ms, [] { QCoreApplication::exit(kNotQuit); });
    return QCoreApplication::exec();
}

TEST(ProcessCheck, TellsLivingFromGone)
{
    const qint64 self = getpid();
    EXPECT_TRUE(processExists(self));
    EXPECT_TRUE(processExists(1));  // not ours to signal as a plain user (EPERM): alive
    const struct
    {
        qint64 pid;
        const char *what;
    } gone[] = {{0, "zero (would address the process group)"},
                {-1, "minus one (would address every process)"},
                {-self, "negative"},
                {(qint64(1) << 32) + self, "above INT_MAX, low half is a live pid"},
                {qint64(INT_MAX) + 1, "INT_MAX + 1"}};
    // Each entry's label goes into the failure message, so a failing id is named.
    for (const auto &g : gone)
        EXPECT_FALSE(processExists(g.pid)) << g.what;

    const pid_t child = forkSleeper();
    ASSERT_GT(child, 0);
    EXPECT_TRUE(processExists(child));
    kill(child, SIGKILL);
    // Exited but not reaped: a zombie counts as gone.
    siginfo_t info{};
    // WNOWAIT waits until the child has died but leaves it unreaped, so the next check sees a
    // zombie rather than racing the kill.
    ASSERT_EQ(waitid(P_PID, id_t(child), &info, WEXITED | WNOWAIT), 0);
    EXPECT_FALSE(processExists(child));
    waitpid(child, nullptr, 0);
    EXPECT_FALSE(processExists(child));
}

class Watchdog : public ::testing::Test
{
protected:
    void SetUp() override { setupViewerLog(QFile::encodeName(dir.path()).constData()); }
    void TearDown() override { closeViewerLog(); }
    QTemporaryDir dir;
};

TEST_F(Watchdog, RunsWhileTheParentLivesAndQuitsOnceItIsGone)
{
    const pid_t parent = forkSleeper();
    ASSERT_GT(parent, 0);
    ProcIdThread watchdog;
    watchdog.setPid(parent);
    watchdog.start();
    // While the child lives, the 300 ms timer ends the loop and the watchdog thread keeps running.
    EXPECT_EQ(runLoop(300), kNotQuit);
    EXPECT_TRUE(watchdog.isRunning());

    kill(parent, SIGKILL);  // not reaped yet: a zombie
    // Once the parent dies, the watchdog must end the loop with code 0, well inside 10 s.
    EXPECT_EQ(runLoop(10000), 0);
    EXPECT_TRUE(watchdog.wait(5000));
    // The zombie is reaped only after the watchdog has seen it as gone.
    waitpid(parent, nullptr, 0);

    const QByteArray text = flushedViewerLog(dir.path());
    EXPECT_TRUE(text.contains("[info] <Proc> Start proc thread\r\n")) << text.constData();
    EXPECT_TRUE(text.contains("[info] <Proc> Check app proc not exist, quit.\r\n")) << text.constData();
}

TEST_F(Watchdog, NewPidReplacesTheWatchedOne)
{
    const pid_t first = forkSleeper();
    const pid_t second = forkSleeper();
    ASSERT_GT(first, 0);
    ASSERT_GT(second, 0);
    ProcIdThread watchdog;
    watchdog.setPid(first);
    watchdog.start();
    watchdog.setPid(second);
    watchdog.start();  // no second thread
    // The first child dies, but the watched pid is now the second, so the loop still runs to its
    // timer.
    killAndReap(first);
    EXPECT_EQ(runLoop(300), kNotQuit);
    EXPECT_EQ(watchdog.pid(), second);
    killAndReap(second);
    EXPECT_EQ(runLoop(10000), 0);
}

TEST_F(Watchdog, QuitsAtOnceForIdsThatNameNoProcess)
{
    // Zero, minus one, and an id above INT_MAX whose low 32 bits are this process's own pid.
    for (const qint64 pid : {qint64(0), qint64(-1), (qint64(1) << 32) + getpid()}) {
        ProcIdThread watchdog;
        watchdog.setPid(pid);
        watchdog.start();
        EXPECT_EQ(runLoop(10000), 0) << pid;
    }
}

TEST_F(Watchdog, DeletingAnIdleOrRunningWatchdogIsSafe)
{
    { ProcIdThread idle; }
    auto *running = new ProcIdThread;
    running->setPid(getpid());
    running->start();
    delete running;  // clears its flag and waits
    // The deleted watchdog does not end the loop: it runs the full 100 ms to its timer.
    EXPECT_EQ(runLoop(100), kNotQuit);
}

}  // namespace

int main(int argc, char **argv)
{
    // The application object must exist before any test calls exec.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
