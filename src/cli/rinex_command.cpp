// zev rinex: converts receiver logs to RINEX 2.11 or 3.04 observation and navigation files, on
// every core (cli/campaign.h), through the same conversion as the library's exported entry.
#include <fmt/core.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "cli/campaign.h"
#include "cli/command.h"
#include "cli/rinex_defaults.h"
#include "cli/tool.h"
#include "platform/path_text.h"
#include "rinex/conversion.h"
#include "rinex/entry_arguments.h"

namespace zev::cli {

namespace {

namespace fs = std::filesystem;
namespace rx = zev::rinex;

// The conversion's progress as its log's share of the campaign's bar.
class CampaignProgress : public rx::Progress {
  public:
    explicit CampaignProgress(LogProgress& progress) : m_progress(progress) {}
    void percentDone(int percent) override { m_progress.percentDone(percent); }

  private:
    LogProgress& m_progress;
};

std::string epochText(const rx::EpochTime& t) {
    return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:04.1f}", t.date.year, t.date.month,
                       t.date.day, t.hour, t.minute, t.seconds);
}

// DEG MIN SEC HEMISPHERE, the hemisphere one of the two letters in `hemispheres`.
double angleFrom(const std::vector<std::string>& parts, const char* hemispheres,
                 const char* option) {
    const std::string& hemisphere = parts.at(3);
    if (hemisphere.size() != 1 ||
        (hemisphere[0] != hemispheres[0] && hemisphere[0] != hemispheres[1])) {
        throw rx::ArgumentError(fmt::format("{}: the hemisphere is {} or {}, not \"{}\"", option,
                                            hemispheres[0], hemispheres[1], hemisphere));
    }
    return rx::radiansFromDms(rx::numberOrZero(parts[0]), rx::numberOrZero(parts[1]),
                              rx::numberOrZero(parts[2]), hemisphere[0] == hemispheres[0]);
}

// What the command line gives.
struct RinexArguments {
    std::vector<std::string> logs;
    rx::Options options = utilityRinexOptions();
    bool baseStation = false;
    std::vector<std::string> latitude;
    std::vector<std::string> longitude;
    double height = 0.0;
    std::optional<double> antennaHeightMm;
    std::string outputDir;
    int rinexVersion = 2;
    int jobs = 0;                         // addJobsOption gives the default
    const CLI::Option* marker = nullptr;  // given: also the station of RINEX 3 long names
};

// The options of every conversion of the run. Throws on a base position that cannot be read.
rx::Options conversionOptions(const RinexArguments& arguments) {
    rx::Options options = arguments.options;
    options.antennaHeightMm = arguments.antennaHeightMm;
    options.outputDir = platform::pathFromText(arguments.outputDir);
    options.conversionTime = rx::localNow();
    options.refuseWithoutReceiverBlocks = true;
    options.version = arguments.rinexVersion == 3 ? rx::RinexVersion::V3 : rx::RinexVersion::V2;
    if (arguments.marker->count() > 0) {
        options.station.marker = options.header.markerName;
    }
    if (arguments.baseStation) {
        options.baseStation =
            rx::GeodeticPosition{angleFrom(arguments.latitude, "NS", "--lat"),
                                 angleFrom(arguments.longitude, "EW", "--lon"), arguments.height};
    }
    return options;
}

// What a converted log held.
void reportConverted(const std::string& log, const rx::Summary& summary, LogReport& report) {
    std::string span = "no epochs";
    if (summary.firstEpoch && summary.lastEpoch) {
        span = epochText(*summary.firstEpoch) + " to " + epochText(*summary.lastEpoch);
    }
    report.out("{} -> {}, {}: {} epochs, {} satellites, {} ephemerides, {}\n", log,
               summary.paths.observation.string(), summary.paths.navigation.filename().string(),
               summary.epochs, summary.satellites, summary.ephemerides, span);
    if (!summary.dateSource && summary.epochs > 0) {
        report.err(
            "zev rinex: {}: warning: the log holds neither position nor ephemeris blocks, so the "
            "dates are unknown (counted from 2000-01-01)\n",
            log);
    }
}

