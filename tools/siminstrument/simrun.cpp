// simrun: starts a program with simulated instruments on an emulated USB bus.
// See tools/README.md and `simrun --help`.

#include "runnerconfig.h"
#include "usbemulation.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>

// Runs a program next to simulated instruments on an emulated USB bus. main parses the arguments,
// restarts itself under umockdev's preload if it is not yet loaded, creates the UsbEmulation and
// plugs one instrument per configured port before it spawns the child with the emulation's extra
// environment. It then loops until the child exits: it checks the child without blocking, runs
// timed commands once they are due, and reads command lines from standard input with a 20 ms poll
// that also paces the loop. Controller turns each parsed command into calls on the emulation or on
// the instruments, and numbers instruments in the order they are plugged.
extern char **environ;

namespace {

// Zero until main has started the child, so a forwarded signal that arrives earlier is caught and
// dropped rather than ending simrun.
volatile sig_atomic_t childPid = 0;

// simrun itself keeps running; it exits through waitpid once the child has ended.
void forwardSignal(int signal) {
    if (childPid > 0) kill(childPid, signal);
}

void say(const std::string &text) { std::cerr << "simrun: " << text << std::endl; }

// Applies run-time commands to the emulation.
class Controller {
public:
    Controller(sim::UsbEmulation &usb, const sim::RunnerSetup &setup) : usb_(usb), setup_(setup) {}

    // The plug count picks serial number, light and seed, so the first instrument gets seed 1. The
    // count rises before usb_.plug, so a plug that throws still uses up an index. The setup's
    // faults go to every instrument, including ones plugged later by command.
    void plug(const sim::PortPath &port) {
        sim::InstrumentConfig config = setup_.instrument;
        config.serialNumber = setup_.serialNumber(plugged_);
        config.light = setup_.light(plugged_);
        config.seed = plugged_ + 1;
        ++plugged_;
        auto instrument = usb_.plug(port, config);
        for (const sim::FaultSpec &f : setup_.faults) apply(*instrument, f);
        if (setup_.verbose) say("instrument " + config.serialNumber + " at " + port.toString());
    }

    // parseRunnerCommand may throw; every caller catches and reports. The echo comes after
    // parsing, so a line that fails to parse is not echoed.
    void run(const std::string &line) {
        const sim::RunnerCommand c = sim::parseRunnerCommand(line);
        if (setup_.verbose) say("> " + line);
        switch (c.verb) {
        case sim::RunnerCommand::Plug: plug(*c.port); break;
        case sim::RunnerCommand::Unplug:
            if (!usb_.unplug(*c.port)) say("nothing at " + c.port->toString());
            break;
        case sim::RunnerCommand::Stall: usb_.setInStalled(*c.port, true); break;
        case sim::RunnerCommand::BlockOut: usb_.setOutBlocked(*c.port, c.on); break;
        case sim::RunnerCommand::Status: status(); break;
        case sim::RunnerCommand::Help: std::cerr << sim::kRunnerCommandHelp; break;
        default:
            // The remaining verbs act on one instrument, or on every plugged one when no port was
            // given.
            for (const sim::PortPath &p : targets(c)) change(*usb_.instrument(p), c);
            break;
        }
    }

private:
    // A named port with no instrument throws instead of silently doing nothing.
    std::vector<sim::PortPath> targets(const sim::RunnerCommand &c) const {
        if (!c.port) return usb_.plugged();
        if (!usb_.instrument(*c.port)) throw std::invalid_argument("nothing at " + c.port->toString());
        return {*c.port};
    }

    static void apply(sim::Instrument &instrument, const sim::FaultSpec &f) {
        if (f.rule) instrument.addFault(*f.rule);
        if (f.stream) instrument.setStreamFaults(*f.stream);
    }

