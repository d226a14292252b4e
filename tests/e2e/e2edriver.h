#pragma once
// For the end-to-end tests that drive the real programs under Xvfb: waiting, reading
// their files, ending and killing what they started, where a window lies on the screen
// (asked of the X server itself), clicks, screenshots, how much of a rectangle has a
// colour and how much of it changed.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QThread>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include <xcb/xcb.h>

namespace e2e {

// Polls the condition; the event loop, where there is one, keeps turning meanwhile, so
// that a started program's output is read as it comes.
inline bool waitUntil(const std::function<bool()> &condition, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        if (QCoreApplication::instance())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(50);
    }
    return true;
}

// A wait of ms that, like waitUntil, keeps the event loop turning.
inline void pause(int ms)
{
    waitUntil([] { return false; }, ms);
}

inline QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The run folder's files (the programs, the library, the font) copied into dir, so that
// config.ini and log/ of a test run are its own.
inline bool copyRunFolder(const QString &runFolder, const QString &dir)
{
    for (const QFileInfo &f : QDir(runFolder).entryInfoList(QDir::Files))
        if (f.fileName() != "config.ini" && !QFile::copy(f.absoluteFilePath(), dir + '/' + f.fileName()))
            return false;
    return true;
}

// The processes whose parent is pid: the parent's pid is the second field after the
// name in /proc/N/stat, and the name, in parentheses, may hold spaces and parentheses.
inline std::vector<qint64> childrenOf(qint64 pid)
{
    std::vector<qint64> children;
    for (const QString &entry : QDir("/proc").entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 child = entry.toLongLong(&number);
        const QByteArray stat = number ? readFile("/proc/" + entry + "/stat") : QByteArray();
        const int close = stat.lastIndexOf(')');
        if (close > 0 && stat.mid(close + 2).split(' ').value(1).toLongLong() == pid)
            children.push_back(child);
    }
    return children;
}

// The process and everything it started, killed at once: a test that gives up on the
// runner must not leave the application (the runner's child) and the viewer (the
// application's child) behind, holding the test's socket name.
inline void killTree(qint64 root)
{
    std::vector<qint64> tree{root};
    for (size_t i = 0; i < tree.size(); ++i)
        for (qint64 child : childrenOf(tree[i]))
            tree.push_back(child);
    for (qint64 pid : tree)
        ::kill(pid_t(pid), SIGKILL);
}

// SIGTERM and up to ms for the process to end; whether it did (not so for one that had
// ended before: its pid, 0, would signal this test's own process group). One that
// doesn't end is killed with all it started.
inline bool terminate(QProcess &process, int ms)
{
    if (process.state() == QProcess::NotRunning)
        return false;
    ::kill(pid_t(process.processId()), SIGTERM);
    if (process.waitForFinished(ms))
        return true;
    killTree(process.processId());
    process.waitForFinished();
    return false;
}

// The environment for a started program: this process's. In a sanitizer build the
// programs check for leaks at exit, and a leak shows in their exit code.
inline QProcessEnvironment programEnvironment()
{
    return QProcessEnvironment::systemEnvironment();
}

// The simulated instrument's runner set up to start in dir, a copy of the run folder:
// its output kept in runner.out and runner.err there, the environment a program gets.
inline void prepareRunner(QProcess &runner, const QString &dir)
{
    runner.setWorkingDirectory(dir);
    runner.setStandardOutputFile(dir + "/runner.out");
    runner.setStandardErrorFile(dir + "/runner.err");
    runner.setProcessEnvironment(programEnvironment());
}

// Places in the 1700 x 1160 main window, from its form: the device page's buttons, 40
// high in the lower 67 pixels of the control menu (110 high, below the 50-pixel title).
const QPoint kScanButton(86, 137);
const QPoint kStartButton(356, 137);

// The sphere areas on the screen, in the order the viewer's log has them: it logs each
// position message the application sends (and flushes the log at once).
inline std::vector<QRect> spherePositions(const QByteArray &viewerLog)
{
    static const QRegularExpression position("<SpherePos> inAppX:-?\\d+, inAppY:-?\\d+, "
                                             "onScreenX:(-?\\d+), onScreenY:(-?\\d+), width:(\\d+), height:(\\d+)");
    std::vector<QRect> areas;
    auto it = position.globalMatch(QString::fromUtf8(viewerLog));
    while (it.hasNext()) {
        const auto m = it.next();
        areas.emplace_back(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(), m.captured(4).toInt());
    }
    return areas;
}

// A left click at p on the screen.
inline void click(const QPoint &p)
{
    QProcess::execute("xdotool", {"mousemove", QString::number(p.x()), QString::number(p.y()), "click", "1"});
}

// The largest visible X window whose name matches the pattern (Qt's small helper windows
// carry the program's name too), in root coordinates also when it is embedded in another
// program's window.
inline QRect windowGeometry(const QString &namePattern, int timeoutMs = 30000)
{
    QProcess search;
    search.start("xdotool", {"search", "--onlyvisible", "--name", namePattern});
    search.waitForFinished(timeoutMs);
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

#ifdef GRABSCREEN
// A screenshot of the whole screen, kept in file.
inline QImage grabScreen(const QString &file)
{
    QProcess::execute(QStringLiteral(GRABSCREEN), {file});
    return QImage(file).convertToFormat(QImage::Format_RGB32);
}
#endif

// How many pixels of r (screen coordinates) differ between the two screenshots.
inline int changedPixels(const QImage &a, const QImage &b, QRect r)
{
    r &= a.rect() & b.rect();
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            n += a.pixel(x, y) != b.pixel(x, y);
    return n;
}

// The share of every third point of r (screen coordinates) whose colour passes the test.
inline double shareOf(const QImage &screen, const QRect &r, const std::function<bool(const QColor &)> &test)
{
    int hits = 0, all = 0;
    for (int y = r.top(); y <= r.bottom(); y += 3)
        for (int x = r.left(); x <= r.right(); x += 3, ++all)
            hits += test(screen.pixelColor(x, y));
    return all ? double(hits) / all : 0;
}

// The share of points in r whose colour lies within 6 (summed over r, g, b) of c.
inline double shareOfColour(const QImage &screen, const QRect &r, const QColor &c)
{
    return shareOf(screen, r, [&](const QColor &p) {
        return std::abs(p.red() - c.red()) + std::abs(p.green() - c.green()) + std::abs(p.blue() - c.blue()) <= 6;
    });
}

}  // namespace e2e
