// The viewer's file log through spdlog: one rotating file, no automatic flush.
#include "viewerlog.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <atomic>
#include <memory>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/spdlog.h>

namespace {

// Key under which spdlog registers this logger; setupViewerLog drops it first, since
// rotating_logger_mt throws when the name is already registered.
constexpr const char *kLoggerName = "orbeluneLogger";
// Each file may grow to 10 MiB (10 × 1024 × 1024 bytes) before spdlog rotates it, and kMaxFiles
// bounds how many rotated files it keeps.
constexpr size_t kMaxFileSize = 10485760;
constexpr size_t kMaxFiles = 10;

// Set only after g_logger has been stored, and cleared first on close, so a writer that sees true
// finds a logger.
std::atomic<bool> g_ready{false};
// Kept after close, so a writer racing with the close never meets a destroyed logger.
std::shared_ptr<spdlog::logger> g_logger;

void write(spdlog::level::level_enum level, const QString &message, const char *tag)
{
    if (!g_ready.load())
        return;
    // The writer takes its own reference, so the logger outlives this call even if setup swaps
    // g_logger meanwhile.
    const std::shared_ptr<spdlog::logger> logger = std::atomic_load(&g_logger);
    if (!logger)
        return;
    QString line;
    // With tag "Proc" and message "Start proc thread" the line is "<Proc> Start proc thread".
    if (tag)
        line = QStringLiteral("<%1> ").arg(QString::fromLatin1(tag));
    line += message;
    const QByteArray utf8 = line.toUtf8();
    try {
        // A plain message: never read as a format string.
        logger->log(level, spdlog::string_view_t(utf8.constData(), size_t(utf8.size())));
    } catch (...) {
        // A full disk must not take the viewer down.
    }
}

}  // namespace

void setupViewerLog(const char *directory)
{
    const QString path = QDir(QString::fromUtf8(directory)).path() + QStringLiteral("/orbelune.log");
    // The path in the file system's 8-bit encoding, as spdlog opens files by byte name.
    const std::string file = QFile::encodeName(path).toStdString();
    try {
        spdlog::drop(kLoggerName);
        // The final true rotates an existing file at opening, so each run starts a fresh
        // orbelune.log.
        auto logger = spdlog::rotating_logger_mt(kLoggerName, file, kMaxFileSize, kMaxFiles, true);
        logger->set_formatter(std::make_unique<spdlog::pattern_formatter>(
            "[%Y-%m-%d %H:%M:%S.%e][%l] %v", spdlog::pattern_time_type::local, "\r\n"));
        logger->set_level(spdlog::level::info);
        std::atomic_store(&g_logger, logger);
    } catch (const std::exception &e) {
        qWarning() << "viewer log not opened:" << e.what();
        // Frees the name so a later setup call can register again; g_ready stays false and all
        // writers stay silent.
        spdlog::drop(kLoggerName);
        return;
    }
    g_ready.exchange(true);
}

void viewerLogError(const QString &message, const char *tag)
{
    write(spdlog::level::err, message, tag);
}

void viewerLogError(const char *message, const char *tag)
{
    write(spdlog::level::err, QString::fromUtf8(message), tag);
}

void viewerLogInfo(const QString &message, const char *tag)
{
    write(spdlog::level::info, message, tag);
}

void viewerLogInfo(const char *message, const char *tag)
{
    write(spdlog::level::info, QString::fromUtf8(message), tag);
}

void flushViewerLog()
{
    if (!g_ready.load())
        return;
    if (const auto logger = std::atomic_load(&g_logger)) {
        try {
            logger->flush();
        } catch (...) {
        }
    }
}

void closeViewerLog()
{
    // The exchange lets only the first close reach shutdown; later or early calls return at once.
    if (!g_ready.exchange(false))
        return;
    spdlog::shutdown();
}

bool isViewerLogReady()
{
    return g_ready.load();
}
