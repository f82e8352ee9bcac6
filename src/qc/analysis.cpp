#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <set>
#include <tuple>

#include "format/gps.h"
#include "format/log_format.h"
#include "qc/report.h"
#include "rawlog/blocks.h"

namespace zev::qc {

namespace {

constexpr double kDegree = gps::kPi / 180.0;
constexpr double kLambda = gps::kL1Wavelength;
constexpr double kMillisecondRange = gps::kSpeedOfLight * 1e-3;  // [m]
// A spacing beyond this many intervals is a gap, and breaks every satellite's arc.
constexpr double kGapSpacing = 1.5;
// A receiver clock jump: every satellite's code leaves its prediction by the same whole number of
// milliseconds of range, each within this share of a millisecond.
constexpr double kClockJumpTolerance = 0.1;
constexpr double kLargestClockJump = 1000.0;  // [ms]
// A satellite's code is predicted across a gap up to this long [s]: beyond it the range's
// acceleration and the receiver clock's drift could move the code by a tenth of a millisecond.
constexpr double kCodePredictionSpan = 300.0;
// A spacing within this share of the interval from a whole number of intervals is that number
// of intervals: the receiver's clock moves its time tags by its jumps, not the epochs.
constexpr double kSpacingTolerance = 0.1;
// Code minus carrier jumping by more than this between two epochs is a slip [m]: above the code's
// noise and multipath, far below a millisecond's range.
constexpr double kCmcJump = 10.0;
// Once an arc has this many code-minus-carrier jumps behind it, the test's threshold is
// kScatterFactor times their scatter, but never below kCmcFloor [m]: the code's noise and
// multipath between two epochs.
constexpr int kCmcScatterEpochs = 10;
constexpr double kCmcFloor = 1.0;
// The carrier test's threshold at one interval [cycles]: the smallest slip is a whole cycle, and
// the residual of a carrier of 0.01 to 0.02 cycle noise against its three-epoch polynomial is
// about 4.5 times that, so half a cycle keeps every whole cycle clear of the noise both ways.
// The threshold grows with the interval (below).
constexpr double kCarrierSlip = 0.5;
// The carrier test's threshold is also this many times the satellite's recent residual scatter:
// carrier multipath, decorrelated over long intervals, can make it a good part of a cycle.
constexpr double kScatterFactor = 5.0;
// The scatter is a mean of squares over about this many epochs.
constexpr double kScatterMemory = 30.0;
// The largest third time derivative of a satellite's range [m/s^3], for the carrier test.
constexpr double kRangeJerk = 1e-4;
// Satellite positions are computed on a grid of this step [s] and interpolated between: over
// 10 s the orbit's curvature bends a straight line by under 10 m, 2e-5 deg seen from the ground.
constexpr double kOrbitStep = 10.0;
// Fixes scattered less than this horizontally [m, one sigma] come from a static session.
constexpr double kStaticScatter = 10.0;

double median(std::vector<double> values) {
    if (values.empty()) {
        return 0.0;
    }
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

// The most common spacing of successive epochs (to the millisecond; the shortest of equals).
double commonSpacing(const std::vector<Epoch>& epochs) {
    std::map<long long, int> counts;
    for (std::size_t i = 1; i < epochs.size(); ++i) {
        const double spacing = epochs[i].time - epochs[i - 1].time;
        if (spacing > 0) {
            ++counts[std::llround(spacing * 1000.0)];
        }
    }
    const auto best = std::max_element(counts.begin(), counts.end(),
                                       [](auto& a, auto& b) { return a.second < b.second; });
    return best == counts.end() ? 0.0 : static_cast<double>(best->first) / 1000.0;
}

double timeOfWeek(double gpsSeconds) {
    return std::fmod(gpsSeconds, static_cast<double>(gps::kSecondsPerWeek));
}

// The broadcast toe nearest `time` (GPS s) of a set: its time of week in the week that puts it
// nearest, so no week number (10-bit in the log, rolled over in RINEX 2) is needed.
double toeNear(const nav::Ephemeris& eph, double time) {
    const double week = gps::kSecondsPerWeek;
    return eph.toe + week * std::round((time - eph.toe) / week);
}

class EphemerisStore {
  public:
    explicit EphemerisStore(const std::vector<EphemerisSet>& sets) {
        std::set<std::tuple<int, int, double>> seen;
        for (const EphemerisSet& set : sets) {
            if (set.prn < 1 || set.prn > 32 ||
                !seen.insert({set.prn, set.ephemeris.iode, set.ephemeris.toe}).second) {
                continue;
            }
            m_sets[static_cast<std::size_t>(set.prn)].push_back(set.ephemeris);
        }
    }

    const std::vector<nav::Ephemeris>& of(int prn) const {
        return m_sets[static_cast<std::size_t>(prn)];
    }

    // The set to use at `time`: a healthy one if any, with the toe nearest.
    const nav::Ephemeris* at(int prn, double time) const {
        const nav::Ephemeris* best = nullptr;
        double bestScore = 0;
        for (const nav::Ephemeris& eph : of(prn)) {
            const double score =
                std::fabs(time - toeNear(eph, time)) + (eph.health != 0 ? 1e9 : 0.0);
            if (best == nullptr || score < bestScore) {
                best = &eph;
                bestScore = score;
            }
        }
        return best;
    }

  private:
    std::array<std::vector<nav::Ephemeris>, 33> m_sets;
};

// A position from the pseudoranges of one epoch (least squares for position and receiver clock,
// satellite clocks applied, the Earth's rotation during the transit), for a session without
// fixes; tens of metres are plenty for elevations. None when no early epoch has four satellites
// with ephemerides or the solution does not settle.
std::optional<gnss::Vec3> pseudorangePosition(const std::vector<Epoch>& epochs,
                                              const EphemerisStore& store) {
    constexpr std::size_t kEpochsTried = 20;
    constexpr double kSettled = 1e-3;     // [m], the last correction
    constexpr double kResidual = 1000.0;  // [m], RMS of a solution taken
    for (std::size_t e = 0; e < std::min(epochs.size(), kEpochsTried); ++e) {
        const Epoch& epoch = epochs[e];
        std::array<double, 4> x{};  // ECEF [m] and receiver clock [m]
        bool settled = false;
        double rms = 0.0;
        for (int iteration = 0; iteration < 10 && !settled; ++iteration) {
            std::array<std::array<double, 5>, 4> normal{};  // [N | b]
            std::size_t used = 0;
            double squares = 0.0;
            for (const Measurement& m : epoch.satellites) {
                const nav::Ephemeris* eph = store.at(m.prn, epoch.time);
                if (eph == nullptr) {
                    continue;
                }
                const double transit = m.pseudorange / gps::kSpeedOfLight;
                const auto state = gnss::satelliteAt(*eph, timeOfWeek(epoch.time - transit));
                const double turn = gps::kEarthRotationRate * transit;
                const gnss::Vec3 sat{
                    std::cos(turn) * state.position[0] + std::sin(turn) * state.position[1],
                    -std::sin(turn) * state.position[0] + std::cos(turn) * state.position[1],
                    state.position[2]};
                const double range = std::hypot(sat[0] - x[0], sat[1] - x[1], sat[2] - x[2]);
                const double residual =
                    m.pseudorange + gps::kSpeedOfLight * (state.clock - eph->tgd) - (range + x[3]);
                const std::array<double, 4> row{(x[0] - sat[0]) / range, (x[1] - sat[1]) / range,
                                                (x[2] - sat[2]) / range, 1.0};
                for (std::size_t i = 0; i < 4; ++i) {
                    for (std::size_t j = 0; j < 4; ++j) {
                        normal[i][j] += row[i] * row[j];
                    }
                    normal[i][4] += row[i] * residual;
                }
                squares += residual * residual;
                ++used;
            }
            if (used < 4) {
                break;
            }
            rms = std::sqrt(squares / static_cast<double>(used));
            // Gaussian elimination with partial pivoting on the 4 x 4 normal equations.
            bool singular = false;
            for (std::size_t c = 0; c < 4 && !singular; ++c) {
                std::size_t pivot = c;
                for (std::size_t r = c + 1; r < 4; ++r) {
                    if (std::fabs(normal[r][c]) > std::fabs(normal[pivot][c])) {
                        pivot = r;
                    }
                }
                singular = std::fabs(normal[pivot][c]) < 1e-12;
                std::swap(normal[c], normal[pivot]);
                for (std::size_t r = 0; r < 4 && !singular; ++r) {
                    if (r != c) {
                        const double f = normal[r][c] / normal[c][c];
                        for (std::size_t k = c; k < 5; ++k) {
                            normal[r][k] -= f * normal[c][k];
                        }
                    }
                }
            }
            if (singular) {
                break;
            }
            double step = 0.0;
            for (std::size_t i = 0; i < 4; ++i) {
                const double dx = normal[i][4] / normal[i][i];
                x[i] += dx;
                step = std::max(step, std::fabs(dx));
            }
            settled = step < kSettled;
        }
        if (settled && rms < kResidual) {
            return gnss::Vec3{x[0], x[1], x[2]};
        }
    }
    return std::nullopt;
}

void countFeature(FeatureCounts& counts, int code) {
    namespace ev = log::event;
    switch (code) {
        case ev::PointStart:
            ++counts.points;
            break;
        case ev::LineStart:
            ++counts.lines;
            break;
        case ev::AreaStart:
            ++counts.areas;
            break;
        case ev::SiteStart:
            ++counts.sites;
            break;
        case ev::Vertex:
            ++counts.vertices;
            break;
        default:
            break;
    }
}

SessionFigures sessionFigures(const Observations& in, const std::vector<Epoch>& epochs) {
    SessionFigures s;
    s.dated = in.dated;
    s.events = in.events;
    for (const EventRecord& event : in.events) {
        countFeature(s.features, event.code);
    }
    s.presentEpochs = static_cast<std::int64_t>(epochs.size());
    if (epochs.empty()) {
        return s;
    }
    s.start = epochs.front().time;
    s.end = epochs.back().time;
    s.duration = *s.end - *s.start;
    s.interval = epochs.size() > 1 ? commonSpacing(epochs) : in.loggedInterval.value_or(0.0);
    s.expectedEpochs = s.interval > 0 ? std::llround(s.duration / s.interval) + 1 : s.presentEpochs;
    for (std::size_t i = 1; i < epochs.size(); ++i) {
        double spacing = epochs[i].time - epochs[i - 1].time;
        if (s.interval > 0 && spacing > kGapSpacing * s.interval) {
            const double intervals = std::round(spacing / s.interval);
            if (std::fabs(spacing - intervals * s.interval) < kSpacingTolerance * s.interval) {
                spacing = intervals * s.interval;
            }
            s.gaps.push_back({epochs[i - 1].time + s.interval, spacing - s.interval});
        }
    }
    return s;
}

PositionFigures positionFigures(const std::vector<Fix>& fixes) {
    PositionFigures p;
    std::vector<gnss::Vec3> usable;
    for (const Fix& fix : fixes) {
        ++p.fixesByMode[fix.solutionMode];
        const bool zero = fix.position == gnss::Vec3{};
        if (!zero && rawlog::isValidFix(static_cast<std::uint8_t>(fix.solutionMode))) {
            usable.push_back(fix.position);
        }
    }
    p.usableFixes = static_cast<int>(usable.size());
    if (usable.empty()) {
        return p;
    }
    gnss::Vec3 mean{};
    for (const gnss::Vec3& v : usable) {
        for (std::size_t k = 0; k < 3; ++k) {
            mean[k] += v[k] / static_cast<double>(usable.size());
        }
    }
    p.mean = mean;
    p.meanGeodetic = gnss::geodeticFromEcef(mean);
    const auto axes = gnss::enuAxes(*p.meanGeodetic);
    gnss::Vec3 sumSquares{};
    for (const gnss::Vec3& v : usable) {
        gnss::Vec3 enu{};
        for (std::size_t k = 0; k < 3; ++k) {
            for (std::size_t i = 0; i < 3; ++i) {
                enu[k] += axes[k][i] * (v[i] - mean[i]);
            }
            sumSquares[k] += enu[k] * enu[k];
        }
        p.offsetsEnu.push_back(enu);
    }
    gnss::Vec3 sd{};
    for (std::size_t k = 0; k < 3; ++k) {
        sd[k] = std::sqrt(sumSquares[k] / static_cast<double>(usable.size()));
    }
    p.stdDevEnu = sd;
    p.isStatic = std::hypot(sd[0], sd[1]) < kStaticScatter;
    return p;
}

// One satellite's state through the epochs: its arc, and the recent carrier it is predicted from,
// with the corrections of slips and clock jumps found so far.
struct Tracking {
    struct Sample {
        double time = 0.0;
        double value = 0.0;
        double range = 0.0;  // [m], the geometric range taken out of a carrier's value
    };
    std::optional<double> lastTime;
    std::vector<Sample> carrier;  // [m], the last three of the arc, slips and jumps removed
    const nav::Ephemeris* rangeSet = nullptr;  // the set the samples' ranges come from
    double range = 0.0;                        // [m], at this epoch, when taken out
    double residualSquares = 0.0;              // [cycles^2], the recent carrier residuals'
    int residuals = 0;                         // in the arc so far, besides the prior
    double cmcJumpSquares = 0.0;               // [m^2], the recent CMC jumps'
    int cmcJumps = 0;
    std::optional<double> lastCmc;
    double carrierCorrection = 0.0;  // [cycles]
    std::size_t arcCmcStart = 0;     // where the arc's samples begin in its cmc series
    // A step of the carrier found at the epoch before, already corrected: a slip when the next
    // epoch lies on the prediction with it, else the echo of a smaller disturbance.
    std::optional<Slip> pending;
};

// The value at `t` of the polynomial through the samples (Lagrange).
double extrapolate(const std::vector<Tracking::Sample>& samples, double t) {
    double value = 0.0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        double weight = 1.0;
        for (std::size_t j = 0; j < samples.size(); ++j) {
            if (j != i) {
                weight *= (t - samples[j].time) / (samples[i].time - samples[j].time);
            }
        }
        value += weight * samples[i].value;
    }
    return value;
}

void pushLimited(std::vector<Tracking::Sample>& samples, Tracking::Sample sample,
                 std::size_t keep) {
    samples.push_back(sample);
    if (samples.size() > keep) {
        samples.erase(samples.begin());
    }
}

// Removes each arc's mean from its code-minus-carrier samples and gives the arc its RMS.
void closeArc(SatelliteFigures& figures, const Tracking& tracking) {
    if (figures.arcs.empty()) {
        return;
    }
    const auto begin = figures.cmc.begin() + static_cast<std::ptrdiff_t>(tracking.arcCmcStart);
    const auto count = std::distance(begin, figures.cmc.end());
    if (count == 0) {
        return;
    }
    double mean = 0.0;
    for (auto it = begin; it != figures.cmc.end(); ++it) {
        mean += it->value / static_cast<double>(count);
    }
    double squares = 0.0;
    for (auto it = begin; it != figures.cmc.end(); ++it) {
        it->value -= mean;
        squares += it->value * it->value;
    }
    figures.arcs.back().cmcRms = std::sqrt(squares / static_cast<double>(count));
}

// A satellite's positions at the two grid times around an epoch, from the set to use then.
struct OrbitGrid {
    double start = NAN;  // [GPS s], the grid time of `first`
    const nav::Ephemeris* ephemeris = nullptr;
    gnss::Vec3 first{}, second{};  // ECEF [m] at start and start + kOrbitStep
};

class SignalAnalysis {
  public:
    SignalAnalysis(Report& report, const EphemerisStore& store, double interval)
        : m_report(report), m_store(store), m_interval(interval) {
        for (int prn = 1; prn <= 32; ++prn) {
            m_figures[static_cast<std::size_t>(prn)].prn = prn;
        }
        if (m_report.receiverPosition) {
            m_frame.emplace(*m_report.receiverPosition);
        }
        m_rangeRemoved = m_frame && m_report.positions.isStatic &&
                         rangeBend(6.0 * std::pow(interval, 3)) > kCarrierSlip / 5.0;
    }

