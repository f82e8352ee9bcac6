// `zevsim log`: writes a synthesized receiver log and, on request, its truth as JSON.
#include <fmt/format.h>

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "sim/command.h"
#include "sim/synth/fields.h"
#include "sim/synth/log_synth.h"
#include "sim/synth/truth_json.h"

namespace zev::sim {
namespace {

// Raw text of the options that need parsing, held until the callback runs. Options CLI11 can fill
// directly go straight into `options`. The default duration of "1800" is 30 minutes.
struct LogCommandArgs {
    std::string output;
    std::string truth;
    std::string duration = "1800";
    std::string start = "2026-03-14 10:00:00";
    std::string motion = "static";
    std::string scenario = "none";
    std::string idCheck = "zero";
    std::vector<std::string> events;
    std::vector<std::string> attributes;
    std::vector<std::string> gaps;
    std::vector<std::string> slips;
    std::vector<std::string> clockJumps;
    LogOptions options;
};

// "90", "90s", "30m", "24h" or "2d" in seconds.
double parseDuration(const std::string& text) {
    double value = 0;
    const char* end = text.data() + text.size();
    // from_chars reads the leading number and leaves `rest` at the unit. For example, "30m" gives
    // 30 with unit "m", so 30 × 60 = 1800 s, and "1.5h" gives 5400 s. An empty text or an unknown
    // unit such as "5x" throws. A negative value passes here; validate() later rejects it because
    // it requires a duration above 0.
    const auto [rest, error] = std::from_chars(text.data(), end, value);
    const std::string unit(rest, end);
    const double scale = unit.empty() || unit == "s" ? 1
                         : unit == "m"               ? 60
                         : unit == "h"               ? 3600
                         : unit == "d"               ? 86400
                                                     : 0;
    if (error != std::errc{} || scale == 0) {
        throw std::invalid_argument("bad duration \"" + text +
                                    "\" (seconds, or with s, m, h or d)");
    }
    return value * scale;
}

// "YYYY-MM-DD HH:MM:SS" (GPS time) into the date and the second of the day.
void parseStart(const std::string& text, LogOptions& options) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    char tail = 0;
    // The count must be exactly six. Trailing text fills `tail` and makes it seven, so the input
    // is rejected. Only the time fields are range-checked here; validate() checks the date by
    // round-tripping it through the day count. For example, "2026-03-14 10:00:00" gives
    // startSecond 36000.
    if (std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%d%c", &year, &month, &day, &hour, &minute,
                    &second, &tail) != 6 ||
        hour > 23 || minute > 59 || second > 59 || hour < 0 || minute < 0 || second < 0) {
        throw std::invalid_argument("bad start \"" + text + "\" (YYYY-MM-DD HH:MM:SS)");
    }
    options.startDate = {year, month, day};
    options.startSecond = hour * 3600 + minute * 60 + second;
}

// The faults a real session has: "START:LENGTH", "SECONDS:PRN:CYCLES", "SECONDS:MS".
void parseSessionFaults(const LogCommandArgs& args, SessionFaults& faults) {
    constexpr double kLongest = 1e9;  // [s]; validate() holds them to the log
    for (const std::string& text : args.gaps) {
        const auto f = splitFields(text, 2);
        // Text that does not split into exactly two fields is rejected before any number is read.
        if (f.size() != 2) {
            throw std::invalid_argument("a gap is START:LENGTH, not \"" + text + "\"");
        }
        // Start and length are both parsed in seconds after the first epoch. With a 1 s interval,
        // "600:120" leaves epochs 600 through 719 unlogged.
        faults.gaps.push_back(
            {parseNumber(f[0], text, 0.0, kLongest), parseNumber(f[1], text, 0.0, kLongest)});
    }
    for (const std::string& text : args.slips) {
        const auto f = splitFields(text, 3);
        if (f.size() != 3) {
            throw std::invalid_argument("a slip is SECONDS:PRN:CYCLES, not \"" + text + "\"");
        }
        // Beyond half the 20-bit counter a slip could not be told from the counter's wrap.
        faults.slips.push_back({parseNumber(f[0], text, 0.0, kLongest),
                                parseNumber(f[1], text, 1, 32),
                                parseNumber(f[2], text, -500000, 500000)});
    }
    for (const std::string& text : args.clockJumps) {
        const auto f = splitFields(text, 2);
        if (f.size() != 2) {
            throw std::invalid_argument("a clock jump is SECONDS:MS, not \"" + text + "\"");
        }
        // A jump is limited to ±100 ms here, and validate() also limits the spread of the running
        // sum of all jumps to 100 ms.
        faults.clockJumps.push_back(
            {parseNumber(f[0], text, 0.0, kLongest), parseNumber(f[1], text, -100, 100)});
    }
}

