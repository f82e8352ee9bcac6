/*
 * Renders the report as plain text for an 80-column terminal in a fixed order: session,
 * satellites, signal, ephemerides, positions, notes, then the verdict. Each append helper writes
 * its section onto one shared output string. Any list of variable length goes through wrapped,
 * which folds it at kWidth. gpsTimeText and durationText are also exported and used by the JSON
 * report for its time text. The helpers only read the Report, and none of them skips a later
 * section, so a section with no data prints a one-line placeholder.
 */
#include "qc/report_text.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string_view>

#include "format/gps.h"
#include "rawlog/blocks.h"

namespace zev::qc {

namespace {

// Wrap limit for wrapped. A single item longer than this is still printed whole on its line.
constexpr int kWidth = 80;
constexpr double kDegree = gps::kPi / 180.0;

// `items` joined by ", " after `prefix` and wrapped at the terminal's width, the lines after
// the first indented under the first item.
std::string wrapped(const std::vector<std::string>& items, std::string_view prefix) {
    // `line` is the line being filled; `out` collects the lines already finished.
    std::string out;
    std::string line(prefix);
    bool first = true;
    for (const std::string& item : items) {
        const std::string piece = first ? item : ", " + item;
        // `!first` keeps the first item on the prefix line even when it is too long, so the output
        // never starts with an empty prefix line.
        if (!first && line.size() + piece.size() > static_cast<std::size_t>(kWidth)) {
            // The separating comma goes at the end of the finished line, and the next line starts
            // directly with the item, aligned under the first item.
            out += line + ",\n";
            line = std::string(prefix.size(), ' ') + item;
        } else {
            line += piece;
        }
        first = false;
    }
    // The last line always ends with a newline. With no items the output is just the prefix and a
    // newline.
    return out + line + "\n";
}

void appendSession(std::string& out, const Report& report) {
    const SessionFigures& s = report.session;
    out += "Session\n";
    // With no start there is nothing to time, so the section stops after one line. The code below
    // expects `end` to be set whenever `start` is.
    if (!s.start) {
        out += "  no measurement epochs\n";
        return;
    }
    out += fmt::format("  start {}  end {}  (GPS time{})\n", gpsTimeText(*s.start),
                       gpsTimeText(*s.end), s.dated ? "" : ", undated");
    // When no epochs are expected the percentage is 0 instead of a division by zero; 3590 present
    // of 3600 expected prints 99.7 %.
    out += fmt::format("  duration {}, interval {:g} s, epochs {} of {} expected ({:.1f} %)\n",
                       durationText(s.duration), s.interval, s.presentEpochs, s.expectedEpochs,
                       s.expectedEpochs > 0 ? 100.0 * static_cast<double>(s.presentEpochs) /
                                                  static_cast<double>(s.expectedEpochs)
                                            : 0.0);
    if (s.gaps.empty()) {
        out += "  gaps: none\n";
    } else {
        std::vector<std::string> gaps;
        for (const Gap& gap : s.gaps) {
            // substr(11) drops the "YYYY-MM-DD " part of gpsTimeText, leaving "HH:MM:SS.t".
            gaps.push_back(
                fmt::format("{} for {:g} s", gpsTimeText(gap.start).substr(11), gap.length));
        }
        out += wrapped(gaps, fmt::format("  gaps ({}): ", s.gaps.size()));
    }
    const FeatureCounts& f = s.features;
    out += fmt::format("  events {}: points {}, lines {}, areas {}, sites {}, vertices {}\n",
                       s.events.size(), f.points, f.lines, f.areas, f.sites, f.vertices);
}

void appendSatellites(std::string& out, const Report& report) {
    out += fmt::format("Satellites ({} tracked)\n", report.satellites.size());
    out += "  PRN  epochs  arcs  max el  CMC RMS [m]\n";
    for (const SatelliteFigures& sat : report.satellites) {
        // Combined RMS over all arcs, each weighted by its epochs. For RMS 0.3 over 100 epochs and
        // 0.4 over 300, squares = 9 + 48 = 57 and samples = 400, giving sqrt(0.1425) = 0.377. Arcs
        // without an RMS are left out; if none has one, "-" is printed.
        double squares = 0.0;
        int samples = 0;
        for (const Arc& arc : sat.arcs) {
            if (arc.cmcRms) {
                squares += *arc.cmcRms * *arc.cmcRms * arc.epochs;
                samples += arc.epochs;
            }
        }
        // Field widths match the header row above, so the columns line up.
        out += fmt::format("  G{:02}  {:6}  {:4}  {:>6}  {:>11}\n", sat.prn, sat.epochs,
                           sat.arcs.size(),
                           sat.maxElevation ? fmt::format("{:.1f}", *sat.maxElevation) : "-",
                           samples > 0 ? fmt::format("{:.3f}", std::sqrt(squares / samples)) : "-");
    }
    if (report.epochs.empty()) {
        return;
    }
    // Starting from the first epoch rather than from 0 keeps the minimum correct.
    int least = report.epochs.front().tracked, most = least;
    double sum = 0;
    for (const EpochFigures& e : report.epochs) {
        least = std::min(least, e.tracked);
        most = std::max(most, e.tracked);
        sum += e.tracked;
    }
    out += fmt::format("  tracked per epoch: {} to {}, mean {:.1f}\n", least, most,
                       sum / static_cast<double>(report.epochs.size()));
    // The DOP summary is only printed when report.elevations is set; otherwise the section ends
    // after the tracked counts.
    if (!report.elevations) {
        return;
    }
    std::vector<double> pdops;
    // Each maximum is taken on its own and may come from a different epoch. The start value 0
    // holds because DOPs are not negative.
    double gdop = 0, hdop = 0, vdop = 0;
    for (const EpochFigures& e : report.epochs) {
        if (e.dop) {
            pdops.push_back(e.dop->pdop);
            gdop = std::max(gdop, e.dop->gdop);
            hdop = std::max(hdop, e.dop->hdop);
            vdop = std::max(vdop, e.dop->vdop);
        }
    }
    // No epoch carried a DOP, so there is no mean or maximum to print.
    if (pdops.empty()) {
        out += "  DOP: never four satellites above the mask\n";
        return;
    }
    double mean = 0;
    for (const double p : pdops) {
        // Mean built as the sum of p / n, term by term.
        mean += p / static_cast<double>(pdops.size());
    }
    out += fmt::format(
        "  above {:g} deg: PDOP mean {:.2f}, max {:.2f} (GDOP {:.2f}, HDOP {:.2f}, VDOP {:.2f} "
        "max)\n",
        report.thresholds.maskDeg, mean, *std::max_element(pdops.begin(), pdops.end()), gdop, hdop,
        vdop);
    out += fmt::format("  epochs with DOP: {} of {}\n", pdops.size(), report.epochs.size());
}

void appendSignal(std::string& out, const Report& report) {
    out += "Signal\n";
    if (report.slips.empty()) {
        out += "  cycle slips: none\n";
    } else {
        std::vector<std::string> slips;
        for (const Slip& slip : report.slips) {
            slips.push_back(fmt::format("G{:02} {} {:+.1f} cyc", slip.prn,
                                        gpsTimeText(slip.time).substr(11, 8), slip.cycles));
        }
        out += wrapped(slips, fmt::format("  cycle slips ({}): ", report.slips.size()));
    }
    if (report.clockJumps.empty()) {
        out += "  receiver clock jumps: none\n";
    } else {
        std::vector<std::string> jumps;
        for (const ClockJump& jump : report.clockJumps) {
            jumps.push_back(
                fmt::format("{} {:+} ms", gpsTimeText(jump.time).substr(11, 8), jump.milliseconds));
        }
        out +=
            wrapped(jumps, fmt::format("  receiver clock jumps ({}): ", report.clockJumps.size()));
    }
}

void appendEphemerides(std::string& out, const Report& report) {
    out += "Ephemerides\n";
    if (report.ephemerides.empty()) {
        out += "  none in the file\n";
        return;
    }
    int sets = 0;
    double age = 0;
    std::vector<std::string> unhealthy;
    for (const EphemerisFigures& e : report.ephemerides) {
        sets += e.sets;
        // Sets without an age count as 0, so if no set has one, the largest age shows as "0 s".
        age = std::max(age, e.maxAge.value_or(0.0));
        if (e.unhealthySets > 0) {
            unhealthy.push_back(
                fmt::format("G{:02} ({} of {} sets)", e.prn, e.unhealthySets, e.sets));
        }
    }
    out += fmt::format("  {} sets for {} satellites, largest age when used {}\n", sets,
                       report.ephemerides.size(), durationText(age));
    if (!unhealthy.empty()) {
        out += wrapped(unhealthy, "  unhealthy: ");
    }
    if (!report.withoutEphemeris.empty()) {
        std::vector<std::string> prns;
        for (const int prn : report.withoutEphemeris) {
            prns.push_back(fmt::format("G{:02}", prn));
        }
        out += wrapped(prns, "  tracked without ephemeris: ");
    }
}

void appendPositions(std::string& out, const Report& report) {
    const PositionFigures& p = report.positions;
    out += "Positions\n";
    if (p.fixesByMode.empty()) {
        out += "  no fixes of the receiver\n";
        return;
    }
    // By kind of fix, as the conversions and the export name them.
    std::map<rawlog::Solution, int> byKind;
    // Several receiver modes can map to the same rawlog::Solution, and their counts are added. The
    // std::map then lists the kinds in the order of their Solution values.
    for (const auto& [mode, count] : p.fixesByMode) {
        byKind[rawlog::solutionOfMode(static_cast<std::uint8_t>(mode))] += count;
    }
    std::vector<std::string> kinds;
    for (const auto& [kind, count] : byKind) {
        kinds.push_back(fmt::format("{} {}", count, rawlog::solutionName(kind)));
    }
    out += wrapped(kinds, fmt::format("  fixes ({} usable): ", p.usableFixes));
    if (p.stdDevEnu) {
        out += fmt::format("  std dev east {:.2f} m, north {:.2f} m, up {:.2f} m ({})\n",
                           (*p.stdDevEnu)[0], (*p.stdDevEnu)[1], (*p.stdDevEnu)[2],
                           p.isStatic ? "static" : "moving");
    }
    // The mean position is only meaningful for a receiver that stayed still, so it is printed only
    // for static sessions.
    if (p.isStatic && p.meanGeodetic) {
        out += fmt::format("  mean position: lat {:.8f} lon {:.8f} deg, h {:.3f} m\n",
                           p.meanGeodetic->latitude / kDegree, p.meanGeodetic->longitude / kDegree,
                           p.meanGeodetic->height);
    }
}

}  // namespace

std::string gpsTimeText(double gpsSeconds) {
    // floor moves negative seconds to the previous day, so the second of day stays in [0, 86400).
    const double days = std::floor(gpsSeconds / gps::kSecondsPerDay);
    double second = gpsSeconds - days * gps::kSecondsPerDay;
    // Tenths rounded up to a whole day move to the next one.
    auto dayIndex = static_cast<std::int64_t>(days);
    // 86399.96 s of day rounds to 864000 tenths, which would print 24:00:00.0. The check prints
    // 00:00:00.0 of the next day instead.
    if (std::round(second * 10.0) >= gps::kSecondsPerDay * 10.0) {
        ++dayIndex;
        second = 0.0;
    }
    const gps::Date date = gps::civilFromDays(gps::kGpsEpochUnixDays + dayIndex);
    // 37800.25 s gives tenths = 378003. That is 378003 / 36000 = 10 h, 378003 / 600 % 60 = 30 min,
    // 378003 / 10 % 60 = 0 s and 378003 % 10 = 3, so "10:30:00.3". Hours stay below 24 because of
    // the check above.
    const long long tenths = std::llround(second * 10.0);
    return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}.{}", date.year, date.month, date.day,
                       tenths / 36000, tenths / 600 % 60, tenths / 10 % 60, tenths % 10);
}

std::string durationText(double seconds) {
    // Rounding comes first, so 59.6 s becomes 60 and prints "1 min 00 s"; 3930 s prints "1 h 05
    // min 30 s".
    const long long s = std::llround(seconds);
    if (s < 60) {
        return fmt::format("{} s", s);
    }
    if (s < 3600) {
        return fmt::format("{} min {:02} s", s / 60, s % 60);
    }
    return fmt::format("{} h {:02} min {:02} s", s / 3600, s / 60 % 60, s % 60);
}

std::string textReport(const Report& report) {
    std::string out;
    appendSession(out, report);
    appendSatellites(out, report);
    appendSignal(out, report);
    appendEphemerides(out, report);
    appendPositions(out, report);
    // Each note is passed to wrapped as a single item, so it is prefixed but never broken, however
    // long.
    for (const std::string& note : report.notes) {
        out += wrapped({note}, "Note: ");
    }
    out += report.verdict.good ? "Verdict: good for processing\n" : "Verdict: not good:\n";
    for (const std::string& reason : report.verdict.reasons) {
        out += wrapped({reason}, "  - ");
    }
    return out;
}

}  // namespace zev::qc
