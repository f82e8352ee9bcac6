// The quality check of one file, as the command line and the utility call it: a receiver log, or
// a RINEX 2.11 observation file with the navigation file beside it (NAME.yyN for NAME.yyO).
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string_view>

#include "qc/report.h"

namespace zev::qc {

struct QualityCheckError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The report of `path`. Throws QualityCheckError with a message naming the file when it cannot
// be read or is a RINEX file it cannot use; a log with nothing usable gives a report that says so.
Report checkFile(const std::filesystem::path& path, const Thresholds& thresholds);

// Writes the HTML page of `report` (about `title`, usually the file's name) to `htmlPath`.
// Throws QualityCheckError when it cannot be written.
void writeHtmlFile(const Report& report, std::string_view title,
                   const std::filesystem::path& htmlPath);

// For the utility: checks `logPath` and writes the self-contained HTML page to `htmlPath`, for
// the system's browser to open. Throws QualityCheckError when the file cannot be read or the page
// cannot be written.
void writeHtmlReport(const std::filesystem::path& logPath, const std::filesystem::path& htmlPath,
                     const Thresholds& thresholds = {});

}  // namespace zev::qc