// Everything is parsed and validated before either file is opened, so a bad option never leaves an
// empty file behind.
void runLogCommand(LogCommandArgs& args) {
    LogOptions& options = args.options;
    options.duration = parseDuration(args.duration);
    parseStart(args.start, options);
    options.motion = motionFromName(args.motion);
    if (args.idCheck != "zero" && args.idCheck != "sum") {
        throw std::invalid_argument("--id-check takes zero or sum");
    }
    options.identificationCheck =
        args.idCheck == "sum" ? log::CheckWord::ByteSum : log::CheckWord::Zero;
    const auto height = static_cast<std::uint16_t>(options.identification.antennaHeight);
    // The ready-made scenario comes first, and the extra events and attributes are appended to it.
    // The synthesizer stable-sorts them all by time, so the order given here only breaks ties.
    options.scenario = makeScenario(scenarioKindFromName(args.scenario), options.duration, height);
    for (const std::string& e : args.events) {
        options.scenario.events.push_back(parseEvent(e, height));
    }
    for (const std::string& a : args.attributes) {
        options.scenario.attributes.push_back(parseAttribute(a));
    }
    parseSessionFaults(args, options.sessionFaults);
    validate(options);

    // Binary mode because the log is raw block bytes; trunc replaces any existing file.
    std::ofstream out(args.output, std::ios::binary | std::ios::trunc);
    if (!out) {
        throw std::runtime_error("cannot create " + args.output);
    }
    // The truth stream is declared before its writer, so it is destroyed after it.
    std::unique_ptr<std::ofstream> truthFile;
    std::unique_ptr<TruthJsonWriter> truth;
    if (!args.truth.empty()) {
        truthFile = std::make_unique<std::ofstream>(args.truth, std::ios::trunc);
        if (!*truthFile) {
            throw std::runtime_error("cannot create " + args.truth);
        }
        truth = std::make_unique<TruthJsonWriter>(*truthFile, options);
    }
    try {
        // When no --truth is given the observer is null, and the synthesizer then skips the
        // per-epoch truth.
        const LogSummary summary = synthesizeLog(options, out, truth.get());
        if (truth) {
            truth->finish(summary);
            // Flushing before the state check surfaces buffered write errors here, where they
            // still reach the removal below.
            truthFile->flush();
            if (!*truthFile) {
                throw std::runtime_error("writing " + args.truth + " failed");
            }
        }
        fmt::print("{}: {} epochs, {} blocks, {} bytes\n", args.output, summary.epochs,
                   summary.blocks, summary.bytes);
    } catch (...) {
        // A half-written log must not pass for a good one.
        out.close();
        std::filesystem::remove(args.output);
        if (truthFile) {
            truthFile->close();
            std::filesystem::remove(args.truth);
        }
        // Rethrown so that the subcommand callback prints the message and sets status 1.
        throw;
    }
}

}  // namespace

