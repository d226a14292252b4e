// Orbelune as a program: refused and accepted start tokens, its log, joining the
// application's socket, and quitting when the application's process is gone.
#include "e2edriver.h"
#include "ipcmessages.h"
#include "ipcreader.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kWaitMs = 20000;

// A working folder and TMPDIR of its own, as the launcher would give it.
class ViewerRun
{
public:
    ViewerRun()
    {
        qputenv("TMPDIR", QFile::encodeName(tmp.path()));  // for this process's sockets too
        process.setWorkingDirectory(work.path());
        QProcessEnvironment env = e2e::programEnvironment();
        env.insert("TMPDIR", tmp.path());
        process.setProcessEnvironment(env);
    }
    ~ViewerRun()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(kWaitMs);
        }
    }
    void start(const QStringList &arguments)
    {
        process.start(QStringLiteral(ORBELUNE_PATH), arguments);
        ASSERT_TRUE(process.waitForStarted(kWaitMs));
    }
    QByteArray log(const char *file = "log/orbelune.log") const
    {
        return e2e::readFile(QDir(work.path()).filePath(file));
    }
    QTemporaryDir work, tmp;
    QProcess process;
};

TEST(OrbeluneProgram, WrongStartTokenIsLoggedAndEndsWithCodeZero)
{
    const struct
    {
        QStringList arguments;
        const char *shown;
    } cases[] = {{{}, ""}, {{"LVXEON"}, "LVXEON"}, {{"lvxeonx"}, "lvxeonx"}, {{"lvxeo"}, "lvxeo"},
                 {{"xlvxeon", "lvxeon"}, "xlvxeon"}, {{""}, ""}};
    for (const auto &c : cases) {
        ViewerRun run;
        run.start(c.arguments);
        ASSERT_TRUE(run.process.waitForFinished(kWaitMs));
        EXPECT_EQ(run.process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(run.process.exitCode(), 0);
        const QByteArray log = run.log();
        const QByteArray refusal = QByteArray("[error] <Param> Param error, ") + c.shown + "\r\n";
        EXPECT_TRUE(log.contains("[info] run\r\n[")) << log.constData();
        EXPECT_TRUE(log.endsWith(refusal)) << c.arguments.join(' ').toStdString() << ": " << log.constData();
    }
}

// A child standing in for the application's process.
pid_t forkStandIn()
{
    const pid_t pid = fork();
    if (pid == 0) {
        for (;;)
            pause();
    }
    return pid;
}

// Accepts the viewer on the application's socket and checks its hello.
std::unique_ptr<QLocalSocket> acceptViewer(QLocalServer &server)
{
    if (!server.waitForNewConnection(kWaitMs))
        return nullptr;
    std::unique_ptr<QLocalSocket> viewer(server.nextPendingConnection());
    viewer->setParent(nullptr);
    QByteArray hello;
    QElapsedTimer timer;
    timer.start();
    while (hello.size() < 8 && timer.elapsed() < kWaitMs) {
        viewer->waitForReadyRead(100);
        hello += viewer->readAll();
    }
    IpcFrameReader reader;
    reader.append(hello);
    IpcFrame frame;
    qint32 winId = 0;
    if (!reader.next(frame) || !ipcmsg::readHello(frame, winId) || winId == 0)
        return nullptr;
    return viewer;
}

// Joins, takes the stand-in's pid, and quits with code 0 once that process is gone
// (exited but not yet reaped, as after a crash of the application).
void joinAndOutliveTheApplication(ViewerRun &run)
{
    QLocalServer server;
    server.setSocketOptions(QLocalServer::UserAccessOption);
    ASSERT_TRUE(server.listen(kIpcServerName));
    run.start({"lvxeon", "further", "arguments"});
    const auto viewer = acceptViewer(server);
    ASSERT_TRUE(viewer) << "no hello from the viewer";

    const pid_t application = forkStandIn();
    ASSERT_GT(application, 0);
    viewer->write(ipcmsg::parentPid(application));
    viewer->flush();
    EXPECT_FALSE(run.process.waitForFinished(500));  // watching, not quitting

    kill(application, SIGKILL);
    EXPECT_TRUE(run.process.waitForFinished(kWaitMs));
    waitpid(application, nullptr, 0);
    EXPECT_EQ(run.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.process.exitCode(), 0) << run.process.readAllStandardError().right(4000).constData();
}

TEST(OrbeluneProgram, JoinsTheApplicationAndQuitsWhenItIsGone)
{
    ViewerRun run;
    joinAndOutliveTheApplication(run);
    const QByteArray log = run.log();
    for (const char *line : {"[info] run\r\n", "[info] <IpcSocket> Conn success, winId: ",
                             "[info] <IpcSocket> Recv pid: ", "[info] <Proc> Start proc thread\r\n",
                             "[info] <Proc> Check app proc not exist, quit.\r\n"})
        EXPECT_TRUE(log.contains(line)) << line << "\n" << log.constData();
    EXPECT_TRUE(log.endsWith("[info] exit\r\n")) << log.constData();
    EXPECT_FALSE(log.contains("Param error"));
}

TEST(OrbeluneProgram, EarlierLogIsRotatedAway)
{
    ViewerRun run;
    ASSERT_TRUE(QDir(run.work.path()).mkdir("log"));
    QFile old(QDir(run.work.path()).filePath("log/orbelune.log"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("earlier run\r\n");
    old.close();
    run.start({"wrong"});
    ASSERT_TRUE(run.process.waitForFinished(kWaitMs));
    EXPECT_EQ(run.log("log/orbelune.1.log"), QByteArray("earlier run\r\n"));
    EXPECT_FALSE(run.log().contains("earlier run"));
}

// "./log" can't be made (a plain file of that name): the viewer runs without a log.
TEST(OrbeluneProgram, RunsWithoutALogWhenTheFolderCannotBeMade)
{
    ViewerRun run;
    QFile blocker(QDir(run.work.path()).filePath("log"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    joinAndOutliveTheApplication(run);
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
