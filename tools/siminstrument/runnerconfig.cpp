/*
 * Turns the runner's command line and its run-time command lines into plain data.
 * parseRunnerArguments reads options up to "--" or the first word without a leading '-', gathers
 * the shared instrument settings, fault switches and timed commands, then fills in default ports
 * and a factory that builds each instrument's light. Fault texts are split at ':' and become a
 * FaultRule or a StreamFaults. Run-time commands are split at whitespace and may take a port path
 * after the verb. Any bad input ends in std::invalid_argument with a message meant for the user.
 */
#include "runnerconfig.h"

#include <cmath>
#include <sstream>
#include <stdexcept>

namespace sim {
namespace {

// std::getline drops a trailing empty field, so one is added back: "1,2," gives "1", "2", "" and
// the empty part then fails in number() instead of being ignored. Empty text gives no parts at
// all.
std::vector<std::string> split(const std::string &text, char separator) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator)) parts.push_back(part);
    if (!text.empty() && text.back() == separator) parts.emplace_back();
    return parts;
}

// The whole text must be consumed and the value finite. For "12x", used is 2 against a size of 3,
// so it is rejected. "inf" parses but fails isfinite. A std::stod exception, whether invalid or
// out of range, sets used to 0 and ends in the same message.
double number(const std::string &text) {
    size_t used = 0;
    double v = 0.0;
    try {
        v = std::stod(text, &used);
    } catch (const std::exception &) {
        used = 0;
    }
    if (used == 0 || used != text.size() || !std::isfinite(v)) {
        throw std::invalid_argument("'" + text + "' is not a number");
    }
    return v;
}

// Whole numbers go through number(), so "3.0" and "1e3" are accepted. The 1e9 limit keeps the cast
// inside int range.
int integer(const std::string &text) {
    const double v = number(text);
    if (v != std::floor(v) || std::abs(v) > 1e9) {
        throw std::invalid_argument("'" + text + "' is not a whole number");
    }
    return static_cast<int>(v);
}

// "any" becomes -1, the FaultRule value for every command.
int commandCode(const std::string &text) {
    if (text == "any") return -1;
    const int c = integer(text);
    if (c < 0 || c > 0xFFFF) throw std::invalid_argument("command " + text + " out of range");
    return c;
}

// p.at(1) throws std::out_of_range when the command is missing; parseFaultSpec turns that into a
// "missing a value" message. countAt is the index of the optional count: "late:72:300:2" with
// countAt 3 gives count 2, and without it count stays -1.
FaultRule rule(FaultRule::Kind kind, const std::vector<std::string> &p, size_t countAt) {
    FaultRule r;
    r.kind = kind;
    r.command = commandCode(p.at(1));
    if (p.size() > countAt) r.count = integer(p[countAt]);
    return r;
}

// Leaves i on the value, so the caller's ++i moves on to the next option.
std::string wantValue(const std::vector<std::string> &args, size_t &i) {
    if (i + 1 >= args.size()) throw std::invalid_argument(args[i] + " needs a value");
    return args[++i];
}

Vec3 axis(double a, double b, double c) { return normalised({a, b, c}); }

}  // namespace

// "1000,1,0,0" gives four values. Empty text gives none and fails any min above 0.
std::vector<double> parseNumbers(const std::string &text, size_t min, size_t max) {
    std::vector<double> out;
    for (const std::string &part : split(text, ',')) out.push_back(number(part));
    if (out.size() < min || out.size() > max) {
        throw std::invalid_argument("'" + text + "': " + std::to_string(min) + " to " +
                                    std::to_string(max) + " numbers expected");
    }
    return out;
}

LightState parseLight(const std::string &text) {
    // The Stokes part is normalised, so "1000,2,0,0" gives s1 = 1. The degree of polarisation
    // defaults to 1 when the fifth number is left out.
    const std::vector<double> v = parseNumbers(text, 4, 5);
    LightState l;
    l.powerNw = v[0];
    const Vec3 d = normalised({v[1], v[2], v[3]});
    l.s1 = d[0];
    l.s2 = d[1];
    l.s3 = d[2];
    l.dop = v.size() > 4 ? v[4] : 1.0;
    if (l.powerNw < 0 || l.dop < 0 || l.dop > 1) throw std::invalid_argument("light '" + text + "' out of range");
    return l;
}

