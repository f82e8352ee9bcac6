/*
 * Reads a RINEX 2 GPS observation text and its navigation text into Observations. readHeader takes
 * the version, the observation type list, the approximate position and the interval, and stops at
 * END OF HEADER. readRinex then walks the epoch records: a header line with flag and count, extra
 * lines for the satellite list, then each satellite's observation lines, of which only C1 and L1
 * for GPS PRN 1 to 32 are kept. Finally readNavigation appends the broadcast ephemerides it finds
 * in 8-line records. Only header problems throw RinexError; a bad field anywhere else reads as
 * none or as a fallback, and that record or value is dropped.
 */
#include "qc/rinex_input.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <vector>

#include "format/gps.h"

namespace zev::qc {

namespace {

// Header labels occupy columns 61 to 80; label reads 20 characters from here.
constexpr std::size_t kLabelColumn = 60;
constexpr std::size_t kObservationWidth = 16;  // F14.3, loss-of-lock and strength digits
// Observation values per line; a satellite with more types continues on the following lines.
constexpr std::size_t kObservationsPerLine = 5;
// Satellite ids per epoch line; longer lists continue on further lines in the same columns.
constexpr std::size_t kSatellitesPerLine = 12;
constexpr std::size_t kNavigationField = 19;  // D19.12

// Splits text into lines with '\r' stripped. The views point into the given text, which must stay
// alive while they are used.
class Lines {
  public:
    explicit Lines(std::string_view text) : m_text(text) {}
    bool next(std::string_view& line) {
        if (m_position >= m_text.size()) {
            return false;
        }
        std::size_t end = m_text.find('\n', m_position);
        if (end == std::string_view::npos) {
            end = m_text.size();
        }
        line = m_text.substr(m_position, end - m_position);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        // Stepping past the end of the text is fine because the size check above then ends the
        // iteration. A final line without '\n' is still returned, and a trailing '\n' yields no
        // extra empty line.
        m_position = end + 1;
        return true;
    }

