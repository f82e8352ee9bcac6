/*
 * Builds a self-contained HTML page for a Report: the text report in a pre block, then five inline
 * SVG figures in a fixed order (skyplot, visibility timeline, satellite counts with PDOP, code
 * minus carrier, fix scatter). Each figure is one string made of svgOpen, its drawing and
 * kSvgClose. Frame maps data ranges onto the plot area inside fixed margins, and stepFor thins
 * long series so the page stays small. Text taken from the report or the title goes through
 * escaped before it is placed in the markup.
 */
#include "qc/report_html.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "format/gps.h"
#include "qc/report_text.h"

namespace zev::qc {

namespace {

// Degrees to radians, for the skyplot's azimuths.
constexpr double kDegree = gps::kPi / 180.0;
// E.g. 4000 points give a step of 3, so 1334 are drawn.
constexpr std::size_t kMaxPointsPerSeries = 1500;  // beyond this a series is thinned evenly
// SVG units of the viewBox; the plot area inside the margins is 648 wide and 250 high.
constexpr double kWidth = 760, kHeight = 300;
constexpr double kLeft = 56, kRight = 56, kTop = 16, kBottom = 34;

// Replaces the four characters that would end text or a double-quoted attribute value; everything
// else, multi-byte UTF-8 included, is copied unchanged.
std::string escaped(std::string_view text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '&':
                out += "&amp;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string colourOf(int prn) {
    // Multiplying by 137 spreads neighbouring PRNs around the hue circle: PRN 1 gets 137, PRN 2
    // gets 274, PRN 3 gets 51.
    return fmt::format("hsl({},70%,40%)", (prn * 137) % 360);
}

// Every k-th index so that at most kMaxPointsPerSeries remain, the last one kept.
std::size_t stepFor(std::size_t size) {
    // Ceiling division: 1500 gives 1, 1501 gives 2; sizes 0 and 1 still give 1, so loops always
    // advance.
    return std::max<std::size_t>(1, (size + kMaxPointsPerSeries - 1) / kMaxPointsPerSeries);
}

// A rectangular plot: data ranges mapped onto the SVG's area inside the margins.
struct Frame {
    // Ranges x0..x1 across and y0..y1 upward; callers keep x1 > x0 and y1 > y0 so the divisions
    // are defined.
    double x0, x1, y0, y1;
    double x(double v) const { return kLeft + (v - x0) / (x1 - x0) * (kWidth - kLeft - kRight); }
    // SVG y grows downward, so y1 lands on kTop and y0 on the bottom edge of the plot area.
    double y(double v) const { return kTop + (y1 - v) / (y1 - y0) * (kHeight - kTop - kBottom); }
};

std::string svgOpen(std::string_view id, std::string_view title) {
    // `title` and `id` go in unescaped; every caller passes literal strings.
    return fmt::format(
        "<figure><figcaption>{}</figcaption>\n<svg id=\"{}\" "
        "viewBox=\"0 0 {} {}\" width=\"{}\" height=\"{}\">\n",
        title, id, kWidth, kHeight, kWidth, kHeight);
}

const char* const kSvgClose = "</svg></figure>\n";

// Axes with a few labelled ticks; times as hours and minutes of the GPS day. Without `yLabel`
// the vertical axis has no scale (rows of a timeline).
std::string axes(const Frame& f, bool timeAxis, std::string_view yLabel) {
    std::string out = fmt::format(
        "<rect x=\"{}\" y=\"{}\" width=\"{}\" height=\"{}\" fill=\"none\" stroke=\"#888\"/>\n",
        kLeft, kTop, kWidth - kLeft - kRight, kHeight - kTop - kBottom);
    // Five ticks, at the ends and the quarters of each range.
    for (int k = 0; k <= 4; ++k) {
        const double xv = f.x0 + (f.x1 - f.x0) * k / 4.0;
        const std::string text =
            timeAxis ? gpsTimeText(xv).substr(11, 5) : fmt::format("{:.3g}", xv);
        out += fmt::format(
            "<text x=\"{:.1f}\" y=\"{}\" font-size=\"11\" text-anchor=\"middle\">{}</text>\n",
            f.x(xv), kHeight - kBottom + 14, text);
        const double yv = f.y0 + (f.y1 - f.y0) * k / 4.0;
        // Timelines skip the vertical labels but keep the time labels drawn above.
        if (yLabel.empty()) {
            continue;
        }
        out += fmt::format(
            "<text x=\"{}\" y=\"{:.1f}\" font-size=\"11\" text-anchor=\"end\">{:.3g}</text>\n",
            kLeft - 4, f.y(yv) + 4, yv);
    }
    out +=
        fmt::format("<text x=\"4\" y=\"{}\" font-size=\"11\">{}</text>\n", kTop - 4 + 12, yLabel);
    return out;
}

std::string emptyNote(std::string_view why) {
    return fmt::format(
        "<text x=\"{}\" y=\"{}\" font-size=\"14\" text-anchor=\"middle\">{}</text>\n", kWidth / 2,
        kHeight / 2, escaped(why));
}

// Without epochs the axis runs 0..1; a single epoch at 1000 gives 1000..1001, so the horizontal
// range is never empty.
std::pair<double, double> timeRange(const Report& report) {
    const auto& s = report.session;
    const double start = s.start.value_or(0.0), end = s.end.value_or(1.0);
    return {start, end > start ? end : start + 1.0};
}

std::string skyplot(const Report& report) {
    std::string out = svgOpen("skyplot", "Skyplot: each satellite's track (north up)");
    // The horizon lies at `radius` (130) and the zenith at the centre, with the distance linear in
    // 90 minus elevation.
    const double cx = kWidth / 2, cy = kHeight / 2, radius = kHeight / 2 - 20;
    for (const double el : {0.0, 30.0, 60.0}) {
        out += fmt::format(
            "<circle cx=\"{}\" cy=\"{}\" r=\"{:.1f}\" fill=\"none\" stroke=\"#bbb\"/>\n", cx, cy,
            radius * (90.0 - el) / 90.0);
    }
    out +=
        fmt::format("<text x=\"{}\" y=\"{}\" font-size=\"11\">N</text>\n", cx - 4, cy - radius - 4);
    bool any = false;
    for (const SatelliteFigures& sat : report.satellites) {
        if (sat.track.empty()) {
            continue;
        }
        std::string d;
        const std::size_t step = stepFor(sat.track.size());
        double lastX = 0, lastY = 0;
        for (std::size_t i = 0; i < sat.track.size(); i += step) {
            const TrackPoint& p = sat.track[i];
            // Points below the horizon are drawn on its circle, so every track stays inside the
            // plot.
            const double r = radius * (90.0 - std::max(p.elevation, 0.0)) / 90.0;
            // Azimuth turns clockwise from north: sin gives east to the right and cos is
            // subtracted so north is up, e.g. azimuth 90° at the horizon lands at cx + 130, cy.
            lastX = cx + r * std::sin(p.azimuth * kDegree);
            lastY = cy - r * std::cos(p.azimuth * kDegree);
            d += fmt::format("{}{:.1f} {:.1f}", d.empty() ? "M" : " L", lastX, lastY);
        }
        any = true;
        // The PRN label goes beside the last point drawn, where the track ends.
        out += fmt::format(
            "<path d=\"{}\" fill=\"none\" stroke=\"{}\" stroke-width=\"2\"><title>G{:02}</title>"
            "</path>\n<text x=\"{:.1f}\" y=\"{:.1f}\" font-size=\"10\" fill=\"{}\">{:02}</text>\n",
            d, colourOf(sat.prn), sat.prn, lastX + 3, lastY, colourOf(sat.prn), sat.prn);
    }
    if (!any) {
        out += emptyNote("no elevations: no ephemerides or no position");
    }
    return out + kSvgClose;
}

std::string visibility(const Report& report) {
    std::string out = svgOpen("visibility",
                              "Visibility: arcs per satellite, gaps shaded, slips as red "
                              "marks, receiver clock jumps as blue lines");
    const auto [start, end] = timeRange(report);
    // One row per satellite, and at least one so the frame keeps a height when none are tracked.
    const auto rows = static_cast<double>(std::max<std::size_t>(report.satellites.size(), 1));
    const Frame f{start, end, 0, rows};
    out += axes(f, true, "");
    for (const Gap& gap : report.session.gaps) {
        out += fmt::format(
            "<rect class=\"gap\" x=\"{:.1f}\" y=\"{}\" width=\"{:.1f}\" height=\"{}\" "
            "fill=\"#f4c7a1\"><title>gap {:g} s</title></rect>\n",
            f.x(gap.start), kTop, std::max(1.0, f.x(gap.start + gap.length) - f.x(gap.start)),
            kHeight - kTop - kBottom, gap.length);
    }
    for (std::size_t row = 0; row < report.satellites.size(); ++row) {
        const SatelliteFigures& sat = report.satellites[row];
        // Row 0 is drawn at the top: with 4 rows its centre is data value 3.5.
        const double y = f.y(rows - static_cast<double>(row) - 0.5);
        std::string d;
        for (const Arc& arc : sat.arcs) {
            // Each arc is a horizontal stroke at least one unit long, so single-epoch arcs still
            // show.
            d += fmt::format("M{:.1f} {:.1f} H{:.1f} ", f.x(arc.start), y,
                             std::max(f.x(arc.end), f.x(arc.start) + 1.0));
        }
        out += fmt::format(
            "<path d=\"{}\" stroke=\"{}\" stroke-width=\"{:.1f}\"/>\n<text x=\"{}\" y=\"{:.1f}\" "
            "font-size=\"10\" text-anchor=\"end\">G{:02}</text>\n",
            d, colourOf(sat.prn), std::min(10.0, (kHeight - kTop - kBottom) / rows * 0.7),
            kLeft - 26, y + 3, sat.prn);
    }
    std::string slips;
    for (const Slip& slip : report.slips) {
        // The slip is drawn on the row of the satellite with its PRN.
        const auto row = std::find_if(report.satellites.begin(), report.satellites.end(),
                                      [&](auto& s) { return s.prn == slip.prn; }) -
                         report.satellites.begin();
        const double y = f.y(rows - static_cast<double>(row) - 0.5);
        // A 12-unit vertical mark centred on the row.
        slips += fmt::format("M{:.1f} {:.1f} v12 ", f.x(slip.time), y - 6);
    }
    if (!slips.empty()) {
        out += fmt::format("<path class=\"slips\" d=\"{}\" stroke=\"red\" stroke-width=\"2\"/>\n",
                           slips);
    }
    std::string jumps;
    for (const ClockJump& jump : report.clockJumps) {
        // Spans the plot area's full height, across all rows.
        jumps += fmt::format("M{:.1f} {} V{} ", f.x(jump.time), kTop, kHeight - kBottom);
    }
    if (!jumps.empty()) {
        out += fmt::format(
            "<path class=\"clock-jumps\" d=\"{}\" stroke=\"blue\" stroke-dasharray=\"4 3\"/>\n",
            jumps);
    }
    if (report.satellites.empty()) {
        out += emptyNote("no satellites tracked");
    }
    return out + kSvgClose;
}

std::string satellitesAndPdop(const Report& report) {
    std::string out = svgOpen("satellites-pdop",
                              "Satellites per epoch (black: tracked, green: above the mask) and "
                              "PDOP (orange, right scale)");
    const auto [start, end] = timeRange(report);
    // At least 1, and the frame's top is one above the highest count so the line never sits on the
    // top edge.
    int most = 1;
    // The PDOP scale runs to 1.5 times the threshold, e.g. 9 with the default 6; larger values are
    // clipped to the top.
    double pdopTop = report.thresholds.maxPdop * 1.5;
    for (const EpochFigures& e : report.epochs) {
        most = std::max(most, e.tracked);
    }
    const Frame f{start, end, 0, static_cast<double>(most + 1)};
    // Shares the time range but has its own vertical scale, shown on the right.
    const Frame p{start, end, 0, pdopTop};
    out += axes(f, true, "satellites");
    std::string tracked, above, pdop;
    // One step for all three series, so they sample the same epochs.
    const std::size_t step = stepFor(report.epochs.size());
    for (std::size_t i = 0; i < report.epochs.size(); i += step) {
        const EpochFigures& e = report.epochs[i];
        tracked += fmt::format("{}{:.1f} {:.1f}", tracked.empty() ? "M" : " L", f.x(e.time),
                               f.y(e.tracked));
        // Epochs without a figure are skipped and the line joins their neighbours.
        if (e.aboveMask) {
            above += fmt::format("{}{:.1f} {:.1f}", above.empty() ? "M" : " L", f.x(e.time),
                                 f.y(*e.aboveMask));
        }
        if (e.dop) {
            pdop += fmt::format("{}{:.1f} {:.1f}", pdop.empty() ? "M" : " L", p.x(e.time),
                                p.y(std::min(e.dop->pdop, pdopTop)));
        }
    }
    for (const auto& [d, colour] :
         {std::pair{tracked, "black"}, std::pair{above, "green"}, std::pair{pdop, "darkorange"}}) {
        if (!d.empty()) {
            out += fmt::format("<path d=\"{}\" fill=\"none\" stroke=\"{}\"/>\n", d, colour);
        }
    }
    out += fmt::format("<text x=\"{}\" y=\"{:.1f}\" font-size=\"11\">PDOP {:g}</text>\n",
                       kWidth - kRight + 4, p.y(pdopTop) + 4, pdopTop);
    // Dashed line at the PDOP threshold the verdict uses.
    out +=
        fmt::format("<path d=\"M{} {:.1f} H{}\" stroke=\"darkorange\" stroke-dasharray=\"2 3\"/>\n",
                    kLeft, p.y(report.thresholds.maxPdop), kWidth - kRight);
    if (report.epochs.empty()) {
        out += emptyNote("no epochs");
    }
    return out + kSvgClose;
}

std::string codeMinusCarrier(const Report& report) {
    std::string out = svgOpen("code-minus-carrier",
                              "Code minus carrier per satellite, each arc's mean removed [m]");
    const auto [start, end] = timeRange(report);
    // Symmetric range of at least ±0.5 m; single values beyond 50 m do not widen it and are
    // clipped when drawn.
    double extent = 0.5;
    for (const SatelliteFigures& sat : report.satellites) {
        for (const SeriesPoint& s : sat.cmc) {
            extent = std::max(extent, std::min(std::fabs(s.value), 50.0));
        }
    }
    const Frame f{start, end, -extent, extent};
    out += axes(f, true, "metres");
    // A zero interval is taken as 1 s so the arc break test still works.
    const double interval = report.session.interval > 0 ? report.session.interval : 1.0;
    for (const SatelliteFigures& sat : report.satellites) {
        std::string d;
        const std::size_t step = stepFor(sat.cmc.size());
        double previous = -std::numeric_limits<double>::infinity();
        for (std::size_t i = 0; i < sat.cmc.size(); i += step) {
            const SeriesPoint& s = sat.cmc[i];
            // A new arc starts a new line.
            const bool jump = s.time - previous > 1.5 * interval * static_cast<double>(step);
            d += fmt::format("{}{:.1f} {:.1f}", jump ? " M" : " L", f.x(s.time),
                             f.y(std::clamp(s.value, -extent, extent)));
            previous = s.time;
        }
        if (!d.empty()) {
            out += fmt::format(
                "<path d=\"{}\" fill=\"none\" stroke=\"{}\"><title>G{:02}</title></path>\n",
                d.substr(1), colourOf(sat.prn), sat.prn);
        }
    }
    if (report.satellites.empty()) {
        out += emptyNote("no satellites tracked");
    }
    return out + kSvgClose;
}

std::string fixScatter(const Report& report) {
    std::string out =
        svgOpen("fix-scatter", "Horizontal scatter of the receiver's fixes around their mean [m]");
    const auto& offsets = report.positions.offsetsEnu;
    // At least 1 m, widened to the largest east or north offset, so every fix stays inside the
    // square.
    double extent = 1.0;
    for (const gnss::Vec3& v : offsets) {
        extent = std::max({extent, std::fabs(v[0]), std::fabs(v[1])});
    }
    // Equal scales east and north: a square in the middle of the figure.
    const double side = kHeight - kTop - kBottom;
    // Plot units per metre, e.g. 250 / 2 / 5 = 25 for an extent of 5 m.
    const double cx = kWidth / 2, cy = kTop + side / 2, scale = side / 2 / extent;
    out += fmt::format(
        "<rect x=\"{}\" y=\"{}\" width=\"{}\" height=\"{}\" fill=\"none\" stroke=\"#888\"/>\n",
        cx - side / 2, kTop, side, side);
    out += fmt::format(
        "<path d=\"M{} {} v{} M{} {} h{}\" stroke=\"#bbb\"/>\n<text x=\"{}\" y=\"{}\" "
        "font-size=\"11\">{:.3g} m</text>\n",
        cx, kTop, side, cx - side / 2, cy, side, cx + side / 2 + 4, cy + 4, extent);
    std::string d;
    const std::size_t step = stepFor(offsets.size());
    for (std::size_t i = 0; i < offsets.size(); i += step) {
        // A 2×2 square centred on each fix; north is subtracted because SVG y grows downward.
        d += fmt::format("M{:.1f} {:.1f} h2 v2 h-2 z ", cx + offsets[i][0] * scale - 1,
                         cy - offsets[i][1] * scale - 1);
    }
    if (d.empty()) {
        out += emptyNote("no usable fixes of the receiver");
    } else {
        out += fmt::format("<path d=\"{}\" fill=\"steelblue\" stroke=\"steelblue\"/>\n", d);
    }
    return out + kSvgClose;
}

}  // namespace

std::string htmlReport(const Report& report, std::string_view title) {
    // The policy blocks scripts and every outside load and allows only inline styles; the doubled
    // braces are literal braces for fmt.
    std::string page = fmt::format(
        "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n"
        "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src "
        "'unsafe-inline'\">\n<title>Quality report: {}</title>\n<style>body{{font-family:sans-"
        "serif;max-width:800px;margin:1em auto}}pre{{background:#f6f6f6;padding:.5em}}"
        "figure{{margin:1em 0}}.good{{color:#060}}.bad{{color:#a00}}</style></head><body>\n"
        "<h1>Quality report: {}</h1>\n",
        escaped(title), escaped(title));
    page += report.verdict.good
                ? "<p id=\"verdict\" class=\"good\">Verdict: good for processing</p>\n"
                : "<p id=\"verdict\" class=\"bad\">Verdict: not good</p>\n";
    // The plain-text report, escaped so its characters cannot become markup.
    page += "<pre>" + escaped(textReport(report)) + "</pre>\n";
    // Figure order and SVG ids are fixed, one of each per page.
    page += skyplot(report);
    page += visibility(report);
    page += satellitesAndPdop(report);
    page += codeMinusCarrier(report);
    page += fixScatter(report);
    return page + "</body></html>\n";
}

}  // namespace zev::qc
