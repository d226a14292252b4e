#pragma once
// The library's rotating file log. Writers do nothing until setupLog succeeded and
// after closeLog; lines carry an optional "<tag>" and "<device id>" prefix.

#include <QString>

namespace zv {

// Opens "<directory>/polarimeter.log". Returns false when the file cannot be
// created; the log then stays closed. A call while the log is open changes nothing.
bool setupLog(const char *directory);
void closeLog();
bool isLogOpen();

void logInfo(const QString &message, int deviceId = 0, const char *tag = nullptr);
void logInfo(const char *message, int deviceId = 0, const char *tag = nullptr);
void logWarn(const QString &message, int deviceId = 0, const char *tag = nullptr);
void logWarn(const char *message, int deviceId = 0, const char *tag = nullptr);

}  // namespace zv