    void epoch(const Epoch& epoch) {
        EpochFigures figures{.time = epoch.time,
                             .tracked = static_cast<int>(epoch.satellites.size()),
                             .aboveMask = std::nullopt,
                             .dop = std::nullopt};
        startArcs(epoch);
        const std::optional<int> jump = clockJump(epoch);
        if (jump) {
            m_codeCorrection += *jump * kMillisecondRange;
            m_report.clockJumps.push_back(
                {epoch.time, *jump, static_cast<int>(epoch.satellites.size())});
        }
        // The receiver measures on its grid of whole intervals; at a jump its time tags move with
        // its clock, so the carrier is predicted for the time measured, not the one tagged.
        const double measured = jump ? epoch.time - timeTagShift(epoch.time) : epoch.time;
        std::vector<gnss::Vec3> directions;
        int above = 0;
        const bool sky = m_frame.has_value();
        std::vector<std::pair<int, double>> residuals;  // satellite, carrier residual [m]
        for (const Measurement& m : epoch.satellites) {
            SatelliteFigures& sat = figuresOf(m.prn);
            ++sat.epochs;
            sat.arcs.back().end = epoch.time;
            ++sat.arcs.back().epochs;
            if (sky) {
                if (const auto position = satellitePosition(m.prn, epoch.time)) {
                    const gnss::LookAngles angles = m_frame->towards(*position);
                    sat.track.push_back(
                        {epoch.time, angles.elevation / kDegree, angles.azimuth / kDegree});
                    sat.maxElevation =
                        std::max(sat.maxElevation.value_or(-90.0), angles.elevation / kDegree);
                    // An unhealthy satellite is seen but not counted on: no solution uses it.
                    const bool healthy = orbitOf(m.prn).ephemeris->health == 0;
                    if (healthy && angles.elevation >= m_report.thresholds.maskDeg * kDegree) {
                        ++above;
                        directions.push_back(gnss::enuUnitVector(angles));
                    }
                }
            }
            Tracking& t = trackingOf(m.prn);
            takeRange(m.prn, t, epoch.time);
            if (t.carrier.size() == 3) {
                const double predicted = extrapolate(t.carrier, measured);
                residuals.emplace_back(m.prn, carrierMetres(m, t) - t.range - predicted);
            }
        }
        if (sky) {
            figures.aboveMask = above;
            figures.dop = gnss::dilutionOfPrecision(directions);
        }
        // At a clock jump every carrier steps with the code: what a satellite steps beyond the
        // others is its slip, which takes three to tell.
        if (!jump) {
            carrierSlips(epoch, residuals);
        } else if (residuals.size() >= 3) {
            carrierSlips(epoch, counterWrapsUndone(residuals));
        }
        for (const Measurement& m : epoch.satellites) {
            update(epoch.time, m, jump.has_value());
        }
        m_lastEpoch = epoch.time;
        m_report.epochs.push_back(figures);
    }

