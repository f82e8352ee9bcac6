// zev export: the features of receiver logs (or of converted projects) into one GIS or CAD file
// through GDAL, which lives in a module loaded only here (cli/gis_module_loader.h). The logs are
// read on every core (cli/campaign.h); the file is written once they are all in, in the order they
// were given, by one writer.
#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/campaign.h"
#include "cli/command.h"
#include "cli/gis_module_loader.h"
#include "cli/tool.h"
#include "export/features.h"
#include "platform/path_text.h"

namespace zev::cli {

namespace {

namespace fs = std::filesystem;
namespace exporter = zev::exporter;

// Filled by the options of addExportCommand and shared with its callback, so the values outlive
// the setup call.
struct ExportArguments {
    std::vector<std::string> logs;
    std::string target;
    exporter::ExportOptions options;
    int jobs = 0;  // addJobsOption gives the default
};

// The noun follows the count: countText(1, "point", "points") gives "1 point", while 0 or 2 take
// the plural.
std::string countText(std::size_t count, const char* one, const char* many) {
    return fmt::format("{} {}", count, count == 1 ? one : many);
}

// The track count is appended only when track is set, e.g. "3 points, 0 lines, 1 area" without it.
std::string countsText(const exporter::WrittenCounts& counts, bool track) {
    return fmt::format("{}, {}, {}{}", countText(counts.points, "point", "points"),
                       countText(counts.lines, "line", "lines"),
                       countText(counts.areas, "area", "areas"),
                       track ? ", " + countText(counts.trackPoints, "track point", "track points")
                             : std::string());
}

// Every unexported note goes to the error stream first, then one summary line is written. The
// summary line is the skipped count when any feature lacked a position, "no features" when none
// were found, and otherwise the module's per-kind counts. Track points get a line of their own, so
// countsText is called here with track false.
void reportLog(const exporter::GisModule& gis, const std::string& path,
               const exporter::LogFeatures& log, bool track, LogReport& report) {
    for (const auto* notes : {&log.withoutPosition, &log.dropped}) {
        for (const std::string& note : *notes) {
            report.err("zev export: {}: {}: not exported\n", path, note);
        }
    }
    if (!log.withoutPosition.empty()) {
        report.out("{}: {} without position skipped\n", path,
                   countText(log.withoutPosition.size(), "feature", "features"));
    } else if (log.features.empty()) {
        report.out("{}: no features\n", path);
    } else {
        report.out("{}: {}\n", path, countsText(gis.countsOf(log), false));
    }
    // This is independent of the summary choice above, so a log can report both skipped and
    // dropped features.
    if (!log.dropped.empty()) {
        report.out("{}: {} dropped (inconsistent feature events)\n", path,
                   countText(log.dropped.size(), "feature", "features"));
    }
    if (track) {
        report.out("{}: {}\n", path, countText(log.track.size(), "track point", "track points"));
    }
}

// The order matters: the module is loaded and the target checked before any log is read, so a bad
// output fails without reading. Module or write failures return kExitFailed, a target problem
// returns kExitUsage.
int runExport(const ExportArguments& arguments) {
    const exporter::GisModule* gis = nullptr;
    try {
        gis = &gisModule();
    } catch (const exporter::ExportError& e) {
        fmt::print(stderr, "zev export: {}\n", e.what());
        return kExitFailed;
    }
    exporter::ExportTarget target;
    try {
        // A target the module rejects is treated as a usage error and stops the run before any log
        // is read.
        target = gis->prepareTarget(platform::pathFromText(arguments.target), arguments.options);
    } catch (const exporter::ExportError& e) {
        fmt::print(stderr, "zev export: {}; nothing written\n", e.what());
        return kExitUsage;
    }
    // A log given twice would put its features twice into the file: it is read once.
    std::vector<CampaignLog> logs;
    // Each log is compared with those already kept, so the first spelling wins and later
    // duplicates are only warned about.
    for (const std::string& log : arguments.logs) {
        if (std::any_of(logs.begin(), logs.end(),
                        [&log](const CampaignLog& given) { return sameLog(given.path, log); })) {
            fmt::print(stderr, "zev export: {} given again: exported once\n", log);
            continue;
        }
        logs.push_back({log, absoluteNormal(platform::pathFromText(log))});
    }
    // There is one slot per kept log, at the same index, so parallel workers each write their own
    // slot. A slot stays empty when its log fails.
    std::vector<std::optional<exporter::LogFeatures>> collected(logs.size());
    const bool read =
        runCampaign(logs, arguments.jobs, "zev export",
                    [&](const CampaignLog& log, LogReport& report, LogProgress& progress) {
                        // The slot index is the element's offset within logs. This holds only
                        // while runCampaign hands the callback references to logs' own elements.
                        const auto index = static_cast<std::size_t>(&log - logs.data());
                        try {
                            exporter::LogFeatures features = exporter::collectFeatures(
                                platform::pathFromText(log.path), arguments.options.track,
                                [&progress](int percent) { progress.percentDone(percent); });
                            // This runs before the move below, while features still holds the
                            // log's contents.
                            reportLog(*gis, log.path, features, arguments.options.track, report);
                            collected[index] = std::move(features);
                        } catch (const exporter::ExportError& e) {
                            report.err("zev export: {}\n", e.what());
                            // The log's slot stays empty, so the log is left out of the written
                            // file.
                            report.fail();
                        }
                    });
    std::vector<exporter::LogFeatures> inOrder;
    // Empty slots are skipped, so the file keeps the command-line order with failed logs removed.
    for (std::optional<exporter::LogFeatures>& log : collected) {
        if (log) {
            inOrder.push_back(std::move(*log));
        }
    }
    if (inOrder.empty()) {
        fmt::print(stderr, "zev export: no log could be read; nothing written\n");
        return kExitFailed;
    }
    try {
        const exporter::WrittenCounts counts = gis->writeFeatures(target, inOrder);
        fmt::print("{} ({}, {}): {}\n", target.path.string(), target.driver, target.crs,
                   countsText(counts, arguments.options.track));
    } catch (const exporter::ExportError& e) {
        fmt::print(stderr, "zev export: {}\n", e.what());
        return kExitFailed;
    }
    // The file is written even when some logs failed. The status is success only when runCampaign
    // returned true.
    return read ? kExitSuccess : kExitFailed;
}

}  // namespace

// Registers the subcommand. Its callback stores runExport's exit status in status.
void addExportCommand(CLI::App& app, int& status) {
    auto arguments = std::make_shared<ExportArguments>();
    auto* cmd = app.add_subcommand(
        "export",
        "Export the features of receiver logs (or of converted .GPS projects) into a GIS or CAD "
        "file: GeoPackage, GeoJSON, KML, GPX, ESRI Shapefile or DXF");
    cmd->add_option("LOG", arguments->logs,
                    "Receiver log files (.ZEV), or project files (.GPS) with their .TAG and .POS")
        ->required();
    cmd->add_option("--to", arguments->target,
                    "Output file (a folder for Shapefiles); its extension tells the format")
        ->required();
    cmd->add_option("--format", arguments->options.format,
                    "Output format: GPKG, GeoJSON, KML, GPX, ESRI Shapefile (or shp), DXF "
                    "(default: by the extension, else GPKG)");
    cmd->add_option("--crs", arguments->options.crs,
                    "Coordinate system PROJ understands, e.g. EPSG:31983 (SIRGAS 2000 / UTM 23S), "
                    "EPSG:4674 (SIRGAS 2000)")
        ->capture_default_str();
    cmd->add_flag("--track", arguments->options.track,
                  "Also the position track: one point per epoch with its time, satellites, "
                  "solution and precision");
    cmd->add_flag("--ground", arguments->options.ground,
                  "Heights of the ground: the antenna height taken off");
    cmd->add_flag("--overwrite", arguments->options.overwrite, "Replace an existing output");
    addJobsOption(*cmd, arguments->jobs);
    cmd->footer(
        "Examples:\n"
        "  zev export CAMPO/*.ZEV --to campo.gpkg              every log into one GeoPackage\n"
        "  zev export OBRA01.ZEV --to obra.shp --crs EPSG:31983 Shapefiles in obra/, UTM 23S\n"
        "  zev export OBRA01.GPS --to obra.kml --track         a converted project, with its "
        "track");
    cmd->callback([arguments, &status] { status = runExport(*arguments); });
}

}  // namespace zev::cli
