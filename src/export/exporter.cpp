/*
 * Reads each file through collectFeatures and gathers its notes and failures into the report, then
 * writes all read logs at once. The first 90 % of progress is spread evenly over the files and the
 * rest covers the writing.
 */
#include "export/exporter.h"

#include <fmt/format.h>

namespace zev::exporter {

namespace {

// Writing gets the remaining 10 %.
constexpr int kReadingShare = 90;  // [%] of the progress; writing is the rest

}  // namespace

ExportReport exportLogs(const std::vector<std::filesystem::path>& paths,
                        const std::filesystem::path& target, const ExportOptions& options,
                        const ExportProgress& progress) {
    // An empty callback is allowed; every progress call goes through this check.
    const auto report = [&progress](int percent) {
        if (progress) {
            progress(percent);
        }
    };
    // The target is prepared before any file is read, so a bad target throws before time is spent
    // reading.
    const ExportTarget prepared = prepareTarget(target, options);
    ExportReport result;
    std::vector<LogFeatures> logs;
    const auto count = static_cast<int>(paths.size());
    for (int k = 0; k < count; ++k) {
        const std::filesystem::path& path = paths[static_cast<std::size_t>(k)];
        try {
            logs.push_back(collectFeatures(path, options.track, [&](int percent) {
                // Each file gets an equal slice of the reading share. With 3 files, file k=1 at 50
                // % gives (100 + 50) * 90 / 300 = 45.
                report((k * 100 + percent) * kReadingShare / (100 * count));
            }));
            // Features without a position come before dropped ones within each file's notes.
            for (const auto* notes : {&logs.back().withoutPosition, &logs.back().dropped}) {
                for (const std::string& note : *notes) {
                    result.problems.push_back(fmt::format("{}: {}", path.string(), note));
                }
            }
        } catch (const ExportError& e) {
            // Only ExportError is caught here; any other exception ends the whole export.
            result.problems.emplace_back(e.what());
            ++result.failedLogs;
        }
    }
    // When no file could be read, nothing is written and `written` keeps its default.
    if (logs.empty()) {
        return result;
    }
    report(kReadingShare);
    result.written = writeFeatures(prepared, logs);
    report(100);
    return result;
}

}  // namespace zev::exporter