    void finish() {
        for (int prn = 1; prn <= 32; ++prn) {
            SatelliteFigures& sat = figuresOf(prn);
            settlePending(trackingOf(prn));
            closeArc(sat, trackingOf(prn));
            if (sat.epochs > 0) {
                m_report.satellites.push_back(std::move(sat));
            }
        }
    }

  private:
    SatelliteFigures& figuresOf(int prn) { return m_figures[static_cast<std::size_t>(prn)]; }
    Tracking& trackingOf(int prn) { return m_tracking[static_cast<std::size_t>(prn)]; }

    double carrierMetres(const Measurement& m, const Tracking& t) const {
        return (m.carrier + t.carrierCorrection) * kLambda;
    }

    OrbitGrid& orbitOf(int prn) { return m_orbits[static_cast<std::size_t>(prn)]; }

    // The distance [m] from the receiver to the satellite when it sent what arrives at `time`.
    double geometricRange(const nav::Ephemeris& eph, double time) const {
        const gnss::Vec3& receiver = *m_report.receiverPosition;
        double range = 0.0;
        double transit = 0.075;  // [s], about a satellite's
        for (int iteration = 0; iteration < 2; ++iteration) {
            const gnss::Vec3 p = gnss::satelliteAt(eph, timeOfWeek(time - transit)).position;
            range = std::hypot(p[0] - receiver[0], p[1] - receiver[1], p[2] - receiver[2]);
            transit = range / gps::kSpeedOfLight;
        }
        return range;
    }

