// The runner's command line and run-time commands.
#include "runnerconfig.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using Args = std::vector<std::string>;

// Without options the parser yields one instrument at port 1-1, keeps every argument from the
// program name on as the command (even ones starting with a dash), numbers serials from SIM0000001
// by instrument index and reads standard input.
TEST(RunnerConfig, DefaultsGiveOneInstrumentAndKeepTheProgramsArguments) {
    const sim::RunnerSetup s = sim::parseRunnerArguments({"./Tolvar", "--flag", "-x"});
    ASSERT_EQ(s.ports.size(), 1u);
    EXPECT_EQ(s.ports[0].toString(), "1-1");
    EXPECT_EQ(s.command, (Args{"./Tolvar", "--flag", "-x"}));
    EXPECT_EQ(s.serialNumber(0), "SIM0000001");
    EXPECT_TRUE(s.readStdin);
    // A "--" ends the runner's own options, so a program name that starts with a dash is taken as
    // the command; with -n 2, index 1 gives the second serial, SIM0000002.
    const auto options = sim::parseRunnerArguments({"-n", "2", "--", "-weird-name"});
    EXPECT_EQ(options.command, Args{"-weird-name"});
    EXPECT_EQ(options.serialNumber(1), "SIM0000002");
}

TEST(RunnerConfig, InstrumentOptions) {
    // Each -p or --port adds one port, so two are given here; the serial base AB gets "-" and the
    // 1-based instrument number appended, so index 1 gives AB-2.
    const sim::RunnerSetup s = sim::parseRunnerArguments(
        {"-p", "1-4", "--port", "2-1.3", "--serial", "AB", "--version", "V1.0.3",
         "--level-range", "16,3", "--level", "12", "--speed", "120.5", "--wavelength", "1550",
         "--noise", "3", "--misalign", "0.1,0.02,0", "prog"});
    ASSERT_EQ(s.ports.size(), 2u);
    EXPECT_EQ(s.ports[1].toString(), "2-1.3");
    EXPECT_EQ(s.serialNumber(1), "AB-2");
    EXPECT_EQ(s.instrument.version, "V1.0.3");
    EXPECT_EQ(s.instrument.minLevel, 3);
    EXPECT_EQ(s.instrument.maxLevel, 16);
    // "--level-range 16,3" names the high end first: the parser stores min 3 and max 16 in order
    // and records that the range was given high first.
    EXPECT_TRUE(s.instrument.levelRangeHighFirst);
    EXPECT_EQ(s.instrument.initialLevel, 12);
    EXPECT_EQ(s.instrument.initialSpeed, 120.5);
    // One --speed sets both the starting speed and the target speed to 120.5.
    EXPECT_EQ(s.instrument.targetSpeed, 120.5);
    EXPECT_EQ(s.instrument.wavelengthNm, 1550);
    EXPECT_EQ(s.instrument.imperfections.noiseCounts, 3);
    // --misalign fills oddHarmonics in the order given, so index 1 holds the second number, 0.02.
    EXPECT_EQ(s.instrument.imperfections.oddHarmonics[1], 0.02);
}

TEST(RunnerConfig, LightOptionsMakeAFreshTrajectoryPerInstrument) {
    // --light gives power then a direction, and --per makes the instrument's light circle the S1
    // axis.
    const sim::RunnerSetup s =
        sim::parseRunnerArguments({"--light", "200,0,3,4", "--per", "20,4", "-n", "2", "prog"});
    // s.light builds the trajectory for the given instrument index, so instruments 0 and 1 get
    // separate objects.
    auto a = s.light(0), b = s.light(1);
    EXPECT_NE(a.get(), b.get());
    const sim::LightState l = a->at(1.0);
    EXPECT_EQ(l.powerNw, 200.0);
    // The state is unit length, so acos(s1) is the angle from the S1 axis, which must equal the
    // circle radius derived from the extinction ratio 20.
    const double radius = std::acos(l.s1) * 180 / M_PI;  // about the S1 axis
    EXPECT_NEAR(radius, sim::circleRadiusForExtinctionRatio(20), 1e-9);

    // A fifth number is the degree of polarisation; the direction 0,3,4 is scaled to unit length,
    // 3/5 = 0.6 and 4/5 = 0.8, and is read back here at t = 9.
    const sim::LightState fixed = sim::parseRunnerArguments({"--light", "5,0,3,4,0.5", "p"}).light(0)->at(9);
    EXPECT_NEAR(fixed.s2, 0.6, 1e-12);  // normalised
    EXPECT_NEAR(fixed.s3, 0.8, 1e-12);
    EXPECT_EQ(fixed.dop, 0.5);
}

