#include "sim/synth/log_synth.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "format/gps.h"
#include "sim/synth/measurement.h"
#include "sim/synth/orbit.h"
#include "sim/synth/random.h"

namespace zev::sim {
namespace {

constexpr double kDegree = gps::kPi / 180.0;
constexpr double kCarrierNoise = 0.01;  // [cycles], one sigma
constexpr double kFixNoise = 1.2;       // [m] per axis, the receiver's own position solution
constexpr std::size_t kMaxNoiseRun = 32;

// IS-GPS-200 six-bit health: the summary bit (some or all navigation data bad) and the signal
// code "more than one combination would be required to describe anomalies", as satellites
// taken out of service broadcast it.
constexpr int kUnhealthy = 0x3F;

// Code multipath: a first-order Gauss-Markov process per satellite pass, its sigma the option
// at 10 deg elevation and falling by e every 15 deg above it; reflections change slowly as the
// satellite moves. The carrier sees the same process scaled down, bounded by a quarter cycle.
constexpr double kMultipathReference = 10 * kDegree;
constexpr double kMultipathFalloff = 15 * kDegree;
constexpr double kMultipathCorrelationTime = 100;  // [s]
constexpr double kCarrierMultipathShare = 0.01;
constexpr double kCarrierMultipathBound = 0.25;  // [cycles]

constexpr double kMaxClockSpan = 100;  // [ms] the jumps may move the receiver clock

// Independent streams, so that switching faults on does not change the measurements.
enum class Stream : std::uint64_t { Constellation, Clock, Measurements, Fixes, Faults, Multipath };

std::uint64_t streamSeed(std::uint64_t seed, Stream stream) {
    return seed * 0x9E3779B97F4A7C15ULL +
           static_cast<std::uint64_t>(stream) * 0xBF58476D1CE4E5B9ULL;
}

// Writes blocks to the stream one behind, so that the last one can still be cut short, and
// applies the requested faults on the way.
class BlockSink {
  public:
    BlockSink(std::ostream& out, const FaultOptions& faults, std::uint64_t seed)
        : m_out(out), m_options(faults), m_random(streamSeed(seed, Stream::Faults)) {}

    void put(Block block) {
        if (m_pending) {
            write(*m_pending, m_pending->size());
        }
        m_pending = std::move(block);
    }

    // Writes the last block (cut in half when asked) and reports what was written and done.
    void finish(LogSummary& summary) {
        if (m_pending) {
            std::size_t keep = m_pending->size();
            if (m_options.truncateLast) {
                keep /= 2;
                m_faults.truncatedBytes = m_pending->size() - keep;
            }
            write(*m_pending, keep);
            m_pending.reset();
        }
        m_out.flush();
        if (!m_out) {
            throw std::runtime_error("writing the log failed");
        }
        summary.blocks = m_blocks;
        summary.bytes = m_offset;
        summary.faults = m_faults;
    }

  private:
    void write(Block& block, std::size_t keep) {
        if (m_blocks > 0 && m_random.chance(m_options.noiseProbability)) {
            writeNoise();
        }
        if (m_random.chance(m_options.corruptFraction)) {
            // Any change of the check word breaks it, whichever rule the block follows.
            block[block.size() - 1] ^= 0xA5;
            m_faults.corrupted.push_back({m_offset, block[log::kOffsetId]});
        }
        if (keep < block.size()) {
            m_faults.truncatedOffset = m_offset;
        }
        m_out.write(reinterpret_cast<const char*>(block.data()),
                    static_cast<std::streamsize>(keep));
        m_offset += keep;
        ++m_blocks;
    }

    // Noise never holds a sync byte, so every real block stays recoverable by a scanner.
    void writeNoise() {
        const auto count = static_cast<std::size_t>(m_random.integer(1, kMaxNoiseRun));
        for (std::size_t i = 0; i < count; ++i) {
            auto byte = static_cast<char>(m_random.integer(0, 254));
            if (byte == static_cast<char>(log::kSync)) {
                byte = static_cast<char>(0xFF);
            }
            m_out.put(byte);
        }
        m_offset += count;
        m_faults.noiseBytes += count;
        ++m_faults.noiseRuns;
    }