// The long names the logs of the run have taken, and by which log. Used only in the logs' turns,
// which come one at a time.
using NamesTaken = std::map<fs::path, std::string>;

// Gives a log's pending files their long names, unless a log before it took them.
void takeLongNames(const std::string& log, const rx::Summary& summary, NamesTaken& taken) {
    const fs::path key = outputKey(absoluteNormal(summary.paths.observation));
    if (const auto holder = taken.find(key);
        holder != taken.end() && !sameLog(holder->second, log)) {
        rx::dropPending(summary);
        throw rx::ConversionError(
            fmt::format("{} and {} are the names of the files of {}: not written",
                        summary.paths.observation.filename().string(),
                        summary.paths.navigation.filename().string(), holder->second));
    }
    rx::giveLongNames(summary);
    taken.try_emplace(key, log);
}

// Converts one log and reports what it held. Runs beside other logs' conversions: `options` is
// shared and only read. Long names are given when the log's turn comes.
void convertLog(const std::string& log, const rx::Options& options, NamesTaken& taken,
                LogReport& report, LogProgress& logProgress) {
    CampaignProgress progress(logProgress);
    const rx::Summary summary = rx::convert(platform::pathFromText(log), options, progress);
    if (!summary.pending) {
        reportConverted(log, summary, report);
        return;
    }
    report.atItsTurn([log, summary, &taken](LogReport& turn) {
        takeLongNames(log, summary, taken);
        reportConverted(log, summary, turn);
    });
}

// The exit status: 2 for a bad base position or logs that would write the same files, 1 when a
// log failed.
int runRinex(const RinexArguments& arguments) {
    rx::Options options;
    try {
        options = conversionOptions(arguments);
    } catch (const std::exception& e) {
        fmt::print(stderr, "zev rinex: {}\n", e.what());
        return kExitUsage;
    }
    const auto shortNames = [&options](const std::string& log) {
        return rx::outputPathsFor(platform::pathFromText(log), options.outputDir,
                                  options.conversionTime.year)
            .observation;
    };
    // Long names follow the station and the epochs: each log's files take them when its turn
    // comes, and a log whose names a log before it took fails without writing. Short names are
    // known now: two logs of one name would replace each other's files, so none is converted.
    NamesTaken taken;
    if (rx::usesLongNames(options)) {
        options.leaveLongNamesPending = true;
    } else if (refusedForClashes("zev rinex", clashingLogs(arguments.logs, shortNames))) {
        return kExitUsage;
    }
    if (!arguments.outputDir.empty()) {
        std::error_code ignored;
        std::filesystem::create_directories(platform::pathFromText(arguments.outputDir), ignored);
    }
    // The same log given twice is converted one after the other.
    std::vector<CampaignLog> logs;
    for (const std::string& log : arguments.logs) {
        logs.push_back({log, absoluteNormal(shortNames(log))});
    }
    const bool converted =
        runCampaign(logs, arguments.jobs, "zev rinex",
                    [&](const CampaignLog& log, LogReport& report, LogProgress& progress) {
                        convertLog(log.path, options, taken, report, progress);
                    });
    return converted ? kExitSuccess : kExitFailed;
}

}  // namespace

