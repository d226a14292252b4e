// The two programs together: Tolvar (from a copy of the run folder) starts Orbelune,
// which joins it and shows inside the main window's left column; when Tolvar is
// killed, Orbelune notices and ends with code 0. The test is a child subreaper, so the
// detached viewer becomes its child and its exit can be waited for.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <functional>
#include <memory>

#include <csignal>
#include <cstdlib>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

namespace {

constexpr int kWaitMs = 30000;

bool waitUntil(const std::function<bool()> &condition, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QThread::msleep(50);
    }
    return true;
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The Orbelune process that is now our child (the launcher's detached start hands
// it to the nearest subreaper).
pid_t findViewerChild()
{
    for (const QString &entry : QDir("/proc").entryList(QDir::Dirs)) {
        bool number = false;
        const int pid = entry.toInt(&number);
        if (!number)
            continue;
        const QByteArray stat = readFile("/proc/" + entry + "/stat");
        const int open = stat.indexOf('('), close = stat.lastIndexOf(')');
        if (open < 0 || close < 0)
            continue;
        const QList<QByteArray> rest = stat.mid(close + 2).split(' ');
        if (stat.mid(open + 1, close - open - 1) == "Orbelune" && rest.value(1).toInt() == getpid())
            return pid;
    }
    return 0;
}

// Where the largest X window of that name lies on the screen (Qt's small helper
// windows carry the program's name too), asked of the X server itself.
QRect windowGeometry(const QString &namePattern)
{
    QProcess search;
    search.start("xdotool", {"search", "--onlyvisible", "--name", namePattern});
    search.waitForFinished(kWaitMs);
    xcb_connection_t *x = xcb_connect(nullptr, nullptr);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x)).data->root;
    QRect largest;
    for (const QString &id : QString::fromLatin1(search.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts)) {
        const xcb_window_t window = id.trimmed().toUInt();
        std::unique_ptr<xcb_get_geometry_reply_t, decltype(&free)> size(
            xcb_get_geometry_reply(x, xcb_get_geometry(x, window), nullptr), &free);
        std::unique_ptr<xcb_translate_coordinates_reply_t, decltype(&free)> corner(
            xcb_translate_coordinates_reply(x, xcb_translate_coordinates(x, window, root, 0, 0), nullptr), &free);
        if (!size || !corner)
            continue;
        const QRect r(corner->dst_x, corner->dst_y, size->width, size->height);
        if (r.width() * r.height() > largest.width() * largest.height())
            largest = r;
    }
    xcb_disconnect(x);
    return largest;
}

// The share of points in r whose colour lies within 6 (summed over r, g, b) of c.
double shareOfColour(const QImage &screen, const QRect &r, const QColor &c)
{
    int hits = 0, all = 0;
    for (int y = r.top(); y <= r.bottom(); y += 3)
        for (int x = r.left(); x <= r.right(); x += 3, ++all) {
            const QColor p = screen.pixelColor(x, y);
            hits += std::abs(p.red() - c.red()) + std::abs(p.green() - c.green()) + std::abs(p.blue() - c.blue()) <= 6;
        }
    return all ? double(hits) / all : 0;
}

