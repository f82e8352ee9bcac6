/*
 * Reads a receiver log into a shared, immutable index. indexLog scans the log's blocks, dates each
 * measurement block with a LogClock seeded by the log's reference time and updated by position
 * blocks, and encodes each ephemeris with its full week. Reader builds or reuses that index for
 * both OpenLog and OpenObservations. Log hands out the ephemerides, and Observations walks the
 * time-sorted epochs from a start time, decoding each measurement block again on demand and
 * tracking carrier phase. Every object holding the shared pointer keeps the index alive.
 */
#include "suite/rawlog/raw_log_reader.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "format/gps.h"
#include "gnss/week.h"
#include "platform/whole_file.h"
#include "rawlog/blocks.h"
#include "rawlog/framer.h"
#include "rawlog/log_clock.h"

namespace zev::suite {
namespace {

namespace fs = std::filesystem;

struct IndexedEpoch {
    EpochTime time;
    std::size_t offset = 0;  // of the measurement block in the log
};

// What a log holds, dated by one pass of the week rules over it; epochs are decoded on demand.
struct LogIndex {
    std::vector<std::uint8_t> bytes;
    std::vector<IndexedEpoch> epochs;  // in time order; equal times keep the log's order
    std::vector<EphemerisRecord> ephemerides;
};

// The week and time of week with the time inside the week.
EpochTime epochTime(int week, double timeOfWeek) {
    // Both loops normalize the time into the week: week 2000 with 605000 s gives week 2001 and 200
    // s, while -10 s gives week 1999 and 604790 s. Offsets of several weeks take several turns.
    while (timeOfWeek >= gps::kSecondsPerWeek) {
        timeOfWeek -= gps::kSecondsPerWeek;
        ++week;
    }
    while (timeOfWeek < 0) {
        timeOfWeek += gps::kSecondsPerWeek;
        --week;
    }
    // The week is clamped into the u16 range, so a week driven negative becomes 0 while the time
    // of week stays normalized.
    return {static_cast<std::uint16_t>(std::clamp(week, 0, 0xFFFF)), timeOfWeek};
}

Result readLog(const fs::path& path, std::vector<std::uint8_t>& bytes) {
    std::error_code error;
    // A missing path and a path that is not a regular file give different codes; a failed read
    // after these checks counts as access denied.
    if (!fs::exists(path, error)) {
        return kStgEFileNotFound;
    }
    if (!fs::is_regular_file(path, error)) {
        return kStgEAccessDenied;
    }
    std::optional<std::vector<std::uint8_t>> read = platform::readWholeFile(path);
    if (!read) {
        return kStgEAccessDenied;
    }
    bytes = std::move(*read);
    return kOk;
}

// A position block's time with its week resolved as the position file resolves it.
rawlog::WeekTime resolvedPositionTime(rawlog::WeekTime stored, std::uint16_t minimumWeek) {
    return {gnss::StoredWeekFrom(minimumWeek, static_cast<std::uint16_t>(stored.week)),
            stored.timeOfWeek};
}

LogIndex indexLog(std::vector<std::uint8_t> bytes, std::uint16_t minimumWeek) {
    LogIndex index;
    index.bytes = std::move(bytes);
    // A reference taken from position blocks has its week resolved against the minimum week in the
    // same way later position blocks are, so the clock starts from the same full weeks.
    std::optional<rawlog::LogReference> reference = rawlog::findReference(index.bytes, minimumWeek);
    if (reference && reference->source == rawlog::DateSource::Positions) {
        reference->time = resolvedPositionTime(reference->time, minimumWeek);
    }
    rawlog::LogClock clock(reference);
    rawlog::BlockScanner scanner(index.bytes);
    while (const auto frame = scanner.next()) {
        // Frames that rawlog::accepted rejects are skipped before their id is looked at.
        if (!rawlog::accepted(*frame)) {
            continue;
        }
        switch (static_cast<log::BlockId>(frame->id)) {
            case log::BlockId::Position:
                // A position block only updates the clock; it adds nothing to the index.
                if (const auto time = rawlog::positionTime(frame->block)) {
                    clock.setPosition(resolvedPositionTime(*time, minimumWeek));
                }
                break;
            case log::BlockId::Measurements:
                if (const auto epoch = rawlog::decodeMeasurements(frame->block)) {
                    // An epoch the clock cannot date gets week 0. Only the time and the block's
                    // offset are kept, and the satellites are decoded again when the epoch is
                    // read.
                    const int week = clock.epochWeek(epoch->receiveTime).value_or(0);
                    index.epochs.push_back({epochTime(week, epoch->receiveTime), frame->offset});
                }
                break;
            case log::BlockId::Ephemeris:
                if (const auto block = rawlog::decodeEphemeris(frame->block)) {
                    // When the clock gives no week for the toe, the 10-bit week plus one rollover
                    // is used: week10 300 gives 300 + kWeekRollover.
                    const int week = clock.toeWeek(block->ephemeris.week10, block->ephemeris.toe)
                                         .value_or(block->ephemeris.week10 + gps::kWeekRollover);
                    index.ephemerides.push_back(
                        EphemerisRecord::encode({block->prn, week, block->ephemeris}));
                }
                break;
            default:
                break;
        }
    }
    // stable_sort on seconds moves epochs from out-of-order blocks to where their times belong
    // while keeping equal times in log order; the start search in Observations relies on this
    // order.
    std::stable_sort(index.epochs.begin(), index.epochs.end(),
                     [](const IndexedEpoch& a, const IndexedEpoch& b) {
                         return a.time.seconds() < b.time.seconds();
                     });
    return index;
}

using SharedIndex = std::shared_ptr<const LogIndex>;

class Observations final : public ObservationReader {
  public:
    Observations(SharedIndex index, EpochTime start) : m_index(std::move(index)) {
        // The first epoch at or after start, or the end when every epoch is earlier, in which case
        // the first NextEpoch already reports kEndOfSequence.
        const auto first = std::find_if(
            m_index->epochs.begin(), m_index->epochs.end(),
            [&](const IndexedEpoch& e) { return e.time.seconds() >= start.seconds(); });
        m_next = static_cast<std::size_t>(first - m_index->epochs.begin());
    }