    // Sets the satellite's geometric range at `time` to take out of its carrier, when ranges
    // are taken out. A change of broadcast set describes the orbit anew (metres apart): the
    // samples' ranges are computed again from the new set, so no step comes of it.
    void takeRange(int prn, Tracking& t, double time) {
        const nav::Ephemeris* eph = m_rangeRemoved ? m_store.at(prn, time) : nullptr;
        if (eph == nullptr) {
            return;
        }
        if (eph != t.rangeSet) {
            for (Tracking::Sample& s : t.carrier) {
                s.value += s.range;
                s.range = geometricRange(*eph, s.time);
                s.value -= s.range;
            }
            t.rangeSet = eph;
        }
        t.range = geometricRange(*eph, time);
    }

    // The satellite's position at `time`; none without an ephemeris for it.
    std::optional<gnss::Vec3> satellitePosition(int prn, double time) {
        OrbitGrid& grid = orbitOf(prn);
        const double start = std::floor(time / kOrbitStep) * kOrbitStep;
        if (grid.start != start) {
            const nav::Ephemeris* eph = m_store.at(prn, start);
            if (eph == nullptr) {
                return std::nullopt;
            }
            const bool next = eph == grid.ephemeris && start == grid.start + kOrbitStep;
            grid.first = next ? grid.second : gnss::satelliteAt(*eph, timeOfWeek(start)).position;
            grid.second = gnss::satelliteAt(*eph, timeOfWeek(start + kOrbitStep)).position;
            grid.start = start;
            grid.ephemeris = eph;
        }
        const double f = (time - start) / kOrbitStep;
        gnss::Vec3 p{};
        for (std::size_t k = 0; k < 3; ++k) {
            p[k] = grid.first[k] + f * (grid.second[k] - grid.first[k]);
        }
        return p;
    }