    // Verbs that run() handles itself fall through to the default and are ignored here.
    static void change(sim::Instrument &instrument, const sim::RunnerCommand &c) {
        switch (c.verb) {
        case sim::RunnerCommand::Fault: apply(instrument, c.fault); break;
        case sim::RunnerCommand::ClearFaults: instrument.clearFaults(); break;
        case sim::RunnerCommand::Light: instrument.setLight(c.light); break;
        case sim::RunnerCommand::Wavelength: instrument.setWavelength(c.value); break;
        case sim::RunnerCommand::Noise:
            instrument.configure([&](sim::InstrumentConfig &cfg) {
                cfg.imperfections.noiseCounts = c.value;
            });
            break;
        default: break;
        }
    }

    void status() {
        for (const sim::PortPath &p : usb_.plugged()) {
            auto instrument = usb_.instrument(p);
            const sim::InstrumentCounters n = instrument->counters();
            const sim::UsbDeviceStats u = usb_.stats(p);
            std::fprintf(stderr,
                         "simrun: %s %s level %d speed %.2f%s: %llu detector frames (%llu dropped), "
                         "%llu replies, %llu host frames, %d open, %llu/%llu transfers in/out\n",
                         p.toString().c_str(), instrument->config().serialNumber.c_str(),
                         instrument->level(), instrument->realSpeed(),
                         instrument->sampling() ? " sampling" : "",
                         static_cast<unsigned long long>(n.detectorFrames),
                         static_cast<unsigned long long>(n.detectorFramesDropped),
                         static_cast<unsigned long long>(n.replies),
                         static_cast<unsigned long long>(instrument->receivedFrames().size()),
                         u.openClients, static_cast<unsigned long long>(u.inTransfers),
                         static_cast<unsigned long long>(u.outTransfers));
        }
    }

    sim::UsbEmulation &usb_;
    const sim::RunnerSetup &setup_;
    // Counts plug calls from 0 over the whole run, unplugs included.
    size_t plugged_ = 0;
};

// Environment entries are keyed by the text before '=' (the whole entry if it has none), so
// extraEnv replaces an inherited variable of the same name. The envp and argv pointers point into
// env and args, which stay alive until posix_spawnp returns.
pid_t startChild(const sim::RunnerSetup &setup, const std::vector<std::string> &extraEnv) {
    std::map<std::string, std::string> env;
    for (char **e = environ; *e; ++e) {
        const std::string entry = *e;
        const size_t eq = entry.find('=');
        env[entry.substr(0, eq)] = entry;
    }
    for (const std::string &entry : extraEnv) env[entry.substr(0, entry.find('='))] = entry;
    std::vector<char *> envp;
    for (auto &entry : env) envp.push_back(entry.second.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = setup.command;
    std::vector<char *> argv;
    for (std::string &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Our standard input carries commands; the child gets none.
    if (setup.readStdin) posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t pid = 0;
    // posix_spawnp searches PATH and returns an error number rather than setting errno.
    const int error = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        say("cannot start " + setup.command[0] + ": " + std::strerror(error));
        return -1;
    }
    return pid;
}

// Feeds complete lines from standard input to the controller; false at end of input.
bool readCommands(Controller &controller, std::string &pending) {
    char buf[512];
    const ssize_t n = read(0, buf, sizeof buf);
    if (n <= 0) return false;
    pending.append(buf, static_cast<size_t>(n));
    for (size_t eol; (eol = pending.find('\n')) != std::string::npos;) {
        const std::string line = pending.substr(0, eol);
        pending.erase(0, eol + 1);
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        try {
            controller.run(line);
        } catch (const std::exception &e) {
            say(e.what());
        }
    }
    return true;
}

// Follows the shell convention: a child killed by signal 9 gives 137.
int exitCodeOf(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return 1;
}

// umockdev's testbed works only under its preload: start again with it in place.
void reexecPreloaded(char **argv) {
    if (sim::UsbEmulation::preloaded()) return;
    if (std::getenv("SIMRUN_REEXEC")) {
        say("cannot load libumockdev-preload.so.0 (is umockdev installed?)");
        std::exit(127);
    }
    setenv("LD_PRELOAD", sim::UsbEmulation::preloadWith(std::getenv("LD_PRELOAD")).c_str(), 1);
    setenv("ASAN_OPTIONS", sim::UsbEmulation::asanOptionsWith(std::getenv("ASAN_OPTIONS")).c_str(), 1);
    // ThreadSanitizer cannot see how umockdev and GLib hand data over (no effect otherwise).
    const char *tsan = std::getenv("TSAN_OPTIONS");
    // Existing options are kept, joined by ':', and a suppressions setting the user already gave
    // wins.
    if (!tsan || !std::strstr(tsan, "suppressions=")) {
        std::string options = tsan && *tsan ? std::string(tsan) + ":" : std::string();
        setenv("TSAN_OPTIONS", (options + "suppressions=" SIM_TSAN_SUPPRESSIONS).c_str(), 1);
    }
    setenv("SIMRUN_REEXEC", "1", 1);
    execv("/proc/self/exe", argv);
    say(std::string("cannot restart itself: ") + std::strerror(errno));
    std::exit(127);
}

}  // namespace

int main(int argc, char **argv) {
    // Help is recognised only as the first argument.
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && (args[0] == "-h" || args[0] == "--help")) {
        std::cout << sim::kRunnerUsage << "\n" << sim::kRunnerCommandHelp;
        return 0;
    }
    sim::RunnerSetup setup;
    try {
        setup = sim::parseRunnerArguments(args);
    } catch (const std::exception &e) {
        say(e.what());
        std::cerr << sim::kRunnerUsage;
        return 2;
    }

