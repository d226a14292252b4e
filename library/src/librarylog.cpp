#include "librarylog.h"

#include <QDebug>
#include <QDir>
#include <atomic>
#include <memory>
#include <mutex>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/spdlog.h>

namespace zv {

namespace {

constexpr const char *kLoggerName = "polarimeterLogger";
constexpr size_t kMaxFileSize = 10485760;
constexpr size_t kMaxFiles = 10;

std::atomic<bool> g_enabled{false};
// Guards opening and closing against each other; writers never take it.
std::mutex g_lifecycleLock;
std::shared_ptr<spdlog::logger> g_logger;

void write(spdlog::level::level_enum level, const QString &message, int deviceId,
           const char *tag)
{
    if (!g_enabled.load())
        return;
    // A writer may race with closeLog: its own reference keeps the logger alive.
    std::shared_ptr<spdlog::logger> logger = std::atomic_load(&g_logger);
    if (!logger)
        return;
    QString line;
    if (tag)
        line += QStringLiteral("<%1>").arg(QString::fromUtf8(tag));
    if (deviceId >= 1)
        line += QStringLiteral("<%1>").arg(deviceId);
    line += message;
    const QByteArray utf8 = line.toUtf8();
    try {
        logger->log(level, spdlog::string_view_t(utf8.constData(), static_cast<size_t>(utf8.size())));
    } catch (...) {
        // A full disk must not take a device thread down.
    }
}

}  // namespace

bool setupLog(const char *directory)
{
    std::lock_guard<std::mutex> guard(g_lifecycleLock);
    if (g_enabled.load())
        return true;
    const QString path = QDir(QString::fromUtf8(directory ? directory : "")).path()
                         + QStringLiteral("/polarimeter.log");
    const std::string file = path.toUtf8().toStdString();
    try {
        auto logger = spdlog::rotating_logger_mt(kLoggerName, file, kMaxFileSize, kMaxFiles, true);
        logger->set_formatter(std::make_unique<spdlog::pattern_formatter>(
            "[%Y-%m-%d %H:%M:%S.%e][%l] %v", spdlog::pattern_time_type::local, "\r\n"));
        logger->set_level(spdlog::level::info);
        std::atomic_store(&g_logger, logger);
    } catch (const std::exception &e) {
        // Nothing may escape the C interface: run without a log.
        qDebug() << "library log not opened:" << e.what();
        spdlog::drop(kLoggerName);
        return false;
    }
    g_enabled.exchange(true);
    return true;
}

void closeLog()
{
    std::lock_guard<std::mutex> guard(g_lifecycleLock);
    if (!g_enabled.exchange(false))
        return;
    spdlog::shutdown();
    // Let go of the logger so the file is closed (and its buffer written) now,
    // not only at process end.
    std::atomic_store(&g_logger, std::shared_ptr<spdlog::logger>());
}

bool isLogOpen()
{
    return g_enabled.load();
}

void logInfo(const QString &message, int deviceId, const char *tag)
{
    write(spdlog::level::info, message, deviceId, tag);
}

void logInfo(const char *message, int deviceId, const char *tag)
{
    write(spdlog::level::info, QString::fromUtf8(message), deviceId, tag);
}

void logWarn(const QString &message, int deviceId, const char *tag)
{
    write(spdlog::level::warn, message, deviceId, tag);
}

void logWarn(const char *message, int deviceId, const char *tag)
{
    write(spdlog::level::warn, QString::fromUtf8(message), deviceId, tag);
}

}  // namespace zv