    // A satellite seen again after more than a gap's spacing starts a new arc.
    void startArcs(const Epoch& epoch) {
        for (const Measurement& m : epoch.satellites) {
            Tracking& t = trackingOf(m.prn);
            SatelliteFigures& sat = figuresOf(m.prn);
            const bool continues = t.lastTime && m_interval > 0 &&
                                   epoch.time - *t.lastTime <= kGapSpacing * m_interval;
            if (!continues) {
                settlePending(t);
                closeArc(sat, t);
                t = Tracking{};
                t.arcCmcStart = sat.cmc.size();
                // Until its own residuals tell, a rising satellite is taken to be as noisy as
                // the noisiest tracked: low, it usually is.
                t.residualSquares = noisiestScatter();
                sat.arcs.push_back({epoch.time, epoch.time, 0, std::nullopt});
            }
        }
    }

    // How far the time tag at `time` lies off the grid of whole intervals from the epoch before.
    double timeTagShift(double time) const {
        if (!m_lastEpoch || m_interval <= 0) {
            return 0.0;
        }
        const double spacing = time - *m_lastEpoch;
        return spacing - std::round(spacing / m_interval) * m_interval;
    }

    // The carrier residuals at a clock jump, each satellite's counter wraps at the step (as many
    // as its count then happened to cross) taken to match the first satellite's.
    static std::vector<std::pair<int, double>> counterWrapsUndone(
        std::vector<std::pair<int, double>> residuals) {
        const double wrap = log::measurements::kCarrierCounterModulus * kLambda;
        const double first = residuals.front().second;
        for (auto& r : residuals) {
            r.second -= std::round((r.second - first) / wrap) * wrap;
        }
        return residuals;
    }