void addRinexCommand(CLI::App& app, int& status) {
    auto arguments = std::make_shared<RinexArguments>();
    auto& header = arguments->options.header;

    auto* cmd = app.add_subcommand(
        "rinex",
        "Convert receiver logs to RINEX observation and navigation files: RINEX 2.11 (.yyO, .yyN) "
        "or 3.04 (long names)");
    cmd->add_option("LOG", arguments->logs, "Receiver log files (.ZEV)")->required();
    cmd->add_flag("--raw", arguments->options.rawOnly,
                  "Raw data only: ignore the event blocks (no static-segment records)");
    auto* base = cmd->add_flag("--base-station", arguments->baseStation,
                               "Base-station conversion: the whole log is one static segment at "
                               "--lat/--lon/--height");
    auto* lat = cmd->add_option("--lat", arguments->latitude, "Base latitude: DEG MIN SEC N|S")
                    ->expected(4);
    auto* lon = cmd->add_option("--lon", arguments->longitude, "Base longitude: DEG MIN SEC E|W")
                    ->expected(4);
    cmd->add_option("--height", arguments->height, "Base ellipsoidal height [m]");
    base->needs(lat)->needs(lon);
    lat->needs(base);
    lon->needs(base);
    cmd->add_option("--program", header.program, "Program name of the header")
        ->capture_default_str();
    cmd->add_option("--run-by", header.runBy, "Run-by agency of the header")->capture_default_str();
    cmd->add_option("--marker", header.markerName, "Marker name (also the base segment's)")
        ->capture_default_str();
    cmd->add_option("--marker-number", header.markerNumber, "Marker number");
    cmd->add_option("--observer", header.observer, "Observer (default: from the log)");
    cmd->add_option("--agency", header.agency, "Agency (default: from the log)");
    cmd->add_option("--antenna-number", header.antennaNumber, "Antenna number");
    cmd->add_option("--antenna-type", header.antennaType,
                    "Antenna type (the log's antenna type is appended)");
    cmd->add_option("--antenna-height", arguments->antennaHeightMm,
                    "Antenna height [mm] (default: from the log)");
    cmd->add_option("--antenna-east", arguments->options.antennaEast, "Antenna offset east [m]");
    cmd->add_option("--antenna-north", arguments->options.antennaNorth, "Antenna offset north [m]");
    cmd->add_flag("--minimal-header", arguments->options.minimalHeader,
                  "A single WAVELENGTH FACT L1/2 line without satellites");
    cmd->add_option("--out-dir", arguments->outputDir, "Output folder (default: beside each log)");
    cmd->add_option("--rinex-version", arguments->rinexVersion,
                    "RINEX version: 2 (2.11) or 3 (3.04)")
        ->check(CLI::IsMember({2, 3}))
        ->capture_default_str();
    cmd->add_flag("--short-names", arguments->options.shortNames,
                  "RINEX 3: name the files NAME.yyO and NAME.yyN instead of the long names");
    cmd->add_option("--country", arguments->options.station.country,
                    "RINEX 3 long names: ISO 3166 country code of the station, three letters (the "
                    "station is --marker when given, else from the receiver's serial number)")
        ->check([](const std::string& code) {
            const bool letters =
                code.size() == 3 && std::all_of(code.begin(), code.end(), [](char c) {
                    return std::isalpha(static_cast<unsigned char>(c)) != 0;
                });
            return letters ? std::string() : "the country is three letters, such as BRA";
        })
        ->capture_default_str();
    addJobsOption(*cmd, arguments->jobs);
    arguments->marker = cmd->get_option("--marker");
    cmd->footer(
        "Examples:\n"
        "  zev rinex --out-dir rinex *.ZEV           every log, files into rinex/\n"
        "  zev rinex --raw --antenna-height 1500 OBRA01.ZEV\n"
        "  zev rinex --base-station --lat 23 32 51.2 S --lon 46 38 10.4 W --height 760.5 \\\n"
        "            --marker BASE1 BASE01.ZEV       a base station at a known position\n"
        "  zev rinex --rinex-version 3 --marker PONT --country BRA PONTE01.ZEV\n"
        "                                            RINEX 3.04 with long names\n"
        "  zev rinex -j 1 CAMPO/*.ZEV                one log at a time instead of one per core");
    cmd->callback([arguments, &status] { status = runRinex(*arguments); });
}

}  // namespace zev::cli