    std::ostream& m_out;
    FaultOptions m_options;
    Random m_random;
    std::optional<Block> m_pending;
    FaultTruth m_faults;
    std::uint64_t m_offset = 0;
    std::uint64_t m_blocks = 0;
};

// The antenna's path: fixed, or a circle at constant speed starting at the given site.
class Trajectory {
  public:
    explicit Trajectory(const LogOptions& options)
        : m_site{options.latitude * kDegree, options.longitude * kDegree, options.height},
          m_fixed(ecefFromGeodetic(m_site)) {
        switch (options.motion) {
            case Motion::Static:
                break;
            case Motion::Walk:
                m_speed = options.speed > 0 ? options.speed : 1.4;
                m_radius = 100.0;
                break;
            case Motion::Drive:
                m_speed = options.speed > 0 ? options.speed : 12.0;
                m_radius = 1000.0;
                break;
        }
    }

    Vec3 at(double elapsed) const {
        if (m_speed == 0) {
            return m_fixed;
        }
        const double angle = m_speed * elapsed / m_radius;
        return ecefFromEnu(m_site,
                           {m_radius * std::sin(angle), m_radius * (1.0 - std::cos(angle)), 0.0});
    }

  private:
    Geodetic m_site;
    Vec3 m_fixed;
    double m_speed = 0;
    double m_radius = 1;
};

struct Candidate {
    std::size_t index;
    double elevation;
    Vec3 satellite;  // at the epoch's true time, ECEF
};

// A satellite while it stays tracked: its carrier ambiguity and code multipath.
struct Track {
    double ambiguity = 0;  // [cycles]
    double multipath = 0;  // [m]
};

std::uint64_t epochCount(const LogOptions& options) {
    return std::max<std::uint64_t>(
        1, static_cast<std::uint64_t>(std::floor(options.duration / options.interval)));
}

// Seconds after the first epoch of the first epoch at or after `at`.
double epochAtOrAfter(double at, int interval) {
    return std::ceil(at / interval) * interval;
}

bool inGap(const std::vector<DataGap>& gaps, double elapsed) {
    return std::any_of(gaps.begin(), gaps.end(), [elapsed](const DataGap& g) {
        return elapsed >= g.start && elapsed < g.start + g.length;
    });
}

// The lowest and highest sum of the jumps so far, in time order, from 0 before the first [ms].
struct ClockExcursion {
    int lowest = 0;
    int highest = 0;
};

ClockExcursion clockExcursion(std::vector<ClockJump> jumps) {
    std::stable_sort(jumps.begin(), jumps.end(),
                     [](const ClockJump& a, const ClockJump& b) { return a.at < b.at; });
    ClockExcursion excursion;
    int sum = 0;
    for (const ClockJump& j : jumps) {
        sum += j.milliseconds;
        excursion.lowest = std::min(excursion.lowest, sum);
        excursion.highest = std::max(excursion.highest, sum);
    }
    return excursion;
}

// The receiver's solution modes: 7 a full solution, 4 one with the bare minimum of satellites,
// 0 none (not usable).
std::uint8_t solutionMode(std::size_t satellites) {
    if (satellites >= 5) {
        return 7;
    }
    return satellites == 4 ? 4 : 0;
}

// One synthesis run: the state carried from epoch to epoch and the steps of an epoch.
class LogSynthesizer {
  public:
    LogSynthesizer(const LogOptions& options, std::ostream& out)
        : m_options(options),
          m_startWeek(gps::gpsWeekOf(options.startDate)),
          m_constellation(options.satelliteCount, streamSeed(options.seed, Stream::Constellation),
                          m_startWeek),
          m_trajectory(options),
          m_noise(streamSeed(options.seed, Stream::Measurements)),
          m_fixNoise(streamSeed(options.seed, Stream::Fixes)),
          m_sink(out, options.faults, options.seed),
          m_multipathNoise(streamSeed(options.seed, Stream::Multipath)),
          m_ephemerides(m_constellation.prns().size()),
          m_ephemerisWritten(m_constellation.prns().size(), false),
          m_tracks(m_constellation.prns().size()),
          m_events(options.scenario.events),
          m_attributes(options.scenario.attributes),
          m_slips(options.sessionFaults.slips),
          m_clockJumps(options.sessionFaults.clockJumps) {
        const gps::Date& d = options.startDate;
        const std::int64_t dayInWeek = gps::daysFromCivil(d.year, d.month, d.day) -
                                       gps::kGpsEpochUnixDays - std::int64_t{7} * m_startWeek;
        m_start = static_cast<double>(dayInWeek * gps::kSecondsPerDay + options.startSecond);
        // A receiver clock that runs ahead by tens to hundreds of microseconds and drifts slowly.
        // The receiver keeps it ahead of GPS time: when the jumps would set it behind, it starts
        // that many whole milliseconds further ahead.
        Random clock(streamSeed(options.seed, Stream::Clock));
        m_clockAtStart = clock.uniform(50e-6, 400e-6) -
                         1e-3 * clockExcursion(options.sessionFaults.clockJumps).lowest;
        m_clockDrift = clock.uniform(0.5e-9, 3e-9);
        const auto byTime = [](const auto& a, const auto& b) { return a.at < b.at; };
        std::stable_sort(m_events.begin(), m_events.end(), byTime);
        std::stable_sort(m_attributes.begin(), m_attributes.end(), byTime);
        std::stable_sort(m_slips.begin(), m_slips.end(), byTime);
        std::stable_sort(m_clockJumps.begin(), m_clockJumps.end(), byTime);
        m_summary.sessionFaults.unhealthy = options.sessionFaults.unhealthy;
        m_summary.sessionFaults.multipath = options.sessionFaults.multipath;
    }

