// SIGTERM and SIGHUP turned into a Qt signal through a self-pipe.
#include "terminationsignals.h"

#include <QSocketNotifier>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// The handler writes into end 0 and the notifier reads end 1 of one socket pair; both stay -1
// until it is made.
int pipeFds[2] = {-1, -1};
const int kSignals[] = {SIGTERM, SIGHUP};

extern "C" void onTerminationSignal(int signalNumber)
{
    // The interrupted code may be reading errno, which write can change.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    [[maybe_unused]] ssize_t written = ::write(pipeFds[0], &byte, 1);
    errno = saved;
}

void installHandler(int signalNumber, void (*handler)(int), int flags)
{
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = flags;
    sigaction(signalNumber, &action, nullptr);
}
}

TerminationSignals::TerminationSignals(QObject *parent) : QObject(parent)
{
    // Without the pair no handler is installed, so both signals keep their default action.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pipeFds) != 0)
        return;
    ::fcntl(pipeFds[0], F_SETFL, O_NONBLOCK);
    notifier = new QSocketNotifier(pipeFds[1], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &TerminationSignals::readSignal);
    for (int signalNumber : kSignals)
        installHandler(signalNumber, onTerminationSignal, SA_RESTART | SA_RESETHAND);
}

TerminationSignals::~TerminationSignals()
{
    // Defaults come back before the ends close, so a late signal writes to no closed descriptor.
    for (int signalNumber : kSignals)
        installHandler(signalNumber, SIG_DFL, 0);
    delete notifier;
    for (int &fd : pipeFds) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

void TerminationSignals::readSignal()
{
    unsigned char byte = 0;
    // One byte per wake-up; bytes still queued wake the notifier again.
    if (::read(pipeFds[1], &byte, 1) == 1)
        Q_EMIT terminationRequested(byte);
}