FaultSpec parseFaultSpec(const std::string &text) {
    const std::vector<std::string> p = split(text, ':');
    const std::string &kind = p.at(0);
    FaultSpec f;
    try {
        if (kind == "status") {
            f.rule = rule(FaultRule::BadStatus, p, 2);
        } else if (kind == "checksum") {
            f.rule = rule(FaultRule::BadChecksum, p, 2);
        } else if (kind == "length") {
            f.rule = rule(FaultRule::WrongLength, p, 3);
            // The byte length sits at index 2, which is why the count moves to index 3. A negative
            // length is clamped to 0.
            f.rule->length = static_cast<size_t>(std::max(0, integer(p.at(2))));
        } else if (kind == "drop") {
            f.rule = rule(FaultRule::NoReply, p, 2);
        } else if (kind == "late") {
            f.rule = rule(FaultRule::LateReply, p, 3);
            // Same layout as length: milliseconds at index 2, count at 3. A negative delay becomes
            // 0.
            f.rule->delay = std::chrono::milliseconds(std::max(0, integer(p.at(2))));
        } else if (kind == "garbage") {
            StreamFaults s;
            // Only the interval and garbageMax come from the text; garbageMin keeps its default.
            // Both values are clamped so that neither goes negative and the maximum is at least 1.
            s.garbageEvery = std::max(0, integer(p.at(1)));
            if (p.size() > 2) s.garbageMax = std::max(1, integer(p[2]));
            f.stream = s;
        } else if (kind == "pieces") {
            StreamFaults s;
            s.pieceMin = static_cast<size_t>(std::max(1, integer(p.at(1))));
            // pieceMin is at least 1, and pieceMax is raised to pieceMin, so "pieces:8:4" cuts
            // pieces of exactly 8 bytes.
            s.pieceMax = static_cast<size_t>(std::max(integer(p.at(2)), static_cast<int>(s.pieceMin)));
            if (p.size() > 3) s.pieceGap = std::chrono::microseconds(std::max(0, integer(p[3])));
            // Any fifth field other than "joined" keeps each piece a transfer of its own.
            if (p.size() > 4) s.piecesEndTransfers = p[4] != "joined";
            f.stream = s;
        } else {
            throw std::invalid_argument("unknown fault '" + kind + "'");
        }
    } catch (const std::out_of_range &) {
        throw std::invalid_argument("fault '" + text + "' is missing a value");
    }
    return f;
}

const char *const kRunnerCommandHelp =
    "Commands (standard input, or --at SECONDS:COMMAND); PATH is a port path such as 1-2,\n"
    "left out or 'all' for every instrument:\n"
    "  plug PATH                      attach a new instrument\n"
    "  unplug PATH                    detach it\n"
    "  stall PATH                     halt the IN endpoint until the host clears it\n"
    "  block-out PATH on|off          the OUT endpoint stops (resumes) taking data\n"
    "  fault [PATH] SPEC              switch a fault on (see --fault)\n"
    "  clear-faults [PATH]            switch all faults off\n"
    "  light [PATH] P,S1,S2,S3[,DOP]  fixed light from now on\n"
    "  wavelength [PATH] NM           wavelength of the light\n"
    "  noise [PATH] COUNTS            detector noise\n"
    "  status                         counters of every instrument\n"
    "  help                           this text\n";

// Words are split at whitespace. next indexes the first unread word, and the lambdas below advance
// it.
RunnerCommand parseRunnerCommand(const std::string &line) {
    std::istringstream in(line);
    std::vector<std::string> w;
    for (std::string word; in >> word;) w.push_back(word);
    if (w.empty()) throw std::invalid_argument("empty command");
    RunnerCommand c;
    size_t next = 1;
    // An optional port path (or "all") after the verb.
    auto target = [&](bool required) {
        if (next < w.size() && w[next] == "all") {
            ++next;
        } else if (next < w.size() && w[next].find('-') != std::string::npos &&
                   w[next].find(',') == std::string::npos) {
            c.port = PortPath::parse(w[next++]);
        } else if (required) {
            throw std::invalid_argument("'" + w[0] + "' needs a port path");
        }
    };
    auto argument = [&]() -> const std::string & {
        if (next >= w.size()) throw std::invalid_argument("'" + w[0] + "' needs a value");
        return w[next++];
    };
    const std::string &verb = w[0];
    if (verb == "plug" || verb == "unplug" || verb == "stall") {
        c.verb = verb == "plug" ? RunnerCommand::Plug
                 : verb == "unplug" ? RunnerCommand::Unplug : RunnerCommand::Stall;
        target(true);
    } else if (verb == "block-out") {
        c.verb = RunnerCommand::BlockOut;
        target(true);
        const std::string &state = argument();
        if (state != "on" && state != "off") throw std::invalid_argument("block-out: on or off");
        c.on = state == "on";
    } else if (verb == "fault") {
        c.verb = RunnerCommand::Fault;
        target(false);
        c.fault = parseFaultSpec(argument());
    } else if (verb == "clear-faults") {
        c.verb = RunnerCommand::ClearFaults;
        target(false);
    } else if (verb == "light") {
        c.verb = RunnerCommand::Light;
        target(false);
        c.light = parseLight(argument());
    } else if (verb == "wavelength" || verb == "noise") {
        c.verb = verb == "noise" ? RunnerCommand::Noise : RunnerCommand::Wavelength;
        target(false);
        c.value = number(argument());
    } else if (verb == "status" || verb == "help") {
        c.verb = verb == "status" ? RunnerCommand::Status : RunnerCommand::Help;
    } else {
        throw std::invalid_argument("unknown command '" + verb + "'");
    }
    // Each verb must use up every word. "plug 1-1 extra" is rejected here.
    if (next != w.size()) throw std::invalid_argument("too many words in '" + line + "'");
    return c;
}