    LogSummary run(EpochObserver* observer) {
        m_sink.put(identificationBlock(identification(), m_options.interval,
                                       m_options.identificationCheck));
        const std::uint64_t epochs = epochCount(m_options);
        for (std::uint64_t k = 0; k < epochs; ++k) {
            // Epochs in a gap are still measured, unlogged, so that the noise after the gap is
            // that of the log without it.
            const double elapsed = static_cast<double>(k) * m_options.interval;
            const bool logged = !inGap(m_options.sessionFaults.gaps, elapsed);
            noteGap(elapsed, logged);
            jumpClock(elapsed);
            startEpoch(elapsed);
            selectSatellites();
            slipCarriers(elapsed);
            writeFeaturesBefore(elapsed + m_options.interval);
            measure(logged);
            writeEpochBlocks(logged);
            if (!logged) {
                continue;
            }
            ++m_summary.epochs;
            if (observer != nullptr) {
                observer->epoch(m_truth);
            }
        }
        // Whatever was planned after the last epoch still closes its feature.
        writeFeaturesBefore(std::numeric_limits<double>::infinity());
        m_sink.finish(m_summary);
        return std::move(m_summary);
    }

  private:
    // A raw-only receiver says so in its content flags.
    Identification identification() const {
        Identification id = m_options.identification;
        if (m_options.rawOnly) {
            id.contentFlags = log::identification::kContentRaw;
        }
        return id;
    }

    // A gap runs from its first missing epoch to the next logged one.
    void noteGap(double elapsed, bool logged) {
        if (!logged && !m_gapStart) {
            m_gapStart = elapsed;
        } else if (logged && m_gapStart) {
            m_summary.sessionFaults.gaps.push_back({*m_gapStart, elapsed - *m_gapStart});
            m_gapStart.reset();
        }
    }

    void jumpClock(double elapsed) {
        while (m_nextClockJump < m_clockJumps.size() &&
               m_clockJumps[m_nextClockJump].at <= elapsed) {
            const int ms = m_clockJumps[m_nextClockJump++].milliseconds;
            m_clockSteps += 1e-3 * ms;
            m_summary.sessionFaults.clockJumps.push_back({elapsed, ms});
        }
    }