    double noisiestScatter() const {
        double largest = 0.0;
        for (const Tracking& t : m_tracking) {
            largest = std::max(largest, t.residualSquares);
        }
        return largest;
    }

    // The whole milliseconds every satellite's code left its prediction by, when they agree.
    std::optional<int> clockJump(const Epoch& epoch) const {
        std::optional<long> common;
        int predicted = 0;
        for (const Measurement& m : epoch.satellites) {
            const std::vector<Tracking::Sample>& code = m_code[static_cast<std::size_t>(m.prn)];
            if (code.size() < 2 || epoch.time - code.back().time > kCodePredictionSpan) {
                continue;
            }
            const double offset =
                (m.pseudorange - m_codeCorrection) - extrapolate(code, epoch.time);
            // Receivers step by a few milliseconds; a larger offset is a damaged reading.
            if (std::fabs(offset) > kLargestClockJump * kMillisecondRange) {
                return std::nullopt;
            }
            const long steps = std::lround(offset / kMillisecondRange);
            if (steps == 0 || std::fabs(offset - static_cast<double>(steps) * kMillisecondRange) >
                                  kClockJumpTolerance * kMillisecondRange) {
                return std::nullopt;
            }
            if (common && *common != steps) {
                return std::nullopt;
            }
            common = steps;
            ++predicted;
        }
        // One satellite alone cannot tell the receiver's clock from its own signal.
        if (predicted < 2) {
            return std::nullopt;
        }
        return static_cast<int>(*common);
    }

    // The carrier test: each satellite's carrier against the polynomial through its last three
    // epochs, the receiver clock's share (the median over the satellites) removed. A step
    // beyond the threshold is corrected at once and confirmed by the next epoch: a slip leaves
    // the carrier on its corrected prediction, while the echo of a step below the threshold
    // (which the polynomial returns as twice its size one epoch later) does not; such a
    // correction is undone and the prediction starts afresh.
    void carrierSlips(const Epoch& epoch, const std::vector<std::pair<int, double>>& residuals) {
        std::vector<double> values;
        for (const auto& r : residuals) {
            values.push_back(r.second);
        }
        const double common = residuals.size() >= 3 ? median(values) : 0.0;
        for (const auto& [prn, residual] : residuals) {
            Tracking& t = trackingOf(prn);
            const double cycles = (residual - common) / kLambda;
            const bool step = std::fabs(cycles) > carrierThreshold(t, epoch.time);
            if (!step) {
                ++t.residuals;
                const double weight = 1.0 / std::min<double>(t.residuals + 1, kScatterMemory);
                t.residualSquares += weight * (cycles * cycles - t.residualSquares);
            }
            if (t.pending) {
                if (step) {
                    undoPending(prn);
                } else {
                    settlePending(t);
                }
            } else if (step) {
                t.carrierCorrection -= cycles;
                t.pending = Slip{epoch.time, prn, cycles, "carrier"};
            }
        }
    }

    // A pending slip that no later epoch can confirm any more is reported as found.
    void settlePending(Tracking& t) {
        if (t.pending) {
            t.pending->cycles = std::round(t.pending->cycles * 100.0) / 100.0;
            m_report.slips.push_back(*t.pending);
            t.pending.reset();
        }
    }

    void undoPending(int prn) {
        Tracking& t = trackingOf(prn);
        const double cycles = t.pending->cycles;
        t.carrierCorrection += cycles;
        figuresOf(prn).cmc.back().value -= cycles * kLambda;
        *t.lastCmc -= cycles * kLambda;
        t.carrier.clear();
        t.pending.reset();
    }

    // What the range's jerk can bend the carrier off its polynomial [cycles], `product` being
    // that of the spacings from the samples to the time predicted.
    static double rangeBend(double product) {
        return 3.0 * kRangeJerk / 6.0 * std::fabs(product) / kLambda;
    }

