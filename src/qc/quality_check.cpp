/*
 * Checks one file: reads its bytes, tells RINEX from a receiver log by content, decodes it and
 * runs analyse. A log is dated with the current GPS week from the system clock; a RINEX
 * observation file is read together with a navigation file beside it, when one exists. Read and
 * RINEX errors are rethrown as QualityCheckError naming the file. The HTML functions render a
 * report and write it out in one piece.
 */
#include "qc/quality_check.h"

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "format/gps.h"
#include "qc/log_input.h"
#include "qc/report_html.h"
#include "qc/rinex_input.h"
#include "rawlog/log_file.h"

namespace zev::qc {

namespace {

namespace fs = std::filesystem;

int currentGpsWeek() {
    const auto days = std::chrono::duration_cast<std::chrono::days>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
    // Whole days since the Unix epoch minus the GPS epoch's day count, divided by 7 and truncated,
    // gives the week number.
    return static_cast<int>((days - gps::kGpsEpochUnixDays) / 7);
}

std::string_view asText(const std::vector<std::uint8_t>& bytes) {
    // A view into the vector's storage, valid only while the vector lives; in checkFile both
    // vectors outlive the calls that use the views.
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// NAME.yyN beside NAME.yyO (the case of the letter kept); none for other names.
std::optional<fs::path> navigationBeside(const fs::path& observation) {
    std::string name = observation.filename().string();
    // Only the last character is tested and changed, e.g. "site.24o" gives "site.24n" and
    // "SITE.24O" gives "SITE.24N".
    if (name.empty() || (name.back() != 'O' && name.back() != 'o')) {
        return std::nullopt;
    }
    name.back() = name.back() == 'O' ? 'N' : 'n';
    return observation.parent_path() / name;
}

std::vector<std::uint8_t> read(const fs::path& path) {
    try {
        return rawlog::readLogFile(path);
    } catch (const rawlog::LogReadError& e) {
        // For a missing file the reader's message is replaced by one naming the path.
        throw QualityCheckError(std::filesystem::exists(path) ? e.what()
                                                              : path.string() + ": no such file");
    }
}

}  // namespace

Report checkFile(const fs::path& path, const Thresholds& thresholds) {
    const std::vector<std::uint8_t> bytes = read(path);
    // Anything not recognised as RINEX is tried as a receiver log.
    if (!isRinex(asText(bytes))) {
        const std::optional<Observations> session = readLog(bytes, currentGpsWeek());
        if (!session) {
            throw QualityCheckError(
                path.string() +
                ": not a receiver log (no identification, measurement, position or ephemeris "
                "block)");
        }
        return analyse(*session, thresholds);
    }
    std::vector<std::uint8_t> navigation;
    const auto navPath = navigationBeside(path);
    // A missing navigation file is not an error: `navigation` stays empty and the report gets a
    // note instead.
    if (navPath && fs::is_regular_file(*navPath)) {
        navigation = read(*navPath);
    }
    // Only RinexError is caught here; a QualityCheckError from reading the navigation file above
    // already names its path.
    try {
        Report report = analyse(readRinex(asText(bytes), asText(navigation)), thresholds);
        // An existing but empty navigation file also leads to this note.
        if (navigation.empty()) {
            report.notes.push_back("no navigation file beside the observation file");
        }
        return report;
    } catch (const RinexError& e) {
        throw QualityCheckError(path.string() + ": " + e.what());
    }
}

void writeHtmlFile(const Report& report, std::string_view title, const fs::path& htmlPath) {
    const std::string page = htmlReport(report, title);
    std::ofstream out(htmlPath, std::ios::binary | std::ios::trunc);
    // Opening, writing and flushing are each checked, so a failure at any step gives the same
    // error; `trunc` replaces any earlier page.
    if (!out || !out.write(page.data(), static_cast<std::streamsize>(page.size())) ||
        !out.flush()) {
        throw QualityCheckError("cannot write " + htmlPath.string());
    }
}

void writeHtmlReport(const fs::path& logPath, const fs::path& htmlPath,
                     const Thresholds& thresholds) {
    // The page's title is the file name only, without its directory.
    writeHtmlFile(checkFile(logPath, thresholds), logPath.filename().string(), htmlPath);
}

}  // namespace zev::qc
