/*
 * Reads a whole receiver log into memory and walks its blocks with the converter's framing. For
 * each block id it counts the blocks framed, the blocks with a valid checksum and the blocks
 * passing the converter's checks. It also keeps the first identification block of the expected
 * size, the measurement blocks with a valid sum, the first and last accepted position times and a
 * count of each accepted event code. LogSummary's methods derive totals from these fields;
 * blockName gives the known ids their names.
 */
#include "cli/log_summary.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "format/gps.h"
#include "format/log_format.h"
#include "rawlog/blocks.h"

namespace zev::cli {

namespace {

namespace layout = zev::log;

Identification identificationOf(const rawlog::Identification& fields) {
    return {
        .receiverName = rawlog::shownText(fields.receiverName),
        .serialNumber = rawlog::shownText(fields.serialNumber),
        .fileId = rawlog::shownText(fields.fileId),
        .project = rawlog::shownText(fields.project),
        .operatorName = rawlog::shownText(fields.operatorName),
        .antennaType = rawlog::shownText(fields.antennaType),
        .antennaHeightMm = fields.antennaHeightMm,
        .intervalSeconds = fields.intervalSeconds,
        .contentFlags = fields.contentFlags,
        .recordingMode = fields.recordingMode,
        .versionMajor = fields.versionMajor,
        .versionMinor = fields.versionMinor,
        .checkWordZero = fields.checkWord == 0,
    };
}

// Reads to the end of the stream. An empty stream gives an empty vector and a summary with all
// counts zero.
std::vector<std::uint8_t> readAll(std::istream& log) {
    return {std::istreambuf_iterator<char>(log), std::istreambuf_iterator<char>()};
}

}  // namespace

std::uint64_t LogSummary::featureEvents() const {
    std::uint64_t total = 0;
    for (const auto& [code, count] : eventCodes) {
        total += count;
    }
    return total;
}

// Example: week 2000 at 604700 s to week 2001 at 100 s gives 1 × 604800 + 100 − 604700 = 200 s.
double LogSummary::durationSeconds() const {
    if (!first || !last) {
        return 0;
    }
    return (last->week - first->week) * double{gps::kSecondsPerWeek} + last->timeOfWeek -
           first->timeOfWeek;
}

LogSummary summarizeLog(std::istream& log) {
    LogSummary summary;
    const std::vector<std::uint8_t> bytes = readAll(log);
    const rawlog::Bytes all(bytes);
    summary.sizeBytes = bytes.size();
    // Framed as the converter frames the log, so the counts are what it takes.
    std::int64_t position = 0;
    while (const auto frame = rawlog::ReadAheadWindow::searchIn(all, position)) {
        const rawlog::Bytes block = frame->block;
        BlockCounts& counts = summary.blocks[frame->id];
        ++counts.framed;
        const bool sumValid = frame->checksumOk();
        counts.sumValid += sumValid;

        // Only the first identification block of exactly kBlockSize bytes is decoded. Later or
        // differently sized ones are counted but not decoded.
        if (frame->id == layout::idByte(layout::BlockId::Identification) &&
            !summary.identification && block.size() == layout::identification::kBlockSize) {
            summary.identification = identificationOf(*rawlog::decodeIdentification(block));
        }
        // Counted on the checksum alone, before the converter checks, so these epochs can include
        // blocks that are not accepted.
        if (frame->id == layout::idByte(layout::BlockId::Measurements) && sumValid) {
            ++summary.measurementEpochs;
        }
        // Ids the converter does not take, and blocks failing its checks, stay counted as framed
        // but not as accepted.
        if (!rawlog::convertedId(frame->id) || !rawlog::passesConverterChecks(block)) {
            continue;
        }
        ++counts.accepted;
        if (frame->id == layout::idByte(layout::BlockId::Position)) {
            const rawlog::Position fix = *rawlog::decodePosition(block);
            const GpsInstant at{fix.week, fix.timeOfWeek};
            // First and last follow the order in the file, not the smallest and largest times.
            if (!summary.first) {
                summary.first = at;
            }
            summary.last = at;
        } else if (frame->id == layout::idByte(layout::BlockId::Event)) {
            ++summary.eventCodes[rawlog::decodeEvent(block)->code];
        }
    }
    return summary;
}

std::string blockName(int id) {
    // Ids outside the enumerators fall through the switch to "unknown".
    switch (static_cast<layout::BlockId>(id)) {
        case layout::BlockId::Identification:
            return "identification";
        case layout::BlockId::Event:
            return "event";
        case layout::BlockId::Attribute:
            return "attribute";
        case layout::BlockId::Position:
            return "position";
        case layout::BlockId::Ephemeris:
            return "ephemeris";
        case layout::BlockId::Measurements:
            return "measurements";
        case layout::BlockId::ChannelStatus:
            return "channel status";
    }
    return "unknown";
}

}  // namespace zev::cli
