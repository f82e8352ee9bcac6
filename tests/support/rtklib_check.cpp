/*
 * Runs rnx2rtkp on a RINEX observation and navigation pair with a small config file it writes. It
 * then reads the solution file and the truth JSON into maps with the same key: GPS week and time
 * of week rounded to whole milliseconds. The two maps are compared epoch by epoch, and the
 * messages are capped at kReportedErrors. Rounding to milliseconds lets a truth time such as
 * 345600.0 and a solution printed as 345600.000 meet on one key.
 */
#include "rtklib_check.h"

#include <fmt/format.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>

#include "format/gps.h"
#include "test_support.h"

namespace zev::test {

namespace {

namespace fs = std::filesystem;

// Caps the messages collected. A message about a mismatch in counts also counts toward the cap,
// and the loop stops as soon as six are held.
constexpr std::size_t kReportedErrors = 6;

using EpochKey = std::pair<int, long long>;  // week, time of week [ms]

struct Position {
    double x, y, z;
};

// nlohmann::json at() throws if an epoch lacks a field. Two epochs that round to the same
// millisecond keep the last one.
std::map<EpochKey, Position> truthEpochs(const fs::path& truth) {
    std::ifstream in(truth);
    const auto json = nlohmann::json::parse(in);
    std::map<EpochKey, Position> epochs;
    for (const auto& e : json.at("epochs")) {
        const auto tow = std::llround(e.at("tow").get<double>() * 1000.0);
        epochs[{e.at("week").get<int>(), tow}] = {e.at("x"), e.at("y"), e.at("z")};
    }
    return epochs;
}

// Solution lines "yyyy/mm/dd hh:mm:ss.sss x y z ..." of rnx2rtkp -e.
std::map<EpochKey, Position> solutions(const fs::path& pos) {
    std::ifstream in(pos);
    std::map<EpochKey, Position> result;
    std::string line;
    while (std::getline(in, line)) {
        // Blank lines and header lines starting with '%' are skipped. So is any line that does not
        // give all nine fields.
        if (line.empty() || line[0] == '%') {
            continue;
        }
        int year = 0, month = 0, day = 0, hour = 0, minute = 0;
        double second = 0;
        Position p{};
        if (std::sscanf(line.c_str(), "%d/%d/%d %d:%d:%lf %lf %lf %lf", &year, &month, &day, &hour,
                        &minute, &second, &p.x, &p.y, &p.z) != 9) {
            continue;
        }
        // The day count from the GPS epoch gives the week by division and the day within the week
        // by remainder. For example, 10 days gives week 1 and a time of week that starts 3 whole
        // days in.
        const auto days = gps::daysFromCivil(year, month, day) - gps::kGpsEpochUnixDays;
        const double tow = static_cast<double>(days % 7) * gps::kSecondsPerDay + hour * 3600.0 +
                           minute * 60.0 + second;
        result[{static_cast<int>(days / 7), std::llround(tow * 1000.0)}] = p;
    }
    return result;
}

}  // namespace

// `required` is set from the environment whether or not the reader is found. The shell's `command
// -v` exits with 0 only when rnx2rtkp is on the PATH.
bool rtklibAvailable(bool& required) {
    required = std::getenv("ZEV_REQUIRE_ORACLES") != nullptr;
    return std::system("command -v rnx2rtkp >/dev/null 2>&1") == 0;
}

std::vector<std::string> rtklibPositionErrors(const fs::path& observation,
                                              const fs::path& navigation, const fs::path& truth,
                                              const fs::path& workDir) {
    writeText(workDir / "spp.conf", "pos1-ionoopt       =off\npos1-tropopt       =off\n");
    const auto pos = workDir / "solution.pos";
    const auto solve = "rnx2rtkp -k " + shellQuoted(workDir / "spp.conf") +
                       " -p 0 -m 10 -sys G -e -o " + shellQuoted(pos) + " " +
                       shellQuoted(observation) + " " + shellQuoted(navigation) + " 2>/dev/null";
    // A nonzero exit ends the check with a single message giving the command line.
    if (std::system(solve.c_str()) != 0) {
        return {"failed: " + solve};
    }
    const auto expected = truthEpochs(truth);
    const auto solved = solutions(pos);
    std::vector<std::string> errors;
    if (expected.empty()) {
        errors.push_back("the truth holds no epoch");
    }
    // Solutions for epochs outside the truth are reported only through this count. The loop below
    // walks the truth's epochs alone.
    if (solved.size() != expected.size()) {
        errors.push_back(fmt::format("{} solutions for {} epochs", solved.size(), expected.size()));
    }
    for (const auto& [key, want] : expected) {
        if (errors.size() >= kReportedErrors) {
            break;
        }
        const auto found = solved.find(key);
        if (found == solved.end()) {
            errors.push_back(fmt::format("no solution at week {} {} ms", key.first, key.second));
            continue;
        }
        const auto& got = found->second;
        // The error is the straight-line distance between the solved and true coordinates.
        const double error = std::hypot(got.x - want.x, got.y - want.y, got.z - want.z);
        if (error > kRtklibTolerance) {
            errors.push_back(
                fmt::format("week {} {} ms: {} m from the truth", key.first, key.second, error));
        }
    }
    return errors;
}

}  // namespace zev::test