    // A slip needs a carrier tracked before and at its epoch: a satellite that has just risen
    // has no carrier to slip.
    void slipCarriers(double elapsed) {
        while (m_nextSlip < m_slips.size() && m_slips[m_nextSlip].at <= elapsed) {
            const CycleSlip& slip = m_slips[m_nextSlip++];
            const auto& prns = m_constellation.prns();
            const auto index = static_cast<std::size_t>(
                std::find(prns.begin(), prns.end(), slip.prn) - prns.begin());
            if (index == prns.size() || !m_tracks[index]) {
                throw std::invalid_argument(fmt::format(
                    "PRN {} is not tracked at {} s and the epoch before: no carrier to slip",
                    slip.prn, elapsed));
            }
            m_tracks[index]->ambiguity += slip.cycles;
            m_summary.sessionFaults.slips.push_back({elapsed, slip.prn, slip.cycles});
        }
    }

    // Time, receiver clock and position of the epoch `elapsed` seconds after the first, and the
    // ephemerides broadcast in its two-hour slot.
    void startEpoch(double elapsed) {
        m_time = m_start + elapsed;
        const auto weeksIn = static_cast<int>(std::floor(m_time / gps::kSecondsPerWeek));
        m_truth.week = m_startWeek + weeksIn;
        m_truth.timeOfWeek = m_time - static_cast<double>(weeksIn) * gps::kSecondsPerWeek;
        m_truth.clockBias = m_clockAtStart + m_clockDrift * elapsed + m_clockSteps;
        m_truth.receiveTime = m_truth.timeOfWeek + m_truth.clockBias;
        m_truth.position = m_trajectory.at(elapsed);
        m_truth.satellites.clear();

        const auto slot = static_cast<std::int64_t>(std::floor(m_time / kEphemerisPeriod));
        if (slot != m_slot) {
            const auto& unhealthy = m_options.sessionFaults.unhealthy;
            for (std::size_t i = 0; i < m_ephemerides.size(); ++i) {
                m_ephemerides[i] = m_constellation.broadcast(i, slot);
                if (std::find(unhealthy.begin(), unhealthy.end(), m_constellation.prns()[i]) !=
                    unhealthy.end()) {
                    m_ephemerides[i].health = kUnhealthy;
                }
            }
            std::fill(m_ephemerisWritten.begin(), m_ephemerisWritten.end(), false);
            m_slot = slot;
        }
    }

    // The highest satellites above the mask, at most the limit, in PRN order. A satellite that
    // drops out loses its track: the next pass draws a new ambiguity and multipath.
    void selectSatellites() {
        const double mask = m_options.elevationMask * kDegree;
        const Vec3 up = localUp(m_truth.position);
        m_candidates.clear();
        for (std::size_t i = 0; i < m_ephemerides.size(); ++i) {
            const Vec3 satellite = m_constellation.trueState(i, m_time).position;
            const double el = elevation(m_truth.position, up, satellite);
            if (el >= mask) {
                m_candidates.push_back({i, el, satellite});
            }
        }
        std::sort(m_candidates.begin(), m_candidates.end(),
                  [](const Candidate& a, const Candidate& b) { return a.elevation > b.elevation; });
        m_candidates.resize(
            std::min(m_candidates.size(), static_cast<std::size_t>(m_options.maxSatellites)));
        const auto& prns = m_constellation.prns();
        std::sort(
            m_candidates.begin(), m_candidates.end(),
            [&](const Candidate& a, const Candidate& b) { return prns[a.index] < prns[b.index]; });
        std::vector<std::optional<Track>> kept(m_tracks.size());
        for (const Candidate& c : m_candidates) {
            kept[c.index] = m_tracks[c.index];
        }
        m_tracks = std::move(kept);
    }

    // Events and attributes due before `until` [s after the first epoch]; the attributes of an
    // event's time follow it.
    void writeFeaturesBefore(double until) {
        while (m_nextEvent < m_events.size() && m_events[m_nextEvent].at < until) {
            const LogEvent& e = m_events[m_nextEvent++];
            m_sink.put(eventBlock(e.code, e.feature, e.antennaHeight, e.name));
            writeAttributesUntil([&](double at) { return at <= e.at; });
        }
        writeAttributesUntil([&](double at) { return at < until; });
    }

    template <typename Due>
    void writeAttributesUntil(Due due) {
        while (m_nextAttribute < m_attributes.size() && due(m_attributes[m_nextAttribute].at)) {
            const LogAttribute& a = m_attributes[m_nextAttribute++];
            m_sink.put(attributeBlock(a.code, a.name, a.value));
        }
    }