void addLogCommand(CLI::App& app, int& status) {
    // Shared ownership keeps the option targets alive after this function returns, because the
    // callback captures `args`. `status` must outlive the parse.
    auto args = std::make_shared<LogCommandArgs>();
    LogOptions& o = args->options;
    CLI::App* cmd = app.add_subcommand(
        "log", "Synthesize a receiver log (.ZEV) with physically consistent measurements");
    cmd->add_option("output", args->output, "Log file to write")->required();
    cmd->add_option("--truth", args->truth,
                    "Also write the truth (positions, ephemerides, options) as JSON");
    cmd->add_option("--duration", args->duration, "Length: seconds, or 30m, 24h, 2d")
        ->capture_default_str();
    cmd->add_option("--interval", o.interval, "Epoch interval [s], 1 to 255")
        ->capture_default_str();
    cmd->add_option("--start", args->start, "First epoch, GPS time \"YYYY-MM-DD HH:MM:SS\"")
        ->capture_default_str();
    cmd->add_option("--motion", args->motion,
                    "static, walk (circle of 100 m) or drive (circle of 1 km)")
        ->capture_default_str();
    // With the walk default of 1.4 m/s, one lap of the 100 m circle takes about 2π × 100 / 1.4 ≈
    // 449 s.
    cmd->add_option("--speed", o.speed, "Speed [m/s] when moving; 0 for 1.4 (walk) or 12 (drive)")
        ->capture_default_str();
    cmd->add_option("--lat", o.latitude, "Latitude [deg]")->capture_default_str();
    cmd->add_option("--lon", o.longitude, "Longitude [deg]")->capture_default_str();
    cmd->add_option("--height", o.height, "Ellipsoidal height [m]")->capture_default_str();
    // validate() also rebuilds the constellation from this seed to check the PRNs named by --slip
    // and --unhealthy.
    cmd->add_option("--seed", o.seed, "Seed of every random choice")->capture_default_str();
    cmd->add_option("--satellites", o.satelliteCount, "Constellation size, 24 to 31")
        ->capture_default_str();
    cmd->add_option("--max-satellites", o.maxSatellites, "Satellites per epoch, 1 to 22")
        ->capture_default_str();
    cmd->add_option("--elevation-mask", o.elevationMask, "Elevation mask [deg]")
        ->capture_default_str();
    cmd->add_option("--code-noise", o.pseudorangeNoise, "Pseudorange noise, one sigma [m]")
        ->capture_default_str();
    cmd->add_option("--scenario", args->scenario,
                    "Ready-made features: none, site (129/130) or features")
        ->capture_default_str();
    // With extra arguments disallowed, each occurrence takes one value, so several entries are
    // given by repeating the option.
    cmd->add_option("--event", args->events, "Extra event SECONDS:CODE:FEATURE[:NAME] (repeatable)")
        ->allow_extra_args(false);
    cmd->add_option("--attribute", args->attributes,
                    "Extra attribute SECONDS:CODE:NAME:VALUE (repeatable)")
        ->allow_extra_args(false);
    cmd->add_option("--antenna-height", o.identification.antennaHeight, "Antenna height [mm]")
        ->capture_default_str();
    cmd->add_option("--antenna-type", o.identification.antennaType, "Antenna type (8 characters)")
        ->capture_default_str();
    cmd->add_option("--serial", o.identification.serialNumber,
                    "Receiver serial number (8 characters)")
        ->capture_default_str();
    cmd->add_option("--file-id", o.identification.fileId, "File identification (8 characters)")
        ->capture_default_str();
    cmd->add_option("--project", o.identification.project, "Project (16 characters)");
    cmd->add_option("--operator", o.identification.operatorName, "Operator (16 characters)");
    // Only "zero" and "sum" are accepted; runLogCommand maps "sum" to ByteSum and "zero" to Zero.
    cmd->add_option(
           "--id-check", args->idCheck,
           "Check word of block 12: zero (as the receiver writes it) or sum (the RINEX library "
           "reads block 12 only then; the project conversion takes both)")
        ->capture_default_str();
    // Each noise run is 1 to 32 bytes placed before any block but the first. A byte equal to the
    // sync byte is written as 0xFF instead.
    cmd->add_option("--noise-bytes", o.faults.noiseProbability,
                    "Chance of noise bytes before each block")
        ->capture_default_str();
    // A spoiled block has its last byte XORed with 0xA5, and its offset and id are recorded in the
    // fault truth.
    cmd->add_option("--corrupt", o.faults.corruptFraction,
                    "Fraction of blocks with a spoiled check word")
        ->capture_default_str();
    // The last block keeps size / 2 bytes, rounded down.
    cmd->add_flag("--truncate", o.faults.truncateLast, "Cut the last block in half");
    cmd->add_option("--gap", args->gaps,
                    "No epoch logged for LENGTH seconds from START: START:LENGTH (repeatable)")
        ->allow_extra_args(false);
    cmd->add_option("--slip", args->slips,
                    "Carrier of PRN jumps by CYCLES from that epoch on: SECONDS:PRN:CYCLES "
                    "(repeatable)")
        ->allow_extra_args(false);
    cmd->add_option("--clock-jump", args->clockJumps,
                    "Receiver clock steps by whole milliseconds: SECONDS:MS (repeatable)")
        ->allow_extra_args(false);
    // The ephemerides of that PRN carry health 0x3F. Its measurements are still written, but its
    // channel is marked as not used in the solution.
    cmd->add_option("--unhealthy", o.sessionFaults.unhealthy,
                    "PRN whose ephemerides say it is unhealthy (repeatable)")
        ->allow_extra_args(false);
    // The sigma falls by a factor of e every 15 deg above 10 deg, so 2 m at 10 deg becomes about
    // 0.74 m at 25 deg. The allowed range is 0..20 m.
    cmd->add_option("--multipath", o.sessionFaults.multipath,
                    "Code multipath, one sigma [m] at 10 deg elevation, less above")
        ->capture_default_str();
    cmd->add_flag("--raw-only", o.rawOnly,
                  "Recording type raw data only: no position blocks, content flags 1");
    // Runs after parsing. Status becomes 0 only when the whole run succeeds; any std::exception is
    // printed to stderr and gives status 1.
    cmd->callback([args, &status] {
        try {
            runLogCommand(*args);
            status = 0;
        } catch (const std::exception& e) {
            fmt::print(stderr, "zevsim log: {}\n", e.what());
            status = 1;
        }
    });
}

}  // namespace zev::sim
