#include "sim/synth/log_synth.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>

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

// Independent streams, so that switching faults on does not change the measurements.
enum class Stream : std::uint64_t { Constellation, Clock, Measurements, Fixes, Faults };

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
};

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
          m_ephemerides(m_constellation.prns().size()),
          m_ephemerisWritten(m_constellation.prns().size(), false),
          m_ambiguities(m_constellation.prns().size()),
          m_events(options.scenario.events),
          m_attributes(options.scenario.attributes) {
        const gps::Date& d = options.startDate;
        const std::int64_t dayInWeek = gps::daysFromCivil(d.year, d.month, d.day) -
                                       gps::kGpsEpochUnixDays - std::int64_t{7} * m_startWeek;
        m_start = static_cast<double>(dayInWeek * gps::kSecondsPerDay + options.startSecond);
        // A receiver clock that runs ahead by tens to hundreds of microseconds and drifts slowly.
        Random clock(streamSeed(options.seed, Stream::Clock));
        m_clockAtStart = clock.uniform(50e-6, 400e-6);
        m_clockDrift = clock.uniform(0.5e-9, 3e-9);
        const auto byTime = [](const auto& a, const auto& b) { return a.at < b.at; };
        std::stable_sort(m_events.begin(), m_events.end(), byTime);
        std::stable_sort(m_attributes.begin(), m_attributes.end(), byTime);
    }

    LogSummary run(EpochObserver* observer) {
        m_sink.put(identificationBlock(identification(), m_options.interval,
                                       m_options.identificationCheck));
        const auto epochCount = std::max<std::uint64_t>(
            1, static_cast<std::uint64_t>(std::floor(m_options.duration / m_options.interval)));
        for (std::uint64_t k = 0; k < epochCount; ++k) {
            const double elapsed = static_cast<double>(k) * m_options.interval;
            startEpoch(elapsed);
            selectSatellites();
            writeFeaturesBefore(elapsed + m_options.interval);
            measure();
            writeEpochBlocks();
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

    // Time, receiver clock and position of the epoch `elapsed` seconds after the first, and the
    // ephemerides broadcast in its two-hour slot.
    void startEpoch(double elapsed) {
        const double time = m_start + elapsed;  // [s] since the start week began
        const auto weeksIn = static_cast<int>(std::floor(time / gps::kSecondsPerWeek));
        m_truth.week = m_startWeek + weeksIn;
        m_truth.timeOfWeek = time - static_cast<double>(weeksIn) * gps::kSecondsPerWeek;
        m_truth.clockBias = m_clockAtStart + m_clockDrift * elapsed;
        m_truth.receiveTime = m_truth.timeOfWeek + m_truth.clockBias;
        m_truth.position = m_trajectory.at(elapsed);
        m_truth.satellites.clear();

        const auto slot = static_cast<std::int64_t>(std::floor(time / kEphemerisPeriod));
        if (slot != m_slot) {
            for (std::size_t i = 0; i < m_ephemerides.size(); ++i) {
                m_ephemerides[i] = m_constellation.broadcast(i, slot);
            }
            std::fill(m_ephemerisWritten.begin(), m_ephemerisWritten.end(), false);
            m_slot = slot;
        }
    }

    // The highest satellites above the mask, at most the limit, in PRN order. A satellite that
    // drops out loses its carrier ambiguity: the next pass draws a new one.
    void selectSatellites() {
        const double mask = m_options.elevationMask * kDegree;
        const Vec3 up = localUp(m_truth.position);
        m_candidates.clear();
        for (std::size_t i = 0; i < m_ephemerides.size(); ++i) {
            const Vec3 satellite = satelliteAt(m_ephemerides[i], m_truth.timeOfWeek).position;
            const double el = elevation(m_truth.position, up, satellite);
            if (el >= mask) {
                m_candidates.push_back({i, el});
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
        std::vector<std::optional<double>> kept(m_ambiguities.size());
        for (const Candidate& c : m_candidates) {
            kept[c.index] = m_ambiguities[c.index];
        }
        m_ambiguities = std::move(kept);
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

    // Measures every selected satellite, queueing its ephemeris when this slot's has not been
    // written yet.
    void measure() {
        m_records.clear();
        m_newEphemerides.clear();
        for (const Candidate& c : m_candidates) {
            const int prn = m_constellation.prns()[c.index];
            const nav::Ephemeris& eph = m_ephemerides[c.index];
            if (!m_ephemerisWritten[c.index]) {
                m_newEphemerides.push_back(ephemerisBlock(prn, nav::encode(eph)));
                m_summary.ephemerides.push_back({prn, m_constellation.toeWeek(m_slot), eph});
                m_ephemerisWritten[c.index] = true;
            }
            const SatelliteSignal signal =
                observeSatellite(eph, m_truth.timeOfWeek, m_truth.position, m_truth.clockBias);
            std::optional<double>& ambiguity = m_ambiguities[c.index];
            if (!ambiguity) {
                ambiguity = static_cast<double>(m_noise.integer(-400000, 400000));
            }
            SatelliteTruth sat;
            sat.prn = prn;
            sat.iode = eph.iode;
            sat.elevation = c.elevation;
            sat.range = signal.range;
            sat.pseudorange = signal.pseudorange + m_options.pseudorangeNoise * m_noise.normal();
            sat.carrier = signal.pseudorange / gps::kL1Wavelength + *ambiguity +
                          kCarrierNoise * m_noise.normal();
            sat.satelliteClock = signal.clock;
            sat.satellitePosition = signal.position;
            m_records.push_back({prn, codePhaseField(m_truth.receiveTime, sat.pseudorange),
                                 carrierField(sat.carrier)});
            m_truth.satellites.push_back(sat);
        }
    }

    // Position (the receiver's own solution, metres off the truth; not recorded by a raw-only
    // receiver), the ephemerides new at this epoch, channels, measurements. The position comes
    // first as the receiver writes it: right behind the header, it dates the file in the
    // receiver's file listing.
    void writeEpochBlocks() {
        if (!m_options.rawOnly) {
            writePositionBlock();
        }
        for (const auto& block : m_newEphemerides) {
            m_sink.put(block);
        }
        std::vector<int> used;
        for (const MeasurementRecord& r : m_records) {
            used.push_back(r.prn);
        }
        m_sink.put(channelStatusBlock(used));
        m_sink.put(measurementBlock(m_truth.receiveTime, m_records));
    }

    void writePositionBlock() {
        PositionFix fix;
        fix.timeOfWeek = m_truth.timeOfWeek;
        fix.week = m_truth.week;
        for (int axis = 0; axis < 3; ++axis) {
            fix.position[axis] = m_truth.position[axis] + kFixNoise * m_fixNoise.normal();
        }
        fix.horizontalPrecision = static_cast<float>(1.5 + 0.3 * std::fabs(m_fixNoise.normal()));
        fix.verticalPrecision = static_cast<float>(2.5 + 0.5 * std::fabs(m_fixNoise.normal()));
        fix.solutionMode = solutionMode(m_records.size());
        m_sink.put(positionBlock(fix));
        m_truth.fix = fix;
    }

    const LogOptions& m_options;
    const int m_startWeek;
    const Constellation m_constellation;
    const Trajectory m_trajectory;
    Random m_noise;
    Random m_fixNoise;
    BlockSink m_sink;
    double m_start = 0;  // first epoch [s] since the start week began
    double m_clockAtStart = 0;
    double m_clockDrift = 0;

    std::int64_t m_slot = -1;
    std::vector<nav::Ephemeris> m_ephemerides;  // of m_slot, by constellation index
    std::vector<bool> m_ephemerisWritten;
    std::vector<std::optional<double>> m_ambiguities;  // per pass, while tracked

    std::vector<LogEvent> m_events;
    std::vector<LogAttribute> m_attributes;
    std::size_t m_nextEvent = 0;
    std::size_t m_nextAttribute = 0;

    EpochTruth m_truth;
    std::vector<Candidate> m_candidates;
    std::vector<MeasurementRecord> m_records;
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
}

LogSummary synthesizeLog(const LogOptions& options, std::ostream& out, EpochObserver* observer) {
    validate(options);
    return LogSynthesizer(options, out).run(observer);
}

}  // namespace zev::sim