    // Measures every selected satellite, queueing its ephemeris when the epoch is logged and this
    // slot's has not been written yet.
    void measure(bool logged) {
        m_records.clear();
        m_newEphemerides.clear();
        m_used.clear();
        std::vector<Vec3> geometry;
        for (const Candidate& c : m_candidates) {
            const int prn = m_constellation.prns()[c.index];
            const nav::Ephemeris& eph = m_ephemerides[c.index];
            if (logged && !m_ephemerisWritten[c.index]) {
                m_newEphemerides.push_back(ephemerisBlock(prn, nav::encode(eph)));
                m_summary.ephemerides.push_back({prn, m_constellation.toeWeek(m_slot), eph});
                m_ephemerisWritten[c.index] = true;
            }
            // The signal comes from the satellite itself; the broadcast only describes it.
            const SatelliteSignal signal = observeSatellite(m_constellation, c.index, m_time,
                                                            m_truth.position, m_truth.clockBias);
            std::optional<Track>& track = m_tracks[c.index];
            const bool rising = !track;
            if (rising) {
                track = Track{static_cast<double>(m_noise.integer(-400000, 400000))};
            }
            const double multipath = codeMultipath(*track, c.elevation, rising);
            const double carrierMultipath =
                std::clamp(kCarrierMultipathShare * multipath / gps::kL1Wavelength,
                           -kCarrierMultipathBound, kCarrierMultipathBound);
            SatelliteTruth sat;
            sat.prn = prn;
            sat.iode = eph.iode;
            sat.elevation = c.elevation;
            sat.azimuth = azimuth(m_truth.position, c.satellite);
            sat.range = signal.range;
            sat.pseudorange =
                signal.pseudorange + m_options.pseudorangeNoise * m_noise.normal() + multipath;
            sat.carrier = signal.pseudorange / gps::kL1Wavelength + track->ambiguity +
                          kCarrierNoise * m_noise.normal() + carrierMultipath;
            sat.satelliteClock = signal.clock;
            sat.satellitePosition = signal.position;
            m_records.push_back({prn, codePhaseField(m_truth.receiveTime, sat.pseudorange),
                                 carrierField(sat.carrier)});
            m_truth.satellites.push_back(sat);
            geometry.push_back(c.satellite);
            // The receiver leaves out of its own solution what the broadcast calls unhealthy.
            m_used.push_back({prn, eph.health == 0});
        }
        m_truth.dop = dilutionOfPrecision(m_truth.position, geometry);
    }

    // The next value of the track's code multipath [m]; a rising satellite starts it afresh.
    double codeMultipath(Track& track, double elevation, bool rising) {
        if (m_options.sessionFaults.multipath == 0) {
            return 0;
        }
        const double sigma = m_options.sessionFaults.multipath *
                             std::exp(-(elevation - kMultipathReference) / kMultipathFalloff);
        const double keep = rising ? 0 : std::exp(-m_options.interval / kMultipathCorrelationTime);
        track.multipath =
            keep * track.multipath + std::sqrt(1 - keep * keep) * sigma * m_multipathNoise.normal();
        return track.multipath;
    }

    // Position (the receiver's own solution, metres off the truth; not recorded by a raw-only
    // receiver), the ephemerides new at this epoch, channels, measurements. The position comes
    // first as the receiver writes it: right behind the header, it dates the file in the
    // receiver's file listing.
    // Nothing but the receiver's own solution, to keep its noise in step, in an epoch not logged.
    void writeEpochBlocks(bool logged) {
        if (!m_options.rawOnly) {
            writePositionBlock(logged);
        }
        if (!logged) {
            return;
        }
        for (const auto& block : m_newEphemerides) {
            m_sink.put(block);
        }
        m_sink.put(channelStatusBlock(m_used));
        m_sink.put(measurementBlock(m_truth.receiveTime, m_records));
    }

