#include "rawlog/blocks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "format/le.h"
#include "format/log_format.h"

namespace {

namespace layout = zev::log;
using Log = std::vector<std::uint8_t>;

constexpr std::size_t payloadAt(std::size_t blockOffset) {
    return blockOffset - layout::kOffsetPayload;
}

Log identificationBlock(layout::CheckWord check) {
    namespace id = layout::identification;
    Log payload(id::kPayloadSize, 0);
    le::putText(payload, payloadAt(id::kReceiverName), id::kReceiverNameWidth, "ZEV-1 0042", ' ');
    le::putText(payload, payloadAt(id::kFileId), id::kFileIdWidth, "OBRA");
    le::putText(payload, payloadAt(id::kProject), id::kProjectWidth, " NORTE  ", ' ');
    le::putU16(payload, payloadAt(id::kAntennaHeight), 1750);
    payload[payloadAt(id::kContentFlags)] = id::kContentRaw | id::kContentPositions;
    payload[payloadAt(id::kDateInNames)] = 1;
    payload[payloadAt(id::kVersionMinor)] = 7;
    return layout::frameBlock(12, payload, check);
}

Log eventBlock(std::uint8_t code, const std::string& name) {
    namespace ev = layout::event;
    Log payload(ev::blockSize(code) - layout::kFrameOverhead, 0);
    payload[payloadAt(ev::kCode)] = code;
    le::putU16(payload, payloadAt(ev::kFeatureNumber), 9);
    if (ev::blockSize(code) == ev::kLongBlockSize) {
        le::putU16(payload, payloadAt(ev::kAntennaHeight), 2000);
        le::putText(payload, payloadAt(ev::kName), ev::kNameWidth, name, ' ');
    }
    return layout::frameBlock(14, payload, layout::CheckWord::Zero);
}

TEST(Blocks, IdentificationKeepsItsTextsAsWritten) {
    const auto fields =
        zev::rawlog::decodeIdentification(identificationBlock(layout::CheckWord::ByteSum));
    ASSERT_TRUE(fields);
    EXPECT_EQ(fields->receiverName, "ZEV-1 0042");
    EXPECT_EQ(fields->serialNumber, "V-1 0042");  // the last 8 of the name
    EXPECT_EQ(fields->project, " NORTE          ");
    EXPECT_EQ(zev::rawlog::shownText(fields->project), "NORTE");
    EXPECT_EQ(zev::rawlog::shownText(fields->fileId), "OBRA");
    EXPECT_EQ(fields->antennaHeightMm, 1750);
    EXPECT_EQ(fields->contentFlags, 3);
    EXPECT_TRUE(fields->dateInNames);
    EXPECT_EQ(fields->versionMinor, 7);
    EXPECT_NE(fields->checkWord, 0);
    EXPECT_FALSE(zev::rawlog::decodeIdentification(Log(151, 0)));
}

TEST(Blocks, ShortEventsHoldNoHeightNorName) {
    const auto start = zev::rawlog::decodeEvent(eventBlock(layout::event::LineStart, " CERCA"));
    ASSERT_TRUE(start);
    EXPECT_EQ(start->code, layout::event::LineStart);
    EXPECT_EQ(start->featureNumber, 9);
    EXPECT_EQ(start->antennaHeightMm, 2000);
    EXPECT_EQ(start->name, "CERCA");
    const auto end = zev::rawlog::decodeEvent(eventBlock(layout::event::LineEnd, ""));
    ASSERT_TRUE(end);
    EXPECT_EQ(end->antennaHeightMm, 0);
    EXPECT_EQ(end->name, "");
    // A long code in a short block is cut off.
    Log cut = eventBlock(layout::event::LineEnd, "");
    cut[layout::event::kCode] = layout::event::LineStart;
    EXPECT_FALSE(zev::rawlog::decodeEvent(cut));
}

TEST(Blocks, ChannelStatusCountsAtMostTwelveChannels) {
    namespace ch = layout::channels;
    Log payload(ch::kPayloadSize, 0);
    payload[payloadAt(ch::kCount)] = 0x0F;
    payload[payloadAt(ch::kEntries)] = 0x60 | 4;                   // PRN 5, used
    payload[payloadAt(ch::kEntries + ch::kEntrySize)] = 0x20 | 6;  // PRN 7, tracked only
    const auto status = zev::rawlog::decodeChannelStatus(layout::frameBlock(33, payload));
    ASSERT_TRUE(status);
    EXPECT_EQ(status->count, 12u);
    EXPECT_EQ(status->channels[0].prn, 5);
    EXPECT_TRUE(status->channels[0].used);
    EXPECT_EQ(status->channels[1].prn, 7);
    EXPECT_FALSE(status->channels[1].used);
}

// The converter's checks per kind: which check word each takes.
TEST(Blocks, ConverterChecksTakeEachKindsCheckWord) {
    using layout::CheckWord;
    struct Case {
        const char* name;
        Log block;
        bool passes;
    };
    const auto framed = [](std::uint8_t id, std::size_t n, CheckWord check) {
        return layout::frameBlock(id, Log(n, 0x33), check);
    };
    Log wrongLength = framed(21, 78, CheckWord::ByteSum);
    const std::vector<Case> cases{
        {"identification, zero", identificationBlock(CheckWord::Zero), true},
        {"identification, sum", identificationBlock(CheckWord::ByteSum), true},
        {"event, zero", eventBlock(layout::event::PointStart, "P"), true},
        {"attribute, zero", framed(16, 37, CheckWord::Zero), true},
        {"attribute, sum", framed(16, 37, CheckWord::ByteSum), false},
        {"position, sum", framed(21, 79, CheckWord::ByteSum), true},
        {"position, zero", framed(21, 79, CheckWord::Zero), false},
        {"position, wrong length", wrongLength, false},
        {"channels, sum", framed(33, 61, CheckWord::ByteSum), true},
        {"measurements, sum", framed(23, 22, CheckWord::ByteSum), true},
        {"measurements, too short", framed(23, 10, CheckWord::ByteSum), false},
        {"ephemeris", framed(22, 73, CheckWord::ByteSum), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(zev::rawlog::passesConverterChecks(c.block), c.passes) << c.name;
    }
}

}  // namespace
