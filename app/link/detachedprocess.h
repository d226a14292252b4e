#pragma once
// Starts a program that outlives the caller's interest in it: in a session of its
// own, not waited for, reaped in the background when it ends.

#include <QString>
#include <QStringList>

#include <functional>

// Starts program (a path, relative to the working directory unless absolute) with
// arguments and this process's environment. Returns its process id, or -1 when it
// could not be started. onEnded, when given, runs on a background thread once the
// program has ended and before its process id is released (so, while it runs, no other
// process can have that id); it is handed the program's exit status, or -1 when a
// signal ended it.
//
// posix_spawn's child runs only the C library's own code between the fork and the
// exec. A fork-based start (QProcess::startDetached) runs more in its forked child,
// and in a threaded program that can deadlock on a lock another thread held at the
// fork, for instance the lock of a library interposed with LD_PRELOAD, as the
// simulated instrument's USB emulation is.
using ProcessEnded = std::function<void(int exitStatus)>;
qint64 startDetachedProcess(const QString &program, const QStringList &arguments,
                            ProcessEnded onEnded = {});
