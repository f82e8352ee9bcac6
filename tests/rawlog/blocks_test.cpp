/*
 * Builds raw-log blocks by hand and checks the rawlog decoders on them: identification texts,
 * short and long events, events whose length byte contradicts their code, position fixes, channel
 * status and the converter's per-kind checks. Each payload is filled at the layout's block
 * offsets, moved to payload indices by payloadAt, then wrapped by frameBlock with an id and a
 * check word, so every field lands where the decoders read it in the framed block. The
 * table-driven tests label each case so a failure names the code, size and sizing rule, or the
 * block kind, that broke.
 */
#include "rawlog/blocks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "format/le.h"
#include "format/log_format.h"

namespace {

namespace layout = zev::log;
using Log = std::vector<std::uint8_t>;

// Layout constants are offsets in the whole framed block; subtracting kOffsetPayload gives the
// index in the bare payload that frameBlock later wraps, so blockOffset must not lie before the
// payload.
constexpr std::size_t payloadAt(std::size_t blockOffset) {
    return blockOffset - layout::kOffsetPayload;
}

// Id 12 with every field the identification test reads; the caller picks the check word so the
// converter-check table can try both Zero and ByteSum on the same block.
Log identificationBlock(layout::CheckWord check) {
    namespace id = layout::identification;
    Log payload(id::kPayloadSize, 0);
    le::putText(payload, payloadAt(id::kReceiverName), id::kReceiverNameWidth, "ZEV-1 0042", ' ');
    // The file id is the one text written without an explicit pad character; shownText still reads
    // it back as "OBRA".
    le::putText(payload, payloadAt(id::kFileId), id::kFileIdWidth, "OBRA");
    le::putText(payload, payloadAt(id::kProject), id::kProjectWidth, " NORTE  ", ' ');
    le::putU16(payload, payloadAt(id::kAntennaHeight), 1750);
    // The test expects 3 from these two flags together.
    payload[payloadAt(id::kContentFlags)] = id::kContentRaw | id::kContentPositions;
    payload[payloadAt(id::kDateInNames)] = 1;
    payload[payloadAt(id::kVersionMinor)] = 7;
    return layout::frameBlock(12, payload, check);
}

// Id 14 with a Zero check word; the payload is sized from the code, so a short code gets a short
// payload and only a long one carries the height and the name.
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
    // The serial number is taken from the name: "ZEV-1 0042" gives its last eight characters, "V-1
    // 0042".
    EXPECT_EQ(fields->serialNumber, "V-1 0042");  // the last 8 of the name
    // The raw project keeps its leading space and is padded to the field's width; shownText trims
    // both ends.
    EXPECT_EQ(fields->project, " NORTE          ");
    EXPECT_EQ(zev::rawlog::shownText(fields->project), "NORTE");
    EXPECT_EQ(zev::rawlog::shownText(fields->fileId), "OBRA");
    EXPECT_EQ(fields->antennaHeightMm, 1750);
    EXPECT_EQ(fields->contentFlags, 3);
    EXPECT_TRUE(fields->dateInNames);
    EXPECT_EQ(fields->versionMinor, 7);
    // Nonzero because the block was built with CheckWord::ByteSum.
    EXPECT_NE(fields->checkWord, 0);
    // A zeroed 151-byte buffer, with no framing, decodes to nothing.
    EXPECT_FALSE(zev::rawlog::decodeIdentification(Log(151, 0)));
}

TEST(Blocks, ShortEventsHoldNoHeightNorName) {
    const auto start = zev::rawlog::decodeEvent(eventBlock(layout::event::LineStart, " CERCA"));
    ASSERT_TRUE(start);
    EXPECT_EQ(start->code, layout::event::LineStart);
    EXPECT_EQ(start->featureNumber, 9);
    EXPECT_EQ(start->antennaHeightMm, 2000);
    // The leading space of " CERCA" is dropped from the decoded name.
    EXPECT_EQ(start->name, "CERCA");
    const auto end = zev::rawlog::decodeEvent(eventBlock(layout::event::LineEnd, ""));
    ASSERT_TRUE(end);
    EXPECT_FALSE(end->antennaHeightMm);
    EXPECT_EQ(end->name, "");
    // A long code in a short block is cut off.
    Log cut = eventBlock(layout::event::LineEnd, "");
    // cut is the framed block, so the code byte is addressed by its block offset, not through
    // payloadAt; read as LineStart, it claims the long size that the short block no longer has.
    cut[layout::event::kCode] = layout::event::LineStart;
    EXPECT_FALSE(zev::rawlog::decodeEvent(cut));
}