    Result GetFileInfo(ObservationFileInfo& info) override {
        // An index without epochs leaves info as the caller passed it.
        if (!m_index->epochs.empty()) {
            info.setFirstEpoch(m_index->epochs.front().time);
            info.setLastEpoch(m_index->epochs.back().time);
        }
        return kOk;
    }

    Result NextEpoch(std::unique_ptr<ObservationEpoch>& epoch) override {
        return guarded([&] {
            if (m_next == m_index->epochs.size()) {
                return kEndOfSequence;
            }
            const IndexedEpoch& indexed = m_index->epochs[m_next++];
            // The caller's previous epoch is refilled: one allocation per pass, not per epoch.
            if (!epoch) {
                epoch = std::make_unique<ObservationEpoch>();
            }
            epoch->time = indexed.time;
            epoch->satellites.clear();
            // This block decoded when it was indexed, from the same bytes the index still holds.
            const auto measurements = rawlog::decodeMeasurements(blockAt(indexed.offset)).value();
            for (const rawlog::SatelliteMeasurement& s : measurements.satellites) {
                epoch->satellites.push_back(
                    {s.prn, s.pseudorange, m_carrier.phase(s.prn, s.rawCarrier)});
            }
            return kOk;
        });
    }

  private:
    // The block at `offset` as the scanner framed it: completed with zeros past the log's end.
    rawlog::Bytes blockAt(std::size_t offset) {
        const rawlog::Bytes log(m_index->bytes);
        // A frame's size is its length byte plus kFrameOverhead, so a length byte of 40 gives 40 +
        // kFrameOverhead bytes. Bytes past the log's end stay zero.
        const std::size_t size = log[offset + log::kOffsetLength] + log::kFrameOverhead;
        // m_block is reused on every call, so the returned bytes hold only until the next blockAt.
        m_block.assign(size, 0);
        std::copy_n(log.begin() + static_cast<std::ptrdiff_t>(offset),
                    std::min(size, log.size() - offset), m_block.begin());
        return m_block;
    }

