/*
 * Parses an observation body back into ObservationRecord values, so that RINEX 2.11 and 3.04
 * output of one log can be compared record by record. readObservationRecords picks the version
 * from the first line. It then reads each record as an epoch line, then, for RINEX 2 epochs, the
 * satellite list with any continuation lines, then `count` lines. Event lines are kept whole;
 * epoch lines are reduced to one "sat C1 L1 LLI D1" string per satellite. field cuts and trims
 * fixed columns, and number and seconds convert them, so a blank or non-numeric field makes
 * std::stoi or std::stod throw.
 */
#include "observation_reader.h"

#include <fmt/format.h>

#include <stdexcept>
#include <string_view>

#include "log_fixture.h"

namespace zev::rinex::test {

namespace {

// Columns `first` to `last` (1-based) of `line`, trimmed; blank past the line's end.
std::string field(std::string_view line, std::size_t first, std::size_t last) {
    // A line that ends before `first` reads as blank; one that ends inside the range is cut short
    // by substr instead of failing.
    if (line.size() < first) {
        return {};
    }
    std::string_view text = line.substr(first - 1, last - first + 1);
    const auto begin = text.find_first_not_of(' ');
    if (begin == std::string_view::npos) {
        return {};
    }
    text = text.substr(begin);
    // begin found a non-space, so find_last_not_of cannot return npos here.
    return std::string(text.substr(0, text.find_last_not_of(' ') + 1));
}

int number(std::string_view line, std::size_t first, std::size_t last) {
    return std::stoi(field(line, first, last));
}

// Seconds with seven decimals, whatever leading zeros the writer put.
std::string seconds(std::string_view line, std::size_t first, std::size_t last) {
    // Reformatting makes both versions' seconds compare equal: "0.5000000" and "0.5" both become
    // "0.5000000".
    return fmt::format("{:.7f}", std::stod(field(line, first, last)));
}

std::string satellite(char system, int prn) {
    // Zero-pads the number, so RINEX 2's "G 5" and RINEX 3's "G05" both become "G05".
    return fmt::format("{}{:02}", system, prn);
}

struct EpochLine {
    std::string time;
    int flag = 0;
    int count = 0;
};

EpochLine rinex2EpochLine(std::string_view line) {
    EpochLine epoch{.time = {}, .flag = number(line, 29, 29), .count = number(line, 30, 32)};
    // Columns 1-26 are blank when an event is written without its epoch; time then stays empty.
    if (!field(line, 1, 26).empty()) {
        epoch.time = fmt::format("{:04} {:02} {:02} {:02} {:02} {}", 2000 + number(line, 2, 3),
                                 number(line, 4, 6), number(line, 7, 9), number(line, 10, 12),
                                 number(line, 13, 15), seconds(line, 17, 26));
    }
    return epoch;
}

EpochLine rinex3EpochLine(std::string_view line) {
    if (line.empty() || line[0] != '>') {
        throw std::runtime_error(fmt::format("not an epoch line: \"{}\"", line));
    }
    EpochLine epoch{.time = {}, .flag = number(line, 32, 32), .count = number(line, 33, 35)};
    if (!field(line, 2, 29).empty()) {
        epoch.time = fmt::format("{} {} {} {} {} {}", field(line, 3, 6), field(line, 8, 9),
                                 field(line, 11, 12), field(line, 14, 15), field(line, 17, 18),
                                 seconds(line, 19, 29));
    }
    return epoch;
}

}  // namespace

std::vector<ObservationRecord> readObservationRecords(const std::string& observationFile) {
    const auto all = lines(observationFile);
    // Only "3.04" in columns 1-9 selects RINEX 3; any other first line is read as RINEX 2.
    const bool rinex3 = !all.empty() && field(all[0], 1, 9) == "3.04";
    const auto body = bodyLines(observationFile);
    std::vector<ObservationRecord> records;
    for (std::size_t i = 0; i < body.size();) {
        const EpochLine epoch = rinex3 ? rinex3EpochLine(body[i]) : rinex2EpochLine(body[i]);
        ObservationRecord record{.time = epoch.time, .flag = epoch.flag, .lines = {}};
        std::vector<std::string> prns;
        // Only RINEX 2 epochs list their satellites in the epoch header. RINEX 3 names the
        // satellite on each observation line, and events list none.
        if (!rinex3 && epoch.flag == 0) {
            // The satellite list: twelve on the epoch line, the rest on continuation lines.
            for (int sat = 0; sat < epoch.count; ++sat) {
                // Twelve satellites fit on a line. With 14 satellites, sat 12 has onLine 0 and
                // moves i to the continuation line.
                const std::size_t onLine = static_cast<std::size_t>(sat % 12);
                if (sat > 0 && onLine == 0) {
                    ++i;
                }
                const std::string& line = body.at(i);
                // Entry k has its system letter at column 33 + 3k and its two-digit number in the
                // two columns after it.
                prns.push_back(satellite(line.at(32 + 3 * onLine),
                                         number(line, 34 + 3 * onLine, 35 + 3 * onLine)));
            }
        }
        // Steps past the epoch line, or past its last continuation line when the list ran over.
        ++i;
        // body.at throws std::out_of_range if the file ends before `count` lines have been read.
        for (int n = 0; n < epoch.count; ++n, ++i) {
            const std::string& line = body.at(i);
            if (epoch.flag != 0) {
                record.lines.push_back(line);
            } else if (rinex3) {
                record.lines.push_back(fmt::format("{} {} {} {} {}", field(line, 1, 3),
                                                   field(line, 4, 17), field(line, 20, 33),
                                                   field(line, 34, 34), field(line, 36, 49)));
            } else {
                // RINEX 2 writes L1 before C1, so the fields are reordered to match the RINEX 3
                // string: C1 from 17-30, L1 from 1-14, LLI at 15, D1 from 33-46.
                record.lines.push_back(fmt::format(
                    "{} {} {} {} {}", prns.at(static_cast<std::size_t>(n)), field(line, 17, 30),
                    field(line, 1, 14), field(line, 15, 15), field(line, 33, 46)));
            }
        }
        records.push_back(std::move(record));
    }
    return records;
}

}  // namespace zev::rinex::test