TEST(RunnerConfig, FaultSpecs) {
    // Fault specs are kind:command:...; "late:72:300:2" gives a LateReply rule for command 72 with
    // a delay count of 300 that applies twice.
    auto late = sim::parseFaultSpec("late:72:300:2");
    ASSERT_TRUE(late.rule);
    EXPECT_EQ(late.rule->kind, sim::FaultRule::LateReply);
    EXPECT_EQ(late.rule->command, 72);
    EXPECT_EQ(late.rule->delay.count(), 300);
    EXPECT_EQ(late.rule->count, 2);
    auto length = sim::parseFaultSpec("length:52:30");
    EXPECT_EQ(length.rule->length, 30u);
    // With no count in the spec, count is -1.
    EXPECT_EQ(length.rule->count, -1);
    // "any" in place of a command number is stored as -1.
    EXPECT_EQ(sim::parseFaultSpec("status:any").rule->command, -1);
    EXPECT_EQ(sim::parseFaultSpec("checksum:46:5").rule->kind, sim::FaultRule::BadChecksum);
    EXPECT_EQ(sim::parseFaultSpec("drop:14").rule->kind, sim::FaultRule::NoReply);
    // "pieces" and "garbage" produce a stream fault rather than a rule; "joined" sets
    // piecesEndTransfers to false.
    auto pieces = sim::parseFaultSpec("pieces:10:3000:500:joined");
    ASSERT_TRUE(pieces.stream);
    EXPECT_EQ(pieces.stream->pieceMax, 3000u);
    EXPECT_EQ(pieces.stream->pieceGap.count(), 500);
    EXPECT_FALSE(pieces.stream->piecesEndTransfers);
    EXPECT_EQ(sim::parseFaultSpec("garbage:3").stream->garbageEvery, 3);
}

TEST(RunnerConfig, RunTimeCommands) {
    // A run-time command is a verb followed by arguments; a port path, when given, is parsed into
    // the optional port.
    auto unplug = sim::parseRunnerCommand("unplug 1-2");
    EXPECT_EQ(unplug.verb, sim::RunnerCommand::Unplug);
    EXPECT_EQ(unplug.port->toString(), "1-2");
    // A trailing "off" sets on to false.
    auto block = sim::parseRunnerCommand("block-out 2-1.3 off");
    EXPECT_FALSE(block.on);
    auto fault = sim::parseRunnerCommand("fault drop:72:1");
    EXPECT_FALSE(fault.port);
    EXPECT_EQ(fault.fault.rule->command, 72);
    // "all" in place of a port leaves port empty, and the light values parse the same way as
    // --light.
    auto light = sim::parseRunnerCommand("light all 10,0,0,1");
    EXPECT_FALSE(light.port);
    EXPECT_EQ(light.light.s3, 1.0);
    EXPECT_EQ(sim::parseRunnerCommand("wavelength 1-1 1310").value, 1310.0);
}

TEST(RunnerConfig, MistakesAreReportedNotGuessed) {
    // Each argument list must be rejected with std::invalid_argument rather than filled in with
    // defaults; the empty list fails because it names no program.
    const Args bad[] = {
        {},                              // no program
        {"--level"},                     // no value
        {"--port", "1.2", "p"},          // not a port path
        {"--port", "0-1", "p"},          // bus 0
        {"--light", "1,2", "p"},         // too few numbers
        {"--light", "1,1,0,0,2", "p"},   // DOP above 1
        {"--fault", "bogus:1", "p"},
        {"--fault", "late:72", "p"},     // no delay
        {"--at", "1:explode", "p"},
        {"--speed", "fast", "p"},
        {"--frobnicate", "p"},
    };
    for (const Args &args : bad) {
        EXPECT_THROW(sim::parseRunnerArguments(args), std::invalid_argument) << ::testing::PrintToString(args);
    }
    // Also rejected: an empty line, a verb with no port, an on/off word that is neither, a light
    // command with no state and the line "status now".
    for (const char *line : {"", "unplug", "block-out 1-1 maybe", "light 1-1", "status now"}) {
        EXPECT_THROW(sim::parseRunnerCommand(line), std::invalid_argument) << line;
    }
}

}  // namespace