    // At one interval, half a cycle; without the range taken out, longer spacings add what the
    // range's jerk can bend the carrier.
    double carrierThreshold(const Tracking& t, double time) const {
        const double base = std::max(kCarrierSlip, kScatterFactor * std::sqrt(t.residualSquares));
        if (m_rangeRemoved) {
            return base;
        }
        double product = 1.0;
        for (const Tracking::Sample& s : t.carrier) {
            product *= time - s.time;
        }
        return std::max(base, rangeBend(product));
    }

    double cmcThreshold(const Tracking& t) const {
        if (t.cmcJumps < kCmcScatterEpochs) {
            return kCmcJump;
        }
        return std::max(kCmcFloor, kScatterFactor * std::sqrt(t.cmcJumpSquares));
    }

    // Whether the carrier test cannot see a slip of `size` [m]: in an arc's first epochs, and
    // where a moving receiver's long interval raises its threshold beyond it (the code minus
    // carrier holds no geometry and no motion, whatever the interval).
    bool carrierBlind(const Tracking& t, double time, double size) const {
        return t.carrier.size() < 3 || carrierThreshold(t, time) * kLambda > size;
    }

    void recordSlip(double time, int prn, double cycles, const char* test) {
        Tracking& t = trackingOf(prn);
        t.carrierCorrection -= cycles;
        m_report.slips.push_back({time, prn, std::round(cycles * 100.0) / 100.0, test});
    }

    void update(double time, const Measurement& m, bool clockJumped) {
        Tracking& t = trackingOf(m.prn);
        const double code = m.pseudorange - m_codeCorrection;
        double cmc = code - carrierMetres(m, t);
        if (t.lastCmc) {
            const double jump = cmc - *t.lastCmc;
            if (clockJumped) {
                settlePending(t);
                // The carrier's counter may have wrapped at the step: keep the series continuous.
                t.carrierCorrection += jump / kLambda;
                t.carrier.clear();
            } else if (const double threshold = cmcThreshold(t);
                       std::fabs(jump) > threshold && carrierBlind(t, time, threshold)) {
                recordSlip(time, m.prn, -jump / kLambda, "code-carrier");
            } else if (std::fabs(jump) <= threshold) {
                ++t.cmcJumps;
                t.cmcJumpSquares +=
                    (jump * jump - t.cmcJumpSquares) / std::min<double>(t.cmcJumps, kScatterMemory);
            }
            cmc = code - carrierMetres(m, t);
        }
        pushLimited(m_code[static_cast<std::size_t>(m.prn)], {time, code, 0.0}, 2);
        pushLimited(t.carrier, {time, carrierMetres(m, t) - t.range, t.range}, 3);
        t.lastCmc = cmc;
        t.lastTime = time;
        figuresOf(m.prn).cmc.push_back({time, cmc});
    }