TEST(EmbeddedViewer, ShowsInTheLeftColumnAndEndsWithTheApplication)
{
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    QTemporaryDir runDir, tmpDir;
    ASSERT_TRUE(runDir.isValid() && tmpDir.isValid());
    for (const QFileInfo &f : QDir(QStringLiteral(ZV_RUN_DIR)).entryInfoList(QDir::Files))
        if (f.fileName() != "config.ini")
            ASSERT_TRUE(QFile::copy(f.absoluteFilePath(), runDir.filePath(f.fileName())));

    QProcess tolvar;
    tolvar.setWorkingDirectory(runDir.path());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TMPDIR", tmpDir.path());
    // In a sanitizer build Mesa's driver is unloaded before the programs' leak check,
    // so what it keeps can't be told from theirs; their objects are leak-checked by
    // the in-process tests.
    const QString asan = env.value("ASAN_OPTIONS");
    env.insert("ASAN_OPTIONS", (asan.isEmpty() ? QString() : asan + ':') + "detect_leaks=0");
    tolvar.setProcessEnvironment(env);
    tolvar.start(runDir.filePath("Tolvar"), QStringList());
    ASSERT_TRUE(tolvar.waitForStarted(kWaitMs));

    // The viewer logs (and flushes) the first sphere position once it is embedded.
    const QString viewerLog = runDir.filePath("log/orbelune.log");
    static const QRegularExpression position(
        "<SpherePos> inAppX:-?\\d+, inAppY:-?\\d+, onScreenX:(-?\\d+), onScreenY:(-?\\d+), width:(\\d+), height:(\\d+)");
    QRegularExpressionMatch m;
    ASSERT_TRUE(waitUntil([&] { return (m = position.match(readFile(viewerLog))).hasMatch(); }, kWaitMs))
        << readFile(viewerLog).constData();
    const QRect sphereArea(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(), m.captured(4).toInt());
    EXPECT_GE(sphereArea.width(), 300);
    EXPECT_GE(sphereArea.height(), 330);

    const pid_t viewer = findViewerChild();
    ASSERT_GT(viewer, 0);

    // The viewer's own window lies exactly on the sphere area: it is the container's
    // content, not a window of its own beside the application.
    QRect viewerWindow;
    EXPECT_TRUE(waitUntil([&] { return (viewerWindow = windowGeometry("^Orbelune$")) == sphereArea; }, kWaitMs))
        << "viewer window " << viewerWindow.x() << "," << viewerWindow.y() << " " << viewerWindow.width() << "x"
        << viewerWindow.height() << ", sphere area " << sphereArea.x() << "," << sphereArea.y() << " "
        << sphereArea.width() << "x" << sphereArea.height();

    QThread::msleep(1000);  // a few of the viewer's 30 ms repaints at its new size
    // Inside that rectangle: the viewer's title bar and the sphere view's background
    // (the top right corner, which the sphere never reaches); around it the column.
    const QString shot = QStringLiteral(ARTEFACT_DIR "/tolvar_with_viewer.png");
    QImage screen;
    const QRect title(sphereArea.left() + 150, sphereArea.top() + 5, sphereArea.width() - 230, 20);
    const QRect corner(sphereArea.right() - 60, sphereArea.top() + 40, 50, 40);
    EXPECT_TRUE(waitUntil([&] {
        QProcess::execute(QStringLiteral(GRABSCREEN), {shot});
        screen = QImage(shot);
        return shareOfColour(screen, title, QColor(0x27, 0x29, 0x2D)) > 0.9
               && shareOfColour(screen, corner, QColor(39, 40, 45)) > 0.9;
    }, kWaitMs)) << "title " << shareOfColour(screen, title, QColor(0x27, 0x29, 0x2D)) << ", sphere corner "
                 << shareOfColour(screen, corner, QColor(39, 40, 45)) << "; see " << shot.toStdString();

    QElapsedTimer sinceKill;
    ::kill(tolvar.processId(), SIGKILL);
    sinceKill.start();
    int status = 0;
    ASSERT_TRUE(waitUntil([&] { return waitpid(viewer, &status, WNOHANG) == viewer; }, kWaitMs));
    const qint64 lifetime = sinceKill.elapsed();
    tolvar.waitForFinished(kWaitMs);

    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // About one watchdog check (20 ms); the bound leaves room for a stalled machine.
    EXPECT_LT(lifetime, 5000);
    std::fprintf(stderr, "the viewer ended %lld ms after the application was killed\n",
                 static_cast<long long>(lifetime));
    const QByteArray log = readFile(viewerLog);
    EXPECT_TRUE(log.contains("[info] <Proc> Check app proc not exist, quit.\r\n")) << log.constData();
    EXPECT_TRUE(log.endsWith("[info] exit\r\n")) << log.constData();
}

}  // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
