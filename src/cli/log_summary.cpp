#include "cli/log_summary.h"

#include "format/gps.h"
#include "format/le.h"
#include "format/log_format.h"
#include "zevconv/parser/log_parser.h"

namespace zev::cli {

namespace {

namespace fmt = zev::log;

Identification readIdentification(le::Bytes block) {
    using namespace fmt::identification;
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
    zevconv::VLogParserZEV parser(log, 0);
    zevconv::VLogBuilderZEV builder;
    zevconv::BlockBuffer buffer;
    std::size_t length = 0;
    std::int32_t category = 0;
    while (parser.ReadNextBlock(length, buffer, category)) {
        const le::Bytes block(buffer.data(), length);
        const int id = block[fmt::kOffsetId];
        BlockCounts& counts = summary.blocks[id];
        ++counts.framed;
        const bool valid = fmt::checkWordIsSum(block, block.size());
        counts.sumValid += valid;

        if (id == fmt::idByte(fmt::BlockId::Identification) && !summary.identification &&
            length == fmt::identification::kBlockSize) {
            summary.identification = readIdentification(block);
        }
        if (id == fmt::idByte(fmt::BlockId::Measurements) && valid) {
            ++summary.measurementEpochs;
        }
        const auto data = builder.Build(category, block);
        if (!data) {
            continue;
        }
        ++counts.accepted;
        if (data->type == zevconv::kTypePosition) {
            const GpsInstant at{le::u16(block, fmt::position::kWeek),
                                le::f64(block, fmt::position::kTimeOfWeek)};
            if (!summary.first) {
                summary.first = at;
            }
            summary.last = at;
        } else if (data->type == zevconv::kTypeEvent) {
            ++summary.eventCodes[block[fmt::event::kCode]];
        }
    }
    log.clear();
    log.seekg(0, std::ios::end);
    const auto size = log.tellg();
    summary.sizeBytes = size < 0 ? 0 : static_cast<std::uint64_t>(size);
    return summary;
}

std::string blockName(int id) {
    switch (static_cast<fmt::BlockId>(id)) {
        case fmt::BlockId::Identification:
            return "identification";
        case fmt::BlockId::Event:
            return "event";
        case fmt::BlockId::Attribute:
            return "attribute";
        case fmt::BlockId::Position:
            return "position";
        case fmt::BlockId::Ephemeris:
            return "ephemeris";
        case fmt::BlockId::Measurements:
            return "measurements";
        case fmt::BlockId::ChannelStatus:
            return "channel status";
    }
    return "unknown";
}

}  // namespace zev::cli