    void writePositionBlock(bool logged) {
        PositionFix fix;
        fix.timeOfWeek = m_truth.timeOfWeek;
        fix.week = m_truth.week;
        for (int axis = 0; axis < 3; ++axis) {
            fix.position[axis] = m_truth.position[axis] + kFixNoise * m_fixNoise.normal();
        }
        fix.horizontalPrecision = static_cast<float>(1.5 + 0.3 * std::fabs(m_fixNoise.normal()));
        fix.verticalPrecision = static_cast<float>(2.5 + 0.5 * std::fabs(m_fixNoise.normal()));
        fix.solutionMode = solutionMode(static_cast<std::size_t>(std::count_if(
            m_used.begin(), m_used.end(), [](const TrackedChannel& c) { return c.used; })));
        if (logged) {
            m_sink.put(positionBlock(fix));
        }
        m_truth.fix = fix;
    }

    const LogOptions& m_options;
    const int m_startWeek;
    const Constellation m_constellation;
    const Trajectory m_trajectory;
    Random m_noise;
    Random m_fixNoise;
    BlockSink m_sink;
    Random m_multipathNoise;
    double m_start = 0;  // first epoch [s] since the start week began
    double m_time = 0;   // this epoch's true GPS time [s] since the start week began
    double m_clockAtStart = 0;
    double m_clockDrift = 0;
    double m_clockSteps = 0;  // [s], the jumps so far

    std::int64_t m_slot = -1;
    std::vector<nav::Ephemeris> m_ephemerides;  // of m_slot, by constellation index
    std::vector<bool> m_ephemerisWritten;
    std::vector<std::optional<Track>> m_tracks;  // by constellation index, while tracked

    std::vector<LogEvent> m_events;
    std::vector<LogAttribute> m_attributes;
    std::size_t m_nextEvent = 0;
    std::size_t m_nextAttribute = 0;

    std::vector<CycleSlip> m_slips;
    std::vector<ClockJump> m_clockJumps;
    std::size_t m_nextSlip = 0;
    std::size_t m_nextClockJump = 0;
    std::optional<double> m_gapStart;