    Report& m_report;
    const EphemerisStore& m_store;
    double m_interval;
    std::optional<gnss::LocalFrame> m_frame;
    // A static receiver's carrier less each satellite's geometric range moves only with the
    // clocks and the atmosphere, which a polynomial follows over any interval; the range is
    // taken out where the interval is long enough for it to bend the polynomial.
    bool m_rangeRemoved = false;
    std::array<OrbitGrid, 33> m_orbits;
    double m_codeCorrection = 0.0;  // [m], the clock jumps so far
    std::optional<double> m_lastEpoch;
    std::array<SatelliteFigures, 33> m_figures;
    std::array<Tracking, 33> m_tracking;
    // Each satellite's last two codes [m], clock jumps removed: kept across gaps, so that a
    // jump made during one is still seen on the first epoch after it.
    std::array<std::vector<Tracking::Sample>, 33> m_code;
};

std::vector<EphemerisFigures> ephemerisFigures(const Report& report, const EphemerisStore& store) {
    std::vector<EphemerisFigures> all;
    for (int prn = 1; prn <= 32; ++prn) {
        const auto& sets = store.of(prn);
        if (sets.empty()) {
            continue;
        }
        EphemerisFigures f{.prn = prn,
                           .sets = static_cast<int>(sets.size()),
                           .unhealthySets = static_cast<int>(std::count_if(
                               sets.begin(), sets.end(), [](auto& e) { return e.health != 0; })),
                           .maxAge = std::nullopt,
                           .meanAge = std::nullopt};
        const auto sat = std::find_if(report.satellites.begin(), report.satellites.end(),
                                      [prn](auto& s) { return s.prn == prn; });
        if (sat != report.satellites.end() && !sat->track.empty()) {
            double sum = 0.0, largest = 0.0;
            for (const TrackPoint& p : sat->track) {
                const double age = std::fabs(p.time - toeNear(*store.at(prn, p.time), p.time));
                sum += age;
                largest = std::max(largest, age);
            }
            f.maxAge = largest;
            f.meanAge = sum / static_cast<double>(sat->track.size());
        }
        all.push_back(f);
    }
    return all;
}

// The share of epochs where `bad` holds, when it exceeds the tolerance.
template <typename Bad>
std::optional<double> badShare(const Report& report, Bad bad) {
    if (report.epochs.empty()) {
        return std::nullopt;
    }
    const auto count = std::count_if(report.epochs.begin(), report.epochs.end(), bad);
    const double share = static_cast<double>(count) / static_cast<double>(report.epochs.size());
    return share > report.thresholds.tolerance ? std::optional(share) : std::nullopt;
}

Verdict verdictOf(const Report& report) {
    Verdict v;
    const Thresholds& th = report.thresholds;
    const SessionFigures& s = report.session;
    if (s.presentEpochs == 0) {
        v.reasons.push_back("no measurement epochs");
        return v;
    }
    if (s.duration < th.minDuration) {
        v.reasons.push_back(
            fmt::format("duration {:.0f} s is shorter than {:.0f} s", s.duration, th.minDuration));
    }
    for (const Gap& gap : s.gaps) {
        if (gap.length > th.maxGap) {
            v.reasons.push_back(
                fmt::format("a gap of {:g} s is longer than {:g} s", gap.length, th.maxGap));
        }
    }
    if (!report.elevations) {
        v.reasons.push_back(
            "no elevations (no ephemerides or no position): satellites above "
            "the mask and DOP unknown");
    } else {
        if (const auto share = badShare(report, [&](const EpochFigures& e) {
                return e.aboveMask.value_or(0) < th.minSatellites;
            })) {
            v.reasons.push_back(
                fmt::format("fewer than {} satellites above {:g} deg in {:.0f} % "
                            "of the epochs",
                            th.minSatellites, th.maskDeg, *share * 100.0));
        }
        if (const auto share = badShare(report, [&](const EpochFigures& e) {
                return !e.dop || e.dop->pdop > th.maxPdop;
            })) {
            v.reasons.push_back(fmt::format("PDOP above {:g} (or none) in {:.0f} % of the epochs",
                                            th.maxPdop, *share * 100.0));
        }
    }
    v.good = v.reasons.empty();
    return v;
}

}  // namespace

Report analyse(const Observations& in, const Thresholds& thresholds) {
    Report report;
    report.thresholds = thresholds;
    // Epochs that do not move time forward (a repeated or damaged block) are left out.
    std::vector<Epoch> epochs;
    for (const Epoch& epoch : in.epochs) {
        if (epochs.empty() || epoch.time > epochs.back().time) {
            epochs.push_back(epoch);
        }
    }
    if (epochs.size() < in.epochs.size()) {
        report.notes.push_back(
            fmt::format("{} epochs out of time order left out", in.epochs.size() - epochs.size()));
    }
    report.session = sessionFigures(in, epochs);
    report.positions = positionFigures(in.fixes);
    const EphemerisStore store(in.ephemerides);
    report.receiverPosition =
        report.positions.mean ? report.positions.mean : in.approximatePosition;
    if (!report.receiverPosition && !in.ephemerides.empty()) {
        report.receiverPosition = pseudorangePosition(epochs, store);
        if (report.receiverPosition) {
            report.notes.push_back(
                "no fixes: elevations seen from a position solved from the pseudoranges");
        }
    }
    const bool anyEphemeris = !in.ephemerides.empty();
    report.elevations = anyEphemeris && report.receiverPosition.has_value();
    if (!anyEphemeris) {
        report.notes.push_back("no ephemerides: no elevations, azimuths or DOP");
    } else if (!report.receiverPosition) {
        report.notes.push_back("no receiver position: no elevations, azimuths or DOP");
    }
    if (!in.dated) {
        report.notes.push_back("the log holds neither positions nor ephemerides: no dates");
    }
    SignalAnalysis signal(report, store, report.session.interval);
    for (const Epoch& epoch : epochs) {
        signal.epoch(epoch);
    }
    signal.finish();
    // Carrier slips are confirmed an epoch after they are found.
    std::stable_sort(report.slips.begin(), report.slips.end(),
                     [](const Slip& a, const Slip& b) { return a.time < b.time; });
    report.ephemerides = ephemerisFigures(report, store);
    if (anyEphemeris) {
        for (const SatelliteFigures& sat : report.satellites) {
            if (store.of(sat.prn).empty()) {
                report.withoutEphemeris.push_back(sat.prn);
            }
        }
    }
    report.verdict = verdictOf(report);
    return report;
}

}  // namespace zev::qc