const char *const kRunnerUsage =
    "Usage: simrun [options] [--] PROGRAM [ARGUMENTS...]\n"
    "Starts PROGRAM with simulated instruments on an emulated USB bus, waits for it and\n"
    "returns its exit code.\n"
    "\n"
    "Instruments:\n"
    "  -n, --instruments N        N instruments at ports 1-1 .. 1-N (default 1)\n"
    "  -p, --port PATH            an instrument at PATH such as 1-4 or 2-1.3 (repeatable;\n"
    "                             replaces -n)\n"
    "  --serial TEXT              serial number (several instruments: TEXT-1, TEXT-2, ...)\n"
    "  --version TEXT             firmware version (default V1.0.6)\n"
    "  --level-range A,B          level limits in the reply to 72, in this order (3,16)\n"
    "  --level L                  gain level at power-up (10)\n"
    "  --speed V                  rotation speed at power-up, revolutions/s (50)\n"
    "  --wavelength NM            wavelength of the light (532)\n"
    "Light (power in nW, Stokes vector normalised):\n"
    "  --light P,S1,S2,S3[,DOP]   fixed light, also the start of --drift and --walk\n"
    "                             (default 1000,1,0,0)\n"
    "  --drift DEG_PER_S          the light turns about the S3 axis at this rate\n"
    "  --circle A1,A2,A3,R,T      circle of radius R degrees about axis (A1,A2,A3), period T s\n"
    "  --per DB,T                 circle of a fibre with this extinction ratio, about S1\n"
    "  --walk DEG_PER_SQRT_S      random walk\n"
    "  --noise COUNTS             Gaussian detector noise\n"
    "  --misalign H1,H3,H5        misaligned beam: modulation depth at 1x, 3x, 5x rotation\n"
    "Faults (repeatable; CMD is a command code or 'any', 46 = detector frames; COUNT frames,\n"
    "all when left out):\n"
    "  --fault status:CMD[:COUNT]        status word 1\n"
    "  --fault checksum:CMD[:COUNT]      bad checksum\n"
    "  --fault length:CMD:BYTES[:COUNT]  payload of the wrong length (also calibration parts)\n"
    "  --fault drop:CMD[:COUNT]          no reply\n"
    "  --fault late:CMD:MS[:COUNT]       reply MS milliseconds late\n"
    "  --fault garbage:N[:MAXBYTES]      garbage bytes after every N-th frame\n"
    "  --fault pieces:MIN:MAX[:GAP_US[:joined]]  data cut into pieces of MIN..MAX bytes\n"
    "Run:\n"
    "  --at SECONDS:COMMAND       run a command (see below) at this time after the start\n"
    "  --no-stdin                 do not read commands from standard input\n"
    "  -v, --verbose              report commands and plug events\n"
    "  -h, --help                 this text\n";

// One port keeps the configured serial unchanged. Several ports with the default serial give
// SIM0000001, SIM0000002 and so on. A custom "ABC" gives "ABC-1", "ABC-2".
std::string RunnerSetup::serialNumber(size_t index) const {
    if (ports.size() == 1) return instrument.serialNumber;
    if (instrument.serialNumber == InstrumentConfig{}.serialNumber) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "SIM%07zu", index + 1);
        return buf;
    }
    return instrument.serialNumber + "-" + std::to_string(index + 1);
}

