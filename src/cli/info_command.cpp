// zev info: what each receiver log holds.
#include <fmt/core.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli/command.h"
#include "cli/log_summary.h"
#include "format/gps.h"
#include "format/log_format.h"
#include "platform/path_text.h"
#include "rawlog/blocks.h"

namespace zev::cli {

namespace {

namespace evt = zev::log::event;

// The time of week is truncated to whole seconds, then split into day and second of day. Example:
// 90061.7 s gives 90061 s, which is day 1 and 3661 s into it, shown as 01:01:01.
std::string calendarText(const GpsInstant& at) {
    const auto seconds = static_cast<std::int64_t>(at.timeOfWeek);
    const auto date = gps::dateOfGpsDay(at.week, seconds / gps::kSecondsPerDay);
    const auto ofDay = seconds % gps::kSecondsPerDay;
    return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", date.year, date.month, date.day,
                       ofDay / 3600, ofDay / 60 % 60, ofDay % 60);
}

// The two content bits give four texts; with neither bit set the text is "nothing".
std::string contentText(unsigned flags) {
    const bool raw = flags & zev::log::identification::kContentRaw;
    const bool positions = flags & zev::log::identification::kContentPositions;
    if (raw && positions) {
        return "raw measurements and positions";
    }
    return raw ? "raw measurements" : positions ? "positions" : "nothing";
}

// Feature starts by kind, for the events line.
std::string eventsText(const LogSummary& s) {
    // Codes absent from the map count 0. The total is featureEvents over every code, so it can
    // exceed the six listed kinds when other codes occur.
    auto count = [&](int code) {
        const auto it = s.eventCodes.find(code);
        return it == s.eventCodes.end() ? std::uint64_t{0} : it->second;
    };
    return fmt::format("{} (points {}, lines {}, areas {}, segments {}, vertices {}, sites {})",
                       s.featureEvents(), count(evt::PointStart), count(evt::LineStart),
                       count(evt::AreaStart), count(evt::SegmentStart), count(evt::Vertex),
                       count(evt::SiteStart));
}

// Identification lines appear only when the block was found. The time line needs both a first and
// a last accepted position.
void printText(const std::string& path, const LogSummary& s) {
    fmt::print("{}  ({} bytes)\n", path, s.sizeBytes);
    if (const auto& id = s.identification) {
        fmt::print("  receiver    {}serial {}, version {}.{}, file id {}\n",
                   id->receiverName.empty() ? "" : id->receiverName + " ", id->serialNumber,
                   id->versionMajor, id->versionMinor, id->fileId);
        fmt::print("  project     {}; operator {}\n", id->project, id->operatorName);
        // Millimetres are shown as metres with three decimals: 1500 mm prints as 1.500 m.
        fmt::print("  antenna     {}, height {:.3f} m\n", id->antennaType,
                   id->antennaHeightMm / 1000.0);
        fmt::print("  recording   every {} s, {}, {}; id check word {}\n", id->intervalSeconds,
                   contentText(id->contentFlags),
                   id->recordingMode == 1 ? "continuous" : "while collecting features",
                   id->checkWordZero ? "zero (post-processing converter only)"
                                     : "byte sum (both converters)");
    }
    if (s.first && s.last) {
        fmt::print("  time        week {} {:.3f} s to week {} {:.3f} s ({:.0f} s, {} to {} GPS)\n",
                   s.first->week, s.first->timeOfWeek, s.last->week, s.last->timeOfWeek,
                   s.durationSeconds(), calendarText(*s.first), calendarText(*s.last));
    } else {
        fmt::print("  time        no accepted position block\n");
    }
    fmt::print("  epochs      {} measurement blocks\n", s.measurementEpochs);
    fmt::print("  events      {}\n", eventsText(s));
    fmt::print("  blocks      {:>3}  {:<15} {:>9} {:>9} {:>9} {:>9}\n", "id", "name", "found",
               "accepted", "dropped", "sum ok");
    for (const auto& [id, c] : s.blocks) {
        // Ids the converter does not decode are never counted as accepted, so they show "-" rather
        // than a false dropped count. Dropped is framed minus accepted.
        const bool decoded = rawlog::convertedId(static_cast<std::uint8_t>(id));
        fmt::print("              {:>3}  {:<15} {:>9} {:>9} {:>9} {:>9}\n", id, blockName(id),
                   c.framed, decoded ? std::to_string(c.accepted) : "-",
                   decoded ? std::to_string(c.framed - c.accepted) : "-", c.sumValid);
    }
}

// Holds the same facts as printText: raw content flags and recording mode as numbers, no dropped
// count, and event codes as string keys because JSON object keys are strings.
nlohmann::json toJson(const std::string& path, const LogSummary& s) {
    nlohmann::json j{{"path", path},
                     {"size_bytes", s.sizeBytes},
                     {"measurement_epochs", s.measurementEpochs},
                     {"feature_events", s.featureEvents()}};
    if (const auto& id = s.identification) {
        j["identification"] = {
            {"receiver_name", id->receiverName},
            {"serial_number", id->serialNumber},
            {"file_id", id->fileId},
            {"project", id->project},
            {"operator", id->operatorName},
            {"antenna_type", id->antennaType},
            {"antenna_height_mm", id->antennaHeightMm},
            {"interval_s", id->intervalSeconds},
            {"content_flags", id->contentFlags},
            {"recording_mode", id->recordingMode},
            {"version", fmt::format("{}.{}", id->versionMajor, id->versionMinor)},
            {"check_word_zero", id->checkWordZero}};
    }
    if (s.first && s.last) {
        j["time"] = {{"first_week", s.first->week},
                     {"first_tow_s", s.first->timeOfWeek},
                     {"last_week", s.last->week},
                     {"last_tow_s", s.last->timeOfWeek},
                     {"duration_s", s.durationSeconds()}};
    }
    auto& blocks = j["blocks"] = nlohmann::json::array();
    for (const auto& [id, c] : s.blocks) {
        blocks.push_back({{"id", id},
                          {"name", blockName(id)},
                          {"found", c.framed},
                          {"accepted", c.accepted},
                          {"sum_valid", c.sumValid}});
    }
    auto& events = j["event_codes"] = nlohmann::json::object();
    for (const auto& [code, count] : s.eventCodes) {
        events[std::to_string(code)] = count;
    }
    return j;
}

// Filled by the options of addInfoCommand and shared with its callback.
struct InfoArguments {
    std::vector<std::string> logs;
    bool json = false;
};

// The exit status: 1 when a log cannot be read or is none.
int runInfo(const InfoArguments& arguments) {
    int status = 0;
    nlohmann::json all = nlohmann::json::array();
    for (const auto& path : arguments.logs) {
        const std::filesystem::path file = platform::pathFromText(path);
        std::ifstream in(file, std::ios::binary);
        // errno's text is given when the file exists; otherwise the message is "no such file".
        if (!in) {
            fmt::print(stderr, "zev info: {}: {}\n", path,
                       std::filesystem::exists(file) ? std::strerror(errno) : "no such file");
            status = 1;
            continue;
        }
        const LogSummary summary = summarizeLog(in);
        // A log is rejected when summarizeLog found no identification block, even though its other
        // blocks were counted.
        if (!summary.identification) {
            fmt::print(stderr,
                       "zev info: {}: not a receiver log (no receiver identification block)\n",
                       path);
            status = 1;
            continue;
        }
        // The JSON array holds only the logs that passed both checks above.
        if (arguments.json) {
            all.push_back(toJson(path, summary));
        } else {
            printText(path, summary);
        }
    }
    if (arguments.json) {
        fmt::print("{}\n", all.dump(2));
    }
    return status;
}

}  // namespace

void addInfoCommand(CLI::App& app, int& status) {
    auto arguments = std::make_shared<InfoArguments>();
    auto* cmd = app.add_subcommand(
        "info", "Show what receiver logs hold: blocks, receiver, time span, events");
    cmd->add_option("logs", arguments->logs, "Receiver log files (.ZEV)")->required();
    cmd->add_flag("--json", arguments->json, "Print one JSON array for scripts");
    cmd->callback([arguments, &status] { status = runInfo(*arguments); });
}

}  // namespace zev::cli
