// Detached start of the viewer through posix_spawn, with a background reaper.
#include "detachedprocess.h"

#include <QFile>

#include <cerrno>
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char **environ;

namespace {

// The child starts with every signal at its default action and none blocked, whatever
// this process has installed or blocked.
bool prepareAttributes(posix_spawnattr_t &attributes)
{
    sigset_t all;
    sigset_t none;
    sigfillset(&all);
    sigemptyset(&none);
    return posix_spawnattr_init(&attributes) == 0
           && posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF
                                                        | POSIX_SPAWN_SETSIGMASK)
                  == 0
           && posix_spawnattr_setsigdefault(&attributes, &all) == 0
           && posix_spawnattr_setsigmask(&attributes, &none) == 0;
}

// The ended child is told of while it is still a zombie, so its id is not yet free
// for another process; then it is reaped.
void reapInBackground(pid_t pid, ProcessEnded onEnded)
{
    std::thread([pid, onEnded = std::move(onEnded)] {
        siginfo_t info{};
        while (waitid(P_PID, id_t(pid), &info, WEXITED | WNOWAIT) == -1 && errno == EINTR) {
        }
        if (onEnded)
            onEnded(info.si_code == CLD_EXITED ? info.si_status : -1);
        int status = 0;
        while (waitpid(pid, &status, 0) == -1 && errno == EINTR) {
        }
    }).detach();
}

}  // namespace

qint64 startDetachedProcess(const QString &program, const QStringList &arguments,
                            ProcessEnded onEnded)
{
    std::vector<QByteArray> encoded{QFile::encodeName(program)};
    for (const QString &argument : arguments)
        encoded.push_back(argument.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &bytes : encoded)
        argv.push_back(bytes.data());
    argv.push_back(nullptr);

    posix_spawnattr_t attributes;
    if (!prepareAttributes(attributes))
        return -1;
    pid_t pid = -1;
    const int result = posix_spawn(&pid, argv[0], nullptr, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    if (result != 0)
        return -1;
    reapInBackground(pid, std::move(onEnded));
    return pid;
}