// Options are read up to "--" or to the first word not starting with '-'. The words from there on
// are the program and its arguments.
RunnerSetup parseRunnerArguments(const std::vector<std::string> &args) {
    RunnerSetup s;
    int count = 1;
    LightState start;
    // Only the last of --drift, --circle, --per and --walk counts. --light sets the start state
    // whatever its position.
    enum { Fixed, Drift, Circle, Walk } motion = Fixed;
    std::vector<double> motionValues;
    size_t i = 0;
    for (; i < args.size(); ++i) {
        const std::string &a = args[i];
        if (a == "--") {
            ++i;
            break;
        }
        if (a.empty() || a[0] != '-') break;
        if (a == "-n" || a == "--instruments") {
            count = integer(wantValue(args, i));
            if (count < 0 || count > 15) throw std::invalid_argument("--instruments: 0 to 15");
        } else if (a == "-p" || a == "--port") {
            s.ports.push_back(PortPath::parse(wantValue(args, i)));
        } else if (a == "--serial") {
            s.instrument.serialNumber = wantValue(args, i);
        } else if (a == "--version") {
            s.instrument.version = wantValue(args, i);
        } else if (a == "--level-range") {
            const std::vector<double> v = parseNumbers(wantValue(args, i), 2, 2);
            // The order given is kept for the reply to 72: "16,3" sets levelRangeHighFirst with
            // min 3 and max 16.
            s.instrument.levelRangeHighFirst = v[0] > v[1];
            s.instrument.minLevel = static_cast<uint16_t>(std::min(v[0], v[1]));
            s.instrument.maxLevel = static_cast<uint16_t>(std::max(v[0], v[1]));
        } else if (a == "--level") {
            s.instrument.initialLevel = integer(wantValue(args, i));
        } else if (a == "--speed") {
            // Target and initial speed are set alike, so the motor starts already settled at the
            // new speed.
            s.instrument.initialSpeed = s.instrument.targetSpeed = number(wantValue(args, i));
        } else if (a == "--wavelength") {
            s.instrument.wavelengthNm = number(wantValue(args, i));
        } else if (a == "--light") {
            start = parseLight(wantValue(args, i));
        } else if (a == "--drift") {
            motion = Drift;
            motionValues = parseNumbers(wantValue(args, i), 1, 1);
        } else if (a == "--circle") {
            motion = Circle;
            motionValues = parseNumbers(wantValue(args, i), 5, 5);
        } else if (a == "--per") {
            motion = Circle;
            const std::vector<double> v = parseNumbers(wantValue(args, i), 2, 2);
            // --per becomes a circle about the S1 axis (1,0,0), with its radius derived from the
            // extinction ratio.
            motionValues = {1, 0, 0, circleRadiusForExtinctionRatio(v[0]), v[1]};
        } else if (a == "--walk") {
            motion = Walk;
            motionValues = parseNumbers(wantValue(args, i), 1, 1);
        } else if (a == "--noise") {
            s.instrument.imperfections.noiseCounts = number(wantValue(args, i));
        } else if (a == "--misalign") {
            const std::vector<double> v = parseNumbers(wantValue(args, i), 3, 3);
            s.instrument.imperfections.oddHarmonics = {v[0], v[1], v[2]};
        } else if (a == "--fault") {
            s.faults.push_back(parseFaultSpec(wantValue(args, i)));
        } else if (a == "--at") {
            const std::string v = wantValue(args, i);
            const size_t colon = v.find(':');
            if (colon == std::string::npos) throw std::invalid_argument("--at SECONDS:COMMAND");
            s.timed.push_back({number(v.substr(0, colon)), v.substr(colon + 1)});
            // The result is thrown away; the text is kept in timed. This call only makes a bad
            // command fail at start-up rather than when its time comes.
            parseRunnerCommand(s.timed.back().command);  // reject bad commands now
        } else if (a == "--no-stdin") {
            s.readStdin = false;
        } else if (a == "-v" || a == "--verbose") {
            s.verbose = true;
        } else {
            throw std::invalid_argument("unknown option " + a);
        }
    }
    // i now points at the first program word, or at the end of args when there is none.
    s.command.assign(args.begin() + static_cast<long>(i), args.end());
    if (s.command.empty()) throw std::invalid_argument("no program to run");
    // Any -p ports replace -n; otherwise instruments sit at 1-1 up to 1-N. With -n 0 the list
    // stays empty.
    if (s.ports.empty()) {
        for (int k = 1; k <= count; ++k) s.ports.push_back(PortPath{1, {k}});
    }
    // The lambda captures start, motion and the values by copy, so it stays usable after parsing.
    // Each call builds a new trajectory. The walk gets index + 1, and a circle takes only power
    // and dop from start, not its direction.
    s.light = [start, motion, v = motionValues](size_t index) -> std::shared_ptr<Trajectory> {
        switch (motion) {
        case Drift: return driftingLight(start, {0, 0, 1}, v[0]);
        case Circle: return circlingLight(axis(v[0], v[1], v[2]), v[3], v[4], start.powerNw, start.dop);
        case Walk: return randomWalkLight(start, v[0], index + 1);
        case Fixed: break;
        }
        return fixedLight(start);
    };
    // The shared config carries the light of instrument 0.
    s.instrument.light = s.light(0);
    return s;
}

}  // namespace sim
