#include "cli/log_summary.h"

#include "format/gps.h"
#include "format/le.h"
#include "format/log_format.h"
#include "zevconv/parser/log_parser.h"

namespace zev::cli {

namespace {

namespace layout = zev::log;

Identification readIdentification(le::Bytes block) {
    using namespace layout::identification;
    return {
        .receiverName = le::text(block, kReceiverName, kReceiverNameWidth),
        .serialNumber = le::text(block, kSerialNumber, kSerialNumberWidth),
        .fileId = le::text(block, kFileId, kFileIdWidth),
        .project = le::text(block, kProject, kProjectWidth),
        .operatorName = le::text(block, kOperator, kOperatorWidth),
        .antennaType = le::text(block, kAntennaType, kAntennaTypeWidth),
        .antennaHeightMm = le::u16(block, kAntennaHeight),
        .intervalSeconds = le::u8(block, kInterval),
        .contentFlags = le::u8(block, kContentFlags),
        .recordingMode = le::u8(block, kRecordingMode),
        .versionMajor = le::u8(block, kVersionMajor),
        .versionMinor = le::u8(block, kVersionMinor),
        .checkWordZero = le::u16(block, kCheckWord) == 0,
    };
}

}  // namespace

std::uint64_t LogSummary::featureEvents() const {
    std::uint64_t total = 0;
    for (const auto& [code, count] : eventCodes) {
        total += count;
    }
    return total;
}

double LogSummary::durationSeconds() const {
    if (!first || !last) {
        return 0;
    }
    return (last->week - first->week) * double{gps::kSecondsPerWeek} + last->timeOfWeek -
           first->timeOfWeek;
}

LogSummary summarizeLog(std::istream& log) {
    LogSummary summary;
    zev::conv::VLogParserZEV parser(log, 0);
    zev::conv::VLogBuilderZEV builder;
    zev::conv::BlockBuffer buffer;
    std::size_t length = 0;
    std::int32_t category = 0;
    while (parser.ReadNextBlock(length, buffer, category)) {
        const le::Bytes block(buffer.data(), length);
        const int id = block[layout::kOffsetId];
        BlockCounts& counts = summary.blocks[id];
        ++counts.framed;
        const bool valid = layout::checkWordIsSum(block, block.size());
        counts.sumValid += valid;

        if (id == layout::idByte(layout::BlockId::Identification) && !summary.identification &&
            length == layout::identification::kBlockSize) {
            summary.identification = readIdentification(block);
        }
        if (id == layout::idByte(layout::BlockId::Measurements) && valid) {
            ++summary.measurementEpochs;
        }
        const auto data = builder.Build(category, block);
        if (!data) {
            continue;
        }
        ++counts.accepted;
        if (data->type == zev::conv::kTypePosition) {
            const GpsInstant at{le::u16(block, layout::position::kWeek),
                                le::f64(block, layout::position::kTimeOfWeek)};
            if (!summary.first) {
                summary.first = at;
            }
            summary.last = at;
        } else if (data->type == zev::conv::kTypeEvent) {
            ++summary.eventCodes[block[layout::event::kCode]];
        }
    }
    log.clear();
    log.seekg(0, std::ios::end);
    const auto size = log.tellg();
    summary.sizeBytes = size < 0 ? 0 : static_cast<std::uint64_t>(size);
    return summary;
}

std::string blockName(int id) {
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