    EpochTruth m_truth;
    std::vector<Candidate> m_candidates;
    std::vector<MeasurementRecord> m_records;
    std::vector<TrackedChannel> m_used;
    std::vector<Block> m_newEphemerides;  // written after the epoch's position
    LogSummary m_summary;
};

}  // namespace

Motion motionFromName(std::string_view name) {
    for (const Motion m : {Motion::Static, Motion::Walk, Motion::Drive}) {
        if (motionName(m) == name) {
            return m;
        }
    }
    throw std::invalid_argument("unknown motion \"" + std::string(name) + "\"");
}

std::string_view motionName(Motion motion) {
    switch (motion) {
        case Motion::Static:
            return "static";
        case Motion::Walk:
            return "walk";
        case Motion::Drive:
            return "drive";
    }
    return "static";
}

namespace {

// Gaps, slips, clock jumps and unhealthy satellites must fit the log they go into: each needs
// logged epochs around it to be seen.
void validateSessionFaults(const LogOptions& o) {
    const SessionFaults& f = o.sessionFaults;
    const double last = static_cast<double>(epochCount(o) - 1) * o.interval;
    const auto fail = [](const std::string& what) { throw std::invalid_argument(what); };
    for (const DataGap& g : f.gaps) {
        if (!(g.start > 0 && g.length > 0 &&
              epochAtOrAfter(g.start, o.interval) < g.start + g.length &&
              epochAtOrAfter(g.start + g.length, o.interval) <= last)) {
            fail(fmt::format("the gap {}:{} must hold an epoch and end before the last one ({} s)",
                             g.start, g.length, last));
        }
    }
    // The epoch a slip or jump takes effect at must be logged, and not be the first.
    const auto loggedEpochAfterStart = [&](double at) {
        const double epoch = epochAtOrAfter(at, o.interval);
        return at > 0 && epoch <= last && !inGap(f.gaps, epoch);
    };
    const Constellation constellation(o.satelliteCount, streamSeed(o.seed, Stream::Constellation),
                                      gps::gpsWeekOf(o.startDate));
    std::vector<int> prns = constellation.prns();
    std::sort(prns.begin(), prns.end());
    const auto inConstellation = [&](int prn) {
        return std::find(prns.begin(), prns.end(), prn) != prns.end();
    };
    const auto requireLoggedEpoch = [&](const char* what, double at) {
        if (!loggedEpochAfterStart(at)) {
            fail(fmt::format(
                "the {} at {} s must fall on a logged epoch after the first, up to {} s", what, at,
                last));
        }
    };
    for (const CycleSlip& slip : f.slips) {
        if (!inConstellation(slip.prn)) {
            fail(fmt::format("PRN {} of the slip at {} s is not in the constellation ({})",
                             slip.prn, slip.at, fmt::join(prns, " ")));
        }
        if (slip.cycles == 0) {
            fail(fmt::format("the slip at {} s must move the carrier by whole cycles", slip.at));
        }
        requireLoggedEpoch("slip", slip.at);
    }
    for (const ClockJump& jump : f.clockJumps) {
        if (jump.milliseconds == 0) {
            fail(fmt::format("the clock jump at {} s must move the clock", jump.at));
        }
        requireLoggedEpoch("clock jump", jump.at);
    }
    const ClockExcursion excursion = clockExcursion(f.clockJumps);
    if (excursion.highest - excursion.lowest > kMaxClockSpan) {
        fail(fmt::format("the clock jumps together must keep the receiver clock within {} ms",
                         kMaxClockSpan));
    }
    for (const int prn : f.unhealthy) {
        if (!inConstellation(prn)) {
            fail(fmt::format("unhealthy PRN {} is not in the constellation ({})", prn,
                             fmt::join(prns, " ")));
        }
    }
    if (!(f.multipath >= 0 && f.multipath <= 20)) {
        fail("the multipath must lie in 0..20 m");
    }
}

}  // namespace

void validate(const LogOptions& o) {
    const auto require = [](bool ok, const char* what) {
        if (!ok) {
            throw std::invalid_argument(what);
        }
    };
    require(o.duration > 0 && o.duration <= 4 * gps::kSecondsPerWeek,
            "the duration must lie between 0 and four weeks");
    require(o.interval >= 1 && o.interval <= 255, "the interval must be 1 to 255 seconds");
    require(o.startSecond >= 0 && o.startSecond < gps::kSecondsPerDay,
            "the start time must lie within the day");
    const gps::Date& d = o.startDate;
    const gps::Date normalised = gps::civilFromDays(gps::daysFromCivil(d.year, d.month, d.day));
    require(d.year >= 1981 && d.year <= 2100 && d.month >= 1 && d.month <= 12 && d.day >= 1 &&
                normalised.day == d.day && normalised.month == d.month,
            "the start date must be a calendar date between 1981 and 2100");
    require(std::fabs(o.latitude) <= 90 && std::fabs(o.longitude) <= 180,
            "latitude and longitude must be in degrees");
    require(o.height > -1000 && o.height < 10000, "the height must lie between -1000 and 10000 m");
    require(o.speed >= 0 && o.speed <= 50, "the speed must lie between 0 and 50 m/s");
    require(o.satelliteCount >= kMinSatellites && o.satelliteCount <= kMaxSatellites,
            "the constellation holds 24 to 31 satellites");
    require(
        o.maxSatellites >= 1 && o.maxSatellites <= static_cast<int>(log::measurements::kMaxRecords),
        "at most 1 to 22 satellites per epoch");
    require(o.elevationMask >= 0 && o.elevationMask < 90, "the elevation mask must lie in 0..90");
    require(o.pseudorangeNoise >= 0 && o.pseudorangeNoise <= 100,
            "the pseudorange noise must lie in 0..100 m");
    require(o.identification.antennaHeight >= 0 && o.identification.antennaHeight <= 65535,
            "the antenna height must fit 16 bits of millimetres");
    const auto isFraction = [](double p) { return p >= 0 && p <= 1; };
    require(isFraction(o.faults.noiseProbability) && isFraction(o.faults.corruptFraction),
            "fault rates must lie between 0 and 1");
    validateSessionFaults(o);
}

LogSummary synthesizeLog(const LogOptions& options, std::ostream& out, EpochObserver* observer) {
    validate(options);
    return LogSynthesizer(options, out).run(observer);
}

}  // namespace zev::sim