// Damaged events, whose length byte contradicts their code: sized by their code they are cut off
// or read as the code lays them out; sized by their length each field is read where it fits.
TEST(Blocks, EventSizingByCodeOrByLength) {
    namespace ev = layout::event;
    using zev::rawlog::EventSizing;
    // One damaged event: its code, the payload length it is cut to, the sizing rule, and what the
    // decoder should then return.
    struct Case {
        std::uint8_t code;
        std::size_t payloadSize;
        EventSizing sizing;
        bool decoded;
        std::optional<std::uint16_t> heightMm;
        std::string name;
    };
    // Worked sizes: 21 bytes hold every field; by length 3 bytes give code and feature number, 5
    // add the height, and even 20 give no name; by code a SiteEnd ignores height and name that are
    // present, and a SiteStart of 3 bytes is not decoded at all.
    const std::vector<Case> cases{
        {ev::SiteStart, 21, EventSizing::ByLength, true, 2000, "MARCO"},
        {ev::SiteStart, 21, EventSizing::ByCode, true, 2000, "MARCO"},
        {ev::SiteEnd, 3, EventSizing::ByLength, true, std::nullopt, ""},
        {ev::SiteStart, 2, EventSizing::ByLength, false, std::nullopt, ""},
        {ev::SiteStart, 3, EventSizing::ByLength, true, std::nullopt, ""},
        {ev::SiteStart, 3, EventSizing::ByCode, false, std::nullopt, ""},
        {ev::SiteStart, 5, EventSizing::ByLength, true, 2000, ""},
        {ev::SiteStart, 20, EventSizing::ByLength, true, 2000, ""},
        {ev::SiteEnd, 21, EventSizing::ByLength, true, 2000, "MARCO"},
        {ev::SiteEnd, 21, EventSizing::ByCode, true, std::nullopt, ""},
    };
    for (const Case& c : cases) {
        // Every case starts from the full long payload and is then cut, so fields keep their usual
        // offsets and only the tail goes.
        Log payload(ev::kLongPayloadSize, 0);
        payload[payloadAt(ev::kCode)] = c.code;
        le::putU16(payload, payloadAt(ev::kFeatureNumber), 9);
        le::putU16(payload, payloadAt(ev::kAntennaHeight), 2000);
        le::putText(payload, payloadAt(ev::kName), ev::kNameWidth, "MARCO", ' ');
        payload.resize(c.payloadSize);
        const auto event = zev::rawlog::decodeEvent(
            layout::frameBlock(14, payload, layout::CheckWord::Zero), c.sizing);
        // Code, payload size and sizing rule, printed with each failing expectation.
        const std::string label = std::to_string(c.code) + "/" + std::to_string(c.payloadSize) +
                                  (c.sizing == EventSizing::ByCode ? " by code" : " by length");
        ASSERT_EQ(event.has_value(), c.decoded) << label;
        if (event) {
            EXPECT_EQ(event->code, c.code) << label;
            EXPECT_EQ(event->featureNumber, 9) << label;
            EXPECT_EQ(event->antennaHeightMm, c.heightMm) << label;
            EXPECT_EQ(event->name, c.name) << label;
        }
    }
}

// A position block dates and places the log as far as it holds the coordinates.
TEST(Blocks, PositionFixNeedsItsCoordinatesAndAPlausibleTime) {
    namespace pos = layout::position;
    Log payload(pos::kPayloadSize, 0);
    le::putU16(payload, payloadAt(pos::kWeek), 2400);
    le::putF64(payload, payloadAt(pos::kTimeOfWeek), 345600.5);
    le::putF64(payload, payloadAt(pos::kX), 4000000.25);
    le::putF64(payload, payloadAt(pos::kY), -4500000.5);
    le::putF64(payload, payloadAt(pos::kZ), -2500000.75);
    // Ends the payload just after Z; the fix needs nothing past the last coordinate.
    payload.resize(payloadAt(pos::kZ + sizeof(double)));
    const auto fix = zev::rawlog::positionFix(layout::frameBlock(21, payload));
    ASSERT_TRUE(fix);
    EXPECT_EQ(fix->time.week, 2400);
    EXPECT_EQ(fix->time.timeOfWeek, 345600.5);
    EXPECT_EQ(fix->x, 4000000.25);
    EXPECT_EQ(fix->y, -4500000.5);
    EXPECT_EQ(fix->z, -2500000.75);
    EXPECT_EQ(zev::rawlog::positionTime(layout::frameBlock(21, payload))->week, 2400);

    // Framed block, so the cut is measured in block offsets: one byte short of Z's end.
    Log cut = layout::frameBlock(21, payload);
    cut.resize(pos::kZ + sizeof(double) - 1);  // a byte short of the last coordinate
    EXPECT_FALSE(zev::rawlog::positionFix(cut));
    // A time of week of 3.0e7 s lies beyond a week's 604800 s, so the fix is refused.
    le::putF64(payload, payloadAt(pos::kTimeOfWeek), 3.0e7);
    EXPECT_FALSE(zev::rawlog::positionFix(layout::frameBlock(21, payload)));
}

TEST(Blocks, ChannelStatusCountsAtMostTwelveChannels) {
    namespace ch = layout::channels;
    Log payload(ch::kPayloadSize, 0);
    // A count byte of 15 is reported as 12.
    payload[payloadAt(ch::kCount)] = 0x0F;
    // Each entry byte holds the PRN less one in its low bits; 0x40, set only here, marks the
    // satellite as used.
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
    // Frames n bytes of 0x33 under the given id and check word, so only id, length and check word
    // vary between cases.
    const auto framed = [](std::uint8_t id, std::size_t n, CheckWord check) {
        return layout::frameBlock(id, Log(n, 0x33), check);
    };
    // One byte short of the 79-byte position payload that passes below.
    Log wrongLength = framed(21, 78, CheckWord::ByteSum);
    // Identification passes with either check word, attribute only with Zero, position only with
    // ByteSum and a 79-byte payload; measurements pass at 22 bytes but not at 10, and this
    // ephemeris block fails.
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
