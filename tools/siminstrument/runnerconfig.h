#pragma once
// Command line and run-time commands of the runner (simrun), parsed into plain data.
// Kept apart from the process handling so that it can be tested on its own.

#include "instrument.h"
#include "usbtopology.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace sim {

// One fault switch: FaultRule or a stream fault, from a text such as "late:72:300".
struct FaultSpec {
    std::optional<FaultRule> rule;
    std::optional<StreamFaults> stream;
};
FaultSpec parseFaultSpec(const std::string &text);  // throws std::invalid_argument

// A run-time command: "unplug 1-2", "fault all drop:72", "light 1-1 1000,0,1,0".
struct RunnerCommand {
    enum Verb { Plug, Unplug, Stall, BlockOut, Fault, ClearFaults, Light, Wavelength, Noise,
                Status, Help };
    Verb verb = Help;
    std::optional<PortPath> port;  // none: every instrument
    bool on = true;                // BlockOut
    FaultSpec fault;
    LightState light;
    double value = 0.0;            // Wavelength, Noise
};
RunnerCommand parseRunnerCommand(const std::string &line);  // throws std::invalid_argument
extern const char *const kRunnerCommandHelp;

struct TimedCommand {
    double seconds = 0.0;
    std::string command;
};

struct RunnerSetup {
    std::vector<PortPath> ports;
    InstrumentConfig instrument;  // shared settings; serial numbers get an index
    // A new light for the i-th instrument: trajectories keep state, so none is shared.
    std::function<std::shared_ptr<Trajectory>(size_t index)> light;
    std::vector<FaultSpec> faults;
    std::vector<TimedCommand> timed;
    bool readStdin = true;
    bool verbose = false;
    std::vector<std::string> command;  // the program to run and its arguments

    // Serial number of the i-th instrument (from 0).
    std::string serialNumber(size_t index) const;
};
// argv without the program name. Throws std::invalid_argument with a message for the user.
RunnerSetup parseRunnerArguments(const std::vector<std::string> &args);
extern const char *const kRunnerUsage;

// Light state from "P,S1,S2,S3[,DOP]".
LightState parseLight(const std::string &text);
std::vector<double> parseNumbers(const std::string &text, size_t min, size_t max);

}  // namespace sim