    SharedIndex m_index;
    std::size_t m_next = 0;
    rawlog::CarrierTracker m_carrier;
    std::vector<std::uint8_t> m_block;
};

class Ephemerides final : public EphemerisEnumerator {
  public:
    explicit Ephemerides(std::vector<EphemerisRecord> records) : m_records(std::move(records)) {}

    Result Next(EphemerisRecord& record) override {
        if (m_next == m_records.size()) {
            return kEndOfSequence;
        }
        record = m_records[m_next++];
        return kOk;
    }

  private:
    std::vector<EphemerisRecord> m_records;
    std::size_t m_next = 0;
};

class Log final : public LogFile {
  public:
    explicit Log(SharedIndex index) : m_index(std::move(index)) {}

    Result GetStatistics(LogStatistics& statistics) override {
        statistics.setEphemerisCount(static_cast<std::uint32_t>(m_index->ephemerides.size()));
        return kOk;
    }

    Result EnumerateEphemerides(std::unique_ptr<EphemerisEnumerator>& enumerator) override {
        return guarded([&] {
            // Each enumerator gets its own copy of the records and its own position, so
            // enumerations neither share nor disturb each other.
            enumerator = std::make_unique<Ephemerides>(m_index->ephemerides);
            return kOk;
        });
    }

  private:
    SharedIndex m_index;
};

class Reader final : public RawLogReader {
  public:
    Reader(std::uint16_t minimumWeek, std::optional<HeldLog> heldLog)
        : m_minimumWeek(minimumWeek), m_heldLog(heldLog) {}

    Result OpenLog(const fs::path& path, std::unique_ptr<LogFile>& file) override {
        return guarded([&] {
            SharedIndex index;
            const Result read = open(path, index);
            if (!failed(read)) {
                file = std::make_unique<Log>(std::move(index));
            }
            return read;
        });
    }

    Result OpenObservations(const fs::path& path, EpochTime start,
                            std::unique_ptr<ObservationReader>& reader) override {
        return guarded([&] {
            SharedIndex index;
            const Result read = open(path, index);
            if (!failed(read)) {
                reader = std::make_unique<Observations>(std::move(index), start);
            }
            return read;
        });
    }

  private:
    // A converter opens the same log as a file and as observations: the second open shares the
    // first one's bytes and index while the file is unchanged (same size and modification time),
    // so a log is read and indexed once.
    Result open(const fs::path& path, SharedIndex& index) {
        // With held bytes, the path and the file's state play no part: the first index built is
        // reused for every open.
        if (m_heldLog) {
            if (!m_last) {
                m_last = std::make_shared<const LogIndex>(
                    indexLog(std::vector<std::uint8_t>(m_heldLog->begin(), m_heldLog->end()),
                             m_minimumWeek));
            }
            index = m_last;
            return kOk;
        }
        std::error_code error;
        const auto modified = fs::last_write_time(path, error);
        // If the modification time cannot be read, the size is not asked and error stays set,
        // which turns off both reuse and caching for this open.
        const auto size = error ? 0 : fs::file_size(path, error);
        if (!error && m_last && m_lastPath == path && m_lastModified == modified &&
            m_lastSize == size) {
            index = m_last;
            return kOk;
        }
        std::vector<std::uint8_t> bytes;
        const Result read = readLog(path, bytes);
        if (failed(read)) {
            return read;
        }
        index = std::make_shared<const LogIndex>(indexLog(std::move(bytes), m_minimumWeek));
        // The index is cached only when the bytes read match the size taken before reading, so a
        // file that changed in between is read again on the next open.
        if (!error && index->bytes.size() == size) {
            m_last = index;
            m_lastPath = path;
            m_lastModified = modified;
            m_lastSize = size;
        }
        return read;
    }

    std::uint16_t m_minimumWeek;
    std::optional<HeldLog> m_heldLog;
    SharedIndex m_last;
    fs::path m_lastPath;
    fs::file_time_type m_lastModified;
    std::uintmax_t m_lastSize = 0;
};

}  // namespace

std::unique_ptr<RawLogReader> CreateRawLogReader(std::uint16_t minimumWeek,
                                                 std::optional<HeldLog> heldLog) {
    return std::make_unique<Reader>(minimumWeek, heldLog);
}

}  // namespace zev::suite
