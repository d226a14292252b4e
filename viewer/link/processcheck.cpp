// Linux process check: kill(pid, 0) for existence, /proc/<pid>/stat for zombies.
#include "processcheck.h"

#include <QByteArray>
#include <QFile>

#include <cerrno>
#include <climits>
#include <csignal>
#include <sys/types.h>

namespace {

// A process that has exited but is not yet reaped (Z) or is being torn down (X)
// still answers kill(pid, 0), yet the application it was is gone.
bool isZombie(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;  // no /proc: kill's answer stands
    const QByteArray line = stat.readAll();
    // "pid (comm) S ...": comm may hold blanks and parentheses, the state follows
    // the last ')'.
    const int close = line.lastIndexOf(')');
    if (close < 0 || close + 2 >= line.size())
        return false;
    const char state = line.at(close + 2);
    return state == 'Z' || state == 'X';
}

}  // namespace

bool processExists(qint64 pid)
{
    if (pid <= 0 || pid > INT_MAX)
        return false;
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM)
        return false;
    return !isZombie(pid);
}
