#pragma once
// The viewer's rotating log "./log/orbelune.log". Writers, callable from any thread,
// do nothing before setupViewerLog has succeeded and after closeViewerLog.

#include <QString>

// Opens "<directory>/orbelune.log", rotating away a non-empty file of an earlier run.
// When the file can't be opened the viewer runs on without a log.
void setupViewerLog(const char *directory);
// One line "<tag> message" (or just the message without a tag); the message is
// written as it is, braces and percent signs included.
void viewerLogError(const QString &message, const char *tag = nullptr);
void viewerLogError(const char *message, const char *tag = nullptr);
void viewerLogInfo(const QString &message, const char *tag = nullptr);
void viewerLogInfo(const char *message, const char *tag = nullptr);
// Lines reach the file only through these flushes, rotation and process end.
void flushViewerLog();
void closeViewerLog();
bool isViewerLogReady();