    // Must precede creating the UsbEmulation. Arguments are parsed first, so bad arguments are
    // reported without a restart.
    reexecPreloaded(argv);
    // Removed so the child's environment, copied at spawn, does not carry the marker.
    unsetenv("SIMRUN_REEXEC");
    sim::UsbEmulation usb;
    Controller controller(usb, setup);
    try {
        // A failed plug ends the run with 2 before any child exists.
        for (const sim::PortPath &port : setup.ports) controller.plug(port);
    } catch (const std::exception &e) {
        say(e.what());
        return 2;
    }

    // sa_flags stays zero, so interrupted calls are not restarted; the EINTR check after waitpid
    // covers this.
    struct sigaction forward {};
    forward.sa_handler = forwardSignal;
    sigemptyset(&forward.sa_mask);
    sigaction(SIGINT, &forward, nullptr);
    sigaction(SIGTERM, &forward, nullptr);
    sigaction(SIGHUP, &forward, nullptr);

    const pid_t pid = startChild(setup, usb.childEnvironment());
    if (pid < 0) return 127;
    childPid = pid;

    const auto start = std::chrono::steady_clock::now();
    // A copy, because each command is erased once it has run.
    std::vector<sim::TimedCommand> timed = setup.timed;
    bool stdinOpen = setup.readStdin;
    std::string pending;
    for (;;) {
        int status = 0;
        // WNOHANG keeps the loop from blocking here; the poll at the end sets the pace.
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) return exitCodeOf(status);
        // Any other failure, for example ECHILD, ends simrun with 1.
        if (done < 0 && errno != EINTR) return 1;

        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // Due commands run in list order and are erased even if they threw, so each runs at most
        // once.
        for (auto it = timed.begin(); it != timed.end();) {
            if (it->seconds > elapsed) {
                ++it;
                continue;
            }
            try {
                controller.run(it->command);
            } catch (const std::exception &e) {
                say(e.what());
            }
            it = timed.erase(it);
        }
        pollfd in{0, POLLIN, 0};
        // With standard input closed, poll is given no descriptors and just waits 20 ms. POLLHUP
        // also triggers a read, which returns 0 and closes input.
        if (poll(&in, stdinOpen ? 1 : 0, 20) > 0 && (in.revents & (POLLIN | POLLHUP))) {
            stdinOpen = readCommands(controller, pending);
        }
    }
}
