/*
 * Tests the log block parser on logs built from blocks that layout::frameBlock frames with either
 * a zero check word or a byte-sum check word, mixed with junk bytes. VLogParserZEV reads each log
 * through NextData, and parseAll reduces every result to its type and, for identification, event
 * and position blocks, its image. The parameterized cases cover the sync, complement and length
 * rules, the check-word rules and the event forms. Further tests cover measurement-epoch decoding,
 * the end limit, and a random-log comparison of ReadNextBlock against a byte-by-byte reference
 * framing. The last test covers LogReadBuffer's failed state after a seek.
 */
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <type_traits>
#include <variant>
#include <vector>

#include "format/le.h"
#include "format/log_format.h"
#include "zevconv/parser/log_parser.h"

namespace {

using zev::conv::VLogParserZEV;
namespace layout = zev::log;
using Bytes = std::vector<std::uint8_t>;

// A block of `payloadSize` copies of `fill`, framed with the requested kind of check word.
Bytes block(std::uint8_t id, std::size_t payloadSize, layout::CheckWord check,
            std::uint8_t fill = 0x5A) {
    const Bytes payload(payloadSize, fill);
    return layout::frameBlock(id, payload, check);
}

// `framed` with a check word that is neither 0 nor the byte sum.
Bytes withCheckWordPlusOne(Bytes framed) {
    // The check word takes the last kCheckWordSize bytes of the frame. It is read, incremented and
    // written back little-endian.
    const std::size_t at = framed.size() - layout::kCheckWordSize;
    le::putU16(framed, at, static_cast<std::uint16_t>(le::u16(framed, at) + 1));
    return framed;
}

Bytes position(double tow = 1000.0) {
    Bytes payload(layout::position::kPayloadSize, 0);
    // Layout offsets count from the start of the block, so subtracting kOffsetPayload places the
    // time of week inside the bare payload.
    le::putF64(payload, layout::position::kTimeOfWeek - layout::kOffsetPayload, tow);
    return layout::frameBlock(21, payload);
}

// The event code goes in payload byte 0 and the feature number in bytes 1 and 2, little-endian.
// Only the long form also carries the name "P1". Events are framed as id 14 with a zero check
// word.
Bytes event(std::uint8_t code, std::uint16_t feature, std::size_t payloadSize) {
    Bytes payload(payloadSize, 0);
    payload[0] = code;
    le::putU16(payload, 1, feature);
    if (payloadSize == layout::event::kLongPayloadSize) {
        le::putText(payload, layout::event::kName - layout::kOffsetPayload,
                    layout::event::kNameWidth, "P1");
    }
    return layout::frameBlock(14, payload, layout::CheckWord::Zero);
}

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

struct Parsed {
    int type;
    Bytes image;
};

// An endLimit of 0 leaves the scan unbounded; EndLimitStopsTheScan shows this by finding both
// blocks. Only the ZEV12, ZEV14 and ZEV21 alternatives contribute an image, and every other type
// gets an empty one.
std::vector<Parsed> parseAll(const Bytes& log, std::int64_t endLimit = 0) {
    std::istringstream in(std::string(log.begin(), log.end()), std::ios::binary);
    VLogParserZEV parser(in, endLimit);
    std::vector<Parsed> out;
    while (auto data = parser.NextData()) {
        const Bytes image = std::visit(
            [](const auto& block) -> Bytes {
                using Block = std::decay_t<decltype(block)>;
                if constexpr (std::is_same_v<Block, zev::conv::VLogDataMarconiZEV12> ||
                              std::is_same_v<Block, zev::conv::VLogDataMarconiZEV14> ||
                              std::is_same_v<Block, zev::conv::VLogDataMarconiZEV21>) {
                    return Bytes(block.image.begin(), block.image.end());
                }
                return {};
            },
            *data);
        out.push_back({zev::conv::TypeOf(*data), image});
    }
    // The end is reported again on every later call.
    EXPECT_FALSE(parser.NextData().has_value());
    return out;
}

std::vector<int> typesOf(const std::vector<Parsed>& parsed) {
    std::vector<int> types;
    for (const auto& p : parsed) {
        types.push_back(p.type);
    }
    return types;
}

// Short names for the parser's type codes, used as the expected type sequences below.
constexpr int kId = zev::conv::kTypeIdentification, kEvent = zev::conv::kTypeEvent,
              kAttr = zev::conv::kTypeAttribute, kPos = zev::conv::kTypePosition,
              kChan = zev::conv::kTypeChannelStatus;

struct ParserCase {
    const char* name;
    Bytes log;
    std::vector<int> expected;
};

class ParserCases : public ::testing::TestWithParam<ParserCase> {};

TEST_P(ParserCases, ReturnsTheAcceptedBlocksInOrder) {
    EXPECT_EQ(typesOf(parseAll(GetParam().log)), GetParam().expected);
}

Bytes corruptedPosition() {
    Bytes p = position();
    // Byte 20 lies inside the payload, past the 4-byte frame header, so the framing still holds
    // and only the check word fails.
    p[20] ^= 0x40;
    return p;
}

// A position block whose payload holds a whole, valid channel-status block.
Bytes positionHidingABlock(bool corrupt) {
    // A zero-filled channel-status block with a byte-sum check word, copied in at payload offset
    // 4, which is offset 8 of the outer frame.
    Bytes inner = block(33, layout::channels::kPayloadSize, layout::CheckWord::ByteSum, 0);
    Bytes payload(layout::position::kPayloadSize, 0);
    std::copy(inner.begin(), inner.end(), payload.begin() + 4);
    Bytes outer = layout::frameBlock(21, payload);
    if (corrupt) {
        // Byte 5 is the outer payload's second byte, in front of the inner block. Flipping it
        // spoils only the outer check word. The inner block is still not found because a
        // well-framed block is passed over whole whether or not its check word holds, as
        // referenceFrames does too.
        outer[5] ^= 1;
    }
    return outer;
}

// A 256-byte block (N = 250) of an unknown id whose payload holds a valid position block: the
// scanner takes the whole frame, so only the position block behind it is returned.
Bytes longestBlockHidingAPosition() {
    // A 250-byte payload plus the 6 bytes of header and check word makes 256, the longest frame
    // the framing rule accepts.
    Bytes payload(250, 0);
    const Bytes hidden = position();
    std::copy(hidden.begin(), hidden.end(), payload.begin() + 10);
    return concat({layout::frameBlock(40, payload), position()});
}

void PrintTo(const ParserCase& c, std::ostream* os) {
    *os << c.name;
}

// Worked framing cases. A run of 0x01 bytes never frames, because 1 + 1 is not 255. The header
// 0x01, 21, 0x00 fails the complement (21 + 0 is not 255), so the scan moves on by one byte. The
// cut block's header 0x01, 21, 234, 79 has a valid complement but needs 79 + 6 = 85 bytes where
// only 6 remain. Channel status needs the byte sum, while identification accepts either check
// word. Event code 5 is refused in the 3-byte form, code 6 is accepted only there, and the
// unlisted code 77 is accepted in the 21-byte form.
INSTANTIATE_TEST_SUITE_P(
    EdgeCases, ParserCases,
    ::testing::Values(
        ParserCase{"EmptyFile", {}, {}}, ParserCase{"NoSyncByte", Bytes(5000, 0x00), {}},
        ParserCase{"RunOfSyncBytes", concat({Bytes(3000, 0x01), position()}), {kPos}},
        ParserCase{"BadComplementThenBlockOneByteLater",
                   concat({Bytes{0x01, 21, 0x00}, position()}),
                   {kPos}},
        ParserCase{
            "IdentificationWithZeroCheckWord", block(12, 146, layout::CheckWord::Zero), {kId}},
        // Receivers of both kinds: the check word 0 and the byte sum are both accepted.
        ParserCase{"IdentificationWithByteSumKept",
                   block(12, 146, layout::CheckWord::ByteSum, 0x33),
                   {kId}},
        ParserCase{"IdentificationWithAnyOtherCheckWordDropped",
                   withCheckWordPlusOne(block(12, 146, layout::CheckWord::ByteSum, 0x33)),
                   {}},
        ParserCase{"CorruptPositionDroppedNextFoundBehindIt",
                   concat({corruptedPosition(), position()}),
                   {kPos}},
        ParserCase{"BlockHiddenInCorruptBlockNotFound", positionHidingABlock(true), {}},
        ParserCase{"BlockInsideValidBlockNotFound", positionHidingABlock(false), {kPos}},
        ParserCase{"PointStartWithShortLengthRejected", event(5, 7, 3), {}},
        ParserCase{"UnlistedEventCodeLongFormAccepted", event(77, 7, 21), {kEvent}},
        ParserCase{"ShortEventAccepted", event(6, 7, 3), {kEvent}},
        ParserCase{"ClosingCodeInLongFormRejected", event(6, 7, 21), {}},
        ParserCase{"AttributeAndChannelStatus",
                   concat({block(16, 37, layout::CheckWord::Zero),
                           block(33, 61, layout::CheckWord::ByteSum)}),
                   {kAttr, kChan}},
        ParserCase{"ChannelStatusWithZeroCheckWordDropped",
                   block(33, 61, layout::CheckWord::Zero, 0x11),
                   {}},
        ParserCase{"UnknownIdsAndMeasurementsSkipped",
                   concat({block(23, 11 + 22, layout::CheckWord::ByteSum),
                           block(99, 10, layout::CheckWord::ByteSum), position()}),
                   {kPos}},
        ParserCase{"LastBlockCutAfterHeader",
                   concat({position(), Bytes{0x01, 21, 234, 79, 0, 0}}),
                   {kPos}},
        ParserCase{"LongestBlockIsOneFrame", longestBlockHidingAPosition(), {kPos}}),
    [](const auto& info) { return std::string(info.param.name); });

// The expected header is sync 0x01, id 14, complement 241 (14 + 241 = 255) and N = 3. Then come
// code 130 and feature 0x1234 stored as 0x34, 0x12. The other bytes of the 27-byte image stay
// zero.
TEST(Parser, ShortEventImageHoldsCodeAndFeatureNumberOnly) {
    const auto parsed = parseAll(event(130, 0x1234, 3));
    ASSERT_EQ(parsed.size(), 1u);
    Bytes expected(27, 0);
    expected[0] = 0x01, expected[1] = 14, expected[2] = 241, expected[3] = 3;
    expected[4] = 130, expected[5] = 0x34, expected[6] = 0x12;
    EXPECT_EQ(parsed[0].image, expected);
}

// Measurement blocks are decoded for their epoch only when asked for, with a true byte sum and at
// least their fixed part.
TEST(Parser, DecodesMeasurementEpochsOnRequest) {
    namespace meas = layout::measurements;
    // A measurement block has the fixed part plus kRecordSize bytes per satellite, with the
    // receive time written at its payload offset.
    const auto measurement = [](double receiveTime, std::size_t satellites) {
        Bytes payload(meas::kFixedPayloadSize + meas::kRecordSize * satellites, 0x11);
        le::putF64(payload, meas::kReceiveTime - layout::kOffsetPayload, receiveTime);
        return layout::frameBlock(23, payload);
    };
    // Four measurement blocks in a row: a valid one (10.5), one with a wrong check word (11.5),
    // one a byte shorter than the fixed part, and a valid one with no satellites (12.5). Only 10.5
    // and 12.5 may come back as epochs.
    const Bytes log = concat({measurement(10.5, 2), withCheckWordPlusOne(measurement(11.5, 2)),
                              block(23, meas::kFixedPayloadSize - 1, layout::CheckWord::ByteSum),
                              measurement(12.5, 0), position()});
    // Without MeasurementEpochs::Decoded, none of the four measurement blocks is returned, only
    // the position block behind them.
    EXPECT_EQ(typesOf(parseAll(log)), std::vector<int>{kPos});

    std::istringstream in(std::string(log.begin(), log.end()), std::ios::binary);
    VLogParserZEV parser(in, 0, zev::conv::MeasurementEpochs::Decoded);
    std::vector<double> epochs;
    while (const auto data = parser.NextData()) {
        if (const auto* epoch = std::get_if<zev::conv::VLogDataMarconiZEV23>(&*data)) {
            epochs.push_back(le::f64(epoch->Image(), meas::kReceiveTime));
        }
    }
    EXPECT_EQ(epochs, (std::vector<double>{10.5, 12.5}));
}

TEST(Parser, ScannerPassesOverSyncOfOverlongFrame) {
    // N = 251 would make a 257-byte block: the sync is passed over and the scan finds the
    // position block that starts inside the would-be frame.
    Bytes log{0x01, 40, 215, 251};
    const Bytes p = position();
    log.insert(log.end(), p.begin(), p.end());
    // Padding to 600 bytes makes the would-be 257-byte frame fit in the data, so its length alone
    // is what rejects it.
    log.resize(600, 0);
    EXPECT_EQ(typesOf(parseAll(log)), std::vector<int>{kPos});
}

TEST(Parser, EndLimitStopsTheScan) {
    const Bytes log = concat({position(1), Bytes(600, 0), position(2)});
    // The second position block starts after the first block and the 600 zero bytes, past offset
    // 400, so a limit of 400 stops the scan before it.
    EXPECT_EQ(parseAll(log, 400).size(), 1u);
    EXPECT_EQ(parseAll(log).size(), 2u);
}

// The windowed scanner must find exactly the frames that a byte-by-byte reading of the
// framing rule finds, wherever the blocks fall relative to the read-ahead buffers.
std::vector<std::size_t> referenceFrames(const Bytes& log) {
    std::vector<std::size_t> starts;
    std::size_t p = 0;
    while (p < log.size()) {
        const std::size_t available = log.size() - p;
        // A frame needs the 0x01 sync byte, at least 9 bytes left, and an id and complement
        // summing to 255. Anything else advances the scan by one byte.
        if (log[p] == 0x01 && available >= 9 && log[p + 1] + log[p + 2] == 255) {
            // The length byte counts the payload; the 4 header bytes and the 2-byte check word
            // make it N + 6. For example N = 250 gives 256, the largest accepted.
            const std::size_t length = log[p + 3] + 6u;
            if (length <= 256 && length <= available) {
                starts.push_back(p);
                p += length;
                continue;
            }
        }
        ++p;
    }
    return starts;
}

TEST(Parser, ScannerMatchesByteWiseFramingOnRandomLogs) {
    // A fixed seed keeps every round reproducible.
    std::mt19937 rng(7);
    for (int round = 0; round < 20; ++round) {
        Bytes log;
        while (log.size() < 60000) {
            // Even rounds put at most 3 junk bytes between blocks and odd rounds at most 40. About
            // a quarter of the junk bytes are 0x01, which makes false syncs.
            const auto junk = std::uniform_int_distribution<int>(0, round % 2 ? 40 : 3)(rng);
            for (int i = 0; i < junk; ++i) {
                log.push_back(static_cast<std::uint8_t>(rng() % 4 == 0 ? 0x01 : rng()));
            }
            const auto id =
                static_cast<std::uint8_t>(std::uniform_int_distribution<int>(0, 40)(rng));
            const auto n =
                static_cast<std::size_t>(std::uniform_int_distribution<int>(0, 250)(rng));
            const Bytes b =
                block(id, n, layout::CheckWord::ByteSum, static_cast<std::uint8_t>(rng() | 2));
            log.insert(log.end(), b.begin(), b.end());
        }
        std::istringstream in(std::string(log.begin(), log.end()), std::ios::binary);
        VLogParserZEV parser(in, 0);
        zev::conv::BlockBuffer buffer;
        std::size_t length = 0;
        std::int32_t category = 0;
        std::vector<std::size_t> starts;
        std::size_t end = 0;
        // ReadNextBlock hands back each framed block whatever its id or check word. The comparison
        // with referenceFrames relies on this.
        while (parser.ReadNextBlock(length, buffer, category)) {
            EXPECT_EQ(category, zev::conv::kCategoryMarconi);
            // Locate the returned block: the scan resumes behind the previous one.
            const auto it =
                std::search(log.begin() + static_cast<std::ptrdiff_t>(end), log.end(),
                            buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(length));
            ASSERT_NE(it, log.end());
            starts.push_back(static_cast<std::size_t>(it - log.begin()));
            end = starts.back() + length;
        }
        // Once the scan ends, the length and the category are both left at zero.
        EXPECT_EQ(length, 0u);
        EXPECT_EQ(category, 0);
        ASSERT_EQ(starts, referenceFrames(log)) << "round " << round;
    }
}

// A seek past the 1000-byte stream puts the reader in a failed state, and a further seek is
// ignored, so the offset stays 0. A Window read from inside the stream clears the failure. After
// seeking to 100 bytes before the end, the first window holds those 100 bytes, the next window is
// empty, and the underlying stream is left with both fail and eof set.
TEST(LogReadBuffer, SeekOutsideFailsUntilAWindowInsideResets) {
    std::istringstream in(std::string(1000, 'x'), std::ios::binary);
    zev::conv::LogReadBuffer reader(in, 4096);
    EXPECT_EQ(reader.StreamSize(), 1000);
    reader.Seek(1001, zev::conv::LogReadBuffer::Origin::Start);
    EXPECT_FALSE(reader.Good());
    reader.Seek(10, zev::conv::LogReadBuffer::Origin::Start);  // ignored while failed
    EXPECT_EQ(reader.Offset(), 0);
    EXPECT_EQ(reader.Window(512).size(), 512u);
    EXPECT_TRUE(reader.Good());
    reader.Seek(-100, zev::conv::LogReadBuffer::Origin::End);
    EXPECT_EQ(reader.Window(512).size(), 100u);
    EXPECT_TRUE(reader.Window(512).empty());
    EXPECT_TRUE(in.fail());
    EXPECT_TRUE(in.eof());
}

}  // namespace