  private:
    std::string_view m_text;
    std::size_t m_position = 0;
};

// Empty when the line ends before `start`, and shorter than `width` when it ends inside the field,
// since substr clamps; trailing blanks are often absent.
std::string_view field(std::string_view line, std::size_t start, std::size_t width) {
    if (start >= line.size()) {
        return {};
    }
    return line.substr(start, width);
}

std::string_view label(std::string_view line) {
    std::string_view l = field(line, kLabelColumn, 20);
    while (!l.empty() && l.back() == ' ') {
        l.remove_suffix(1);
    }
    return l;
}

// A number in a fixed field (blanks around it, D for the exponent); none when blank or bad.
std::optional<double> number(std::string_view text) {
    std::string s(text);
    std::replace(s.begin(), s.end(), 'D', 'E');
    std::replace(s.begin(), s.end(), 'd', 'e');
    const auto first = s.find_first_not_of(' ');
    if (first == std::string::npos) {
        return std::nullopt;
    }
    const auto last = s.find_last_not_of(' ');
    double value = 0.0;
    const char* begin = s.data() + first;
    const char* end = s.data() + last + 1;
    const auto [ptr, error] = std::from_chars(begin, end, value);
    if (error != std::errc() || ptr != end || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

// A whole number within int's range, else `fallback`.
int whole(double value, int fallback) {
    return std::isfinite(value) && std::fabs(value) < 1e9 ? static_cast<int>(value) : fallback;
}

int integer(std::string_view text, int fallback = -1) {
    // Blank or bad text becomes NaN, which whole maps to the fallback, -1 unless given.
    return whole(number(text).value_or(NAN), fallback);
}

// GPS seconds of a calendar time; a two-digit year from 80 on is of the 1900s.
std::optional<double> gpsSeconds(int year, int month, int day, int hour, int minute,
                                 double seconds) {
    // 80 becomes 1980, while 79 becomes 2079.
    if (year < 100) {
        year += year >= 80 ? 1900 : 2000;
    }
    // The bounds are loose: hour 24, minute 60 and seconds up to 61 pass and are added as they
    // are.
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 24 || minute < 0 ||
        minute > 60 || seconds < 0 || seconds > 61) {
        return std::nullopt;
    }
    const auto days = gps::daysFromCivil(year, month, day) - gps::kGpsEpochUnixDays;
    return static_cast<double>(days) * gps::kSecondsPerDay + hour * 3600.0 + minute * 60.0 +
           seconds;
}

struct ObservationHeader {
    std::vector<std::string> types;
    std::optional<gnss::Vec3> position;
    std::optional<double> interval;
};

// Reads up to END OF HEADER or the end of the text. It throws when no version line was seen or the
// version is outside [2, 3).
ObservationHeader readHeader(Lines& lines) {
    ObservationHeader header;
    std::string_view line;
    bool versionSeen = false;
    int typeCount = 0;
    while (lines.next(line)) {
        const std::string_view l = label(line);
        if (l == "RINEX VERSION / TYPE") {
            const auto version = number(field(line, 0, 9));
            if (!version || *version >= 3.0 || *version < 2.0) {
                throw RinexError("not a RINEX 2 observation file");
            }
            versionSeen = true;
        } else if (l == "# / TYPES OF OBSERV") {
            if (header.types.empty()) {
                // The type count is taken only from the first line with this label; continuation
                // lines add up to nine types each until the count is reached.
                typeCount = integer(field(line, 0, 6), 0);
            }
            for (std::size_t k = 0; k < 9 && static_cast<int>(header.types.size()) < typeCount;
                 ++k) {
                std::string_view type = field(line, 6 + 6 * k, 6);
                const auto first = type.find_first_not_of(' ');
                // Each type is cut to two characters after its leading blanks, and a blank slot
                // yields "". With "L1 L2 C1 P2 P1", C1 sits at index 2.
                header.types.emplace_back(first == std::string_view::npos ? ""
                                                                          : type.substr(first, 2));
            }
        } else if (l == "APPROX POSITION XYZ") {
            const auto x = number(field(line, 0, 14)), y = number(field(line, 14, 14)),
                       z = number(field(line, 28, 14));
            // An all-zero position is treated as unknown.
            if (x && y && z && (*x != 0 || *y != 0 || *z != 0)) {
                header.position = gnss::Vec3{*x, *y, *z};
            }
        } else if (l == "INTERVAL") {
            header.interval = number(field(line, 0, 10));
        } else if (l == "END OF HEADER") {
            break;
        }
    }
    if (!versionSeen) {
        throw RinexError("no RINEX VERSION / TYPE line");
    }
    return header;
}

// The index is the type's position within each satellite's observation record.
std::optional<std::size_t> typeIndex(const ObservationHeader& header, std::string_view type) {
    const auto it = std::find(header.types.begin(), header.types.end(), type);
    if (it == header.types.end()) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(it - header.types.begin());
}

// Skips the header, then treats every 8 lines as one record. There is no check for record
// boundaries, so any extra line shifts all later records.
void readNavigation(std::string_view text, Observations& session) {
    Lines lines(text);
    std::string_view line;
    while (lines.next(line)) {
        if (label(line) == "END OF HEADER") {
            break;
        }
    }
    std::vector<std::string_view> record;
    while (lines.next(line)) {
        record.push_back(line);
        if (record.size() < 8) {
            continue;
        }
        // Four values a line from column 4 after the first line's three clock terms.
        auto value = [&](std::size_t row, std::size_t column) {
            // Row 0 holds the id and epoch in its first 22 columns, so its columns 1 to 3 start at
            // 22, 41 and 60. Other rows start at 3, 22, 41 and 60 for columns 0 to 3.
            const std::size_t start =
                row == 0 ? 22 + kNavigationField * (column - 1) : 3 + kNavigationField * column;
            return number(field(record[row], start, kNavigationField)).value_or(NAN);
        };
        nav::Ephemeris e;
        e.af0 = value(0, 1), e.af1 = value(0, 2), e.af2 = value(0, 3);
        e.iode = whole(value(1, 0), 0), e.crs = value(1, 1), e.deltaN = value(1, 2),
        e.m0 = value(1, 3);
        e.cuc = value(2, 0), e.e = value(2, 1), e.cus = value(2, 2), e.sqrtA = value(2, 3);
        e.toe = value(3, 0), e.cic = value(3, 1), e.omega0 = value(3, 2), e.cis = value(3, 3);
        e.i0 = value(4, 0), e.crc = value(4, 1), e.omega = value(4, 2), e.omegaDot = value(4, 3);
        e.idot = value(5, 0);
        const double week = value(5, 2), health = value(6, 1);
        e.tgd = value(6, 2);
        e.iodc = whole(value(6, 3), 0);
        // The record's own epoch is not parsed; the clock reference time is taken to equal toe.
        e.toc = e.toe;
        const int prn = integer(field(record[0], 0, 2), 0);
        // Cleared before any `continue`, so the next record starts fresh. The lambda reads
        // `record` by reference, so this must come after its last call.
        record.clear();
        const bool complete = std::isfinite(e.sqrtA) && std::isfinite(e.toe) &&
                              std::isfinite(e.m0) && std::isfinite(e.omega0) &&
                              std::isfinite(e.i0) && std::isfinite(health) && e.sqrtA > 0;
        // Records with PRN outside 1 to 32 or with a missing orbit or health value are dropped
        // silently.
        if (prn < 1 || prn > 32 || !complete) {
            continue;
        }
        // The week is reduced modulo gps::kWeekRollover.
        e.week10 = whole(week, 0) % gps::kWeekRollover;
        e.health = whole(health, 1);
        // Blank optional terms read as NaN; setting them to 0 keeps NaN out of later orbit
        // arithmetic.
        for (double* v : {&e.af0, &e.af1, &e.af2, &e.crs, &e.deltaN, &e.cuc, &e.e, &e.cus, &e.cic,
                          &e.cis, &e.crc, &e.omega, &e.omegaDot, &e.idot, &e.tgd}) {
            if (!std::isfinite(*v)) {
                *v = 0.0;
            }
        }
        session.ephemerides.push_back({prn, e});
    }
}

}  // namespace

bool isRinex(std::string_view text) {
    // Only the first line is checked. Text without '\n' is checked whole, because find returns
    // npos and substr clamps.
    const std::string_view first = text.substr(0, text.find('\n'));
    return first.find("RINEX VERSION / TYPE") != std::string_view::npos;
}

Observations readRinex(std::string_view observation, std::string_view navigation) {
    Lines lines(observation);
    const ObservationHeader header = readHeader(lines);
    const auto c1 = typeIndex(header, "C1");
    const auto l1 = typeIndex(header, "L1");
    // Both C1 and L1 must be among the types; nothing else is used.
    if (!c1 || !l1) {
        throw RinexError("the observation types hold no C1 and L1");
    }
    Observations session;
    session.loggedInterval = header.interval;
    session.approximatePosition = header.position;
    // Observation lines per satellite, rounded up: 7 types take 2 lines.
    const std::size_t typeLines =
        (header.types.size() + kObservationsPerLine - 1) / kObservationsPerLine;
    std::string_view line;
    while (lines.next(line)) {
        // The flag is in column 29 and the count in columns 30 to 32. A line whose count reads as
        // none is not an epoch header and is skipped alone.
        const int flag = integer(field(line, 28, 1), -1);
        const int count = integer(field(line, 29, 3), -1);
        if (count < 0) {
            continue;
        }
        // Flags 2 to 5 are event records whose count is the number of header lines that follow.
        // Those lines are skipped so they are not read as observations.
        if (flag >= 2 && flag <= 5) {
            for (int k = 0; k < count && lines.next(line);) {
                ++k;
            }
            continue;
        }
        // A blank seconds field becomes -1, which gpsSeconds rejects, so the epoch ends up without
        // a time.
        const auto time =
            gpsSeconds(integer(field(line, 1, 2)), integer(field(line, 4, 2)),
                       integer(field(line, 7, 2)), integer(field(line, 10, 2)),
                       integer(field(line, 13, 2)), number(field(line, 15, 11)).value_or(-1.0));
        std::vector<std::string> satellites;
        std::string_view listLine = line;
        // Slot 0 of every twelfth satellite starts on a new line; if the text ends early, the list
        // stays short.
        for (int k = 0; k < count; ++k) {
            const std::size_t slot = static_cast<std::size_t>(k) % kSatellitesPerLine;
            if (k > 0 && slot == 0 && !lines.next(listLine)) {
                break;
            }
            satellites.emplace_back(field(listLine, 32 + 3 * slot, 3));
        }
        // Time 0 stands in for an invalid time. The epoch is still read to the end, so the
        // following lines stay aligned, and is dropped below.
        Epoch epoch{.time = time.value_or(0.0), .satellites = {}};
        for (const std::string& satellite : satellites) {
            std::string record;
            for (std::size_t k = 0; k < typeLines; ++k) {
                std::string_view part;
                if (!lines.next(part)) {
                    break;
                }
                std::string padded(part);
                // Each line is padded to 80 characters, so a value at index i always starts at i *
                // 16 even when trailing blanks are missing. Width 14 skips the loss-of-lock and
                // strength digits.
                padded.resize(kObservationWidth * kObservationsPerLine, ' ');
                record += padded;
            }
            const char system = satellite.empty() ? ' ' : satellite[0];
            const int prn = integer(field(satellite, 1, 2), 0);
            const auto code = number(field(record, *c1 * kObservationWidth, 14));
            const auto carrier = number(field(record, *l1 * kObservationWidth, 14));
            // A blank system letter is accepted like 'G'. A satellite lacking either value is left
            // out of the epoch.
            if ((system == 'G' || system == ' ') && prn >= 1 && prn <= 32 && code && carrier) {
                epoch.satellites.push_back({prn, *code, *carrier});
            }
        }
        // Only epochs with a valid time and flag 0 or 1 are kept. A blank flag reads -1 and is
        // also kept, while flags of 6 and above are read but dropped.
        if (time && flag <= 1) {
            session.epochs.push_back(std::move(epoch));
        }
    }
    // The session counts as dated when the first kept epoch has a time after GPS second 0.
    session.dated = !session.epochs.empty() && session.epochs.front().time > 0;
    readNavigation(navigation, session);
    return session;
}

}  // namespace zev::qc
