#include "rawlog/framer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "format/log_format.h"

namespace {

namespace layout = zev::log;
using Log = std::vector<std::uint8_t>;

Log block(std::uint8_t id, std::size_t payloadSize, std::uint8_t fill = 0x5A) {
    return layout::frameBlock(id, Log(payloadSize, fill));
}

Log concat(std::initializer_list<Log> parts) {
    Log out;
    for (const Log& part : parts) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

// A block of `size` bytes whose payload holds a whole position block's header at payload byte 2.
Log blockHidingAHeader() {
    Log payload(40, 0);
    payload[2] = layout::kSync;
    payload[3] = 21;
    payload[4] = layout::complementOf(21);
    payload[5] = 10;
    return layout::frameBlock(33, payload);
}

// Where each policy finds blocks: offsets and sizes, in order.
struct Found {
    std::size_t offset;
    std::size_t size;
    friend bool operator==(const Found&, const Found&) = default;
};

template <typename Scanner>
std::vector<Found> scan(const Log& log) {
    std::vector<Found> found;
    Scanner scanner(log);
    while (const auto frame = scanner.next()) {
        found.push_back({frame->offset, frame->block.size()});
    }
    return found;
}

std::vector<Found> searchWindows(const Log& log) {
    std::vector<Found> found;
    std::int64_t position = 0;
    while (const auto frame = zev::rawlog::ReadAheadWindow::searchIn(log, position)) {
        found.push_back({frame->offset, frame->block.size()});
    }
    return found;
}

struct PolicyCase {
    std::string name;
    Log log;
    std::vector<Found> wholeLog;     // the RINEX export's scan
    std::vector<Found> everyHeader;  // its event look-ahead
    std::vector<Found> windows;      // the converter's read-ahead windows
};

class FramingPolicies : public ::testing::TestWithParam<PolicyCase> {};

TEST_P(FramingPolicies, EachKeepsItsRule) {
    const PolicyCase& c = GetParam();
    EXPECT_EQ(scan<zev::rawlog::BlockScanner>(c.log), c.wholeLog);
    EXPECT_EQ(scan<zev::rawlog::HeaderScanner>(c.log), c.everyHeader);
    EXPECT_EQ(searchWindows(c.log), c.windows);
}

Log cutShort(Log log, std::size_t bytes) {
    log.resize(log.size() - bytes);
    return log;
}

INSTANTIATE_TEST_SUITE_P(
    Rawlog, FramingPolicies,
    ::testing::Values(
        PolicyCase{"NoiseBetweenBlocks",
                   concat({Log{0x01, 0x01, 7}, block(21, 79), Log{0x01}, block(33, 61)}),
                   {{3, 85}, {89, 67}},
                   {{3, 85}, {89, 67}},
                   {{3, 85}, {89, 67}}},
        // The whole-log scan completes a cut block with zeros; the windows never take it.
        PolicyCase{"LastBlockCutShort",
                   cutShort(concat({block(21, 79), block(33, 61)}), 30),
                   {{0, 85}, {85, 67}},
                   {{0, 85}, {85, 67}},
                   {{0, 85}}},
        // Only the look-ahead finds a header inside a block.
        PolicyCase{
            "HeaderInsideABlock", blockHidingAHeader(), {{0, 46}}, {{0, 46}, {6, 16}}, {{0, 46}}},
        // N = 251 is framed by the whole-log scan, while the windows pass over its sync and find
        // the block inside.
        PolicyCase{"OverlongBlock",
                   concat({Log{0x01, 40, 215, 251}, block(21, 79), Log(300, 0)}),
                   {{0, 257}},
                   {{0, 257}, {4, 85}},
                   {{4, 85}}},
        // Fewer than 9 bytes behind a sync never frame in a window.
        PolicyCase{"ShortBlockAtTheEnd", block(14, 1), {{0, 7}}, {{0, 7}}, {}}),
    [](const auto& info) { return info.param.name; });

TEST(Framer, SearchStopsAtItsEndButTakesABlockReachingPastIt) {
    const Log log = concat({Log(10, 0), block(21, 79)});
    zev::rawlog::BlockScanner scanner(log, 11);
    const auto frame = scanner.next();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->block.size(), 85u);
    EXPECT_TRUE(frame->checksumOk());
    EXPECT_FALSE(zev::rawlog::BlockScanner(log, 10).next());
}

// The listing's search through a memory block: the usual place first, then record by record by
// their lengths, known types only, no sync byte needed.
TEST(MemoryBlockSearch, FindsTheRecordByItsTypeByte) {
    using zev::rawlog::MemoryBlockSearch;
    constexpr std::uint8_t kPosition = 21;
    Log memory(300, 0);
    const auto putHeader = [&](std::size_t at, std::uint8_t type, std::uint8_t length) {
        memory[at] = type;
        memory[at + 1] = layout::complementOf(type);
        memory[at + 2] = length;
    };
    putHeader(5, 33, 20);         // a channel record: the search steps over its 26 bytes
    putHeader(12, kPosition, 0);  // inside it, so never seen
    putHeader(31, 14, 0);         // an event is no memory record: passed over byte by byte
    putHeader(40, kPosition, 79);
    EXPECT_EQ(MemoryBlockSearch::findRecord(memory, kPosition, 200), 40u);
    putHeader(200, kPosition, 79);
    EXPECT_EQ(MemoryBlockSearch::findRecord(memory, kPosition, 200), 200u);
    EXPECT_EQ(MemoryBlockSearch::findRecord(memory, 22, 200), std::nullopt);
}

}  // namespace
