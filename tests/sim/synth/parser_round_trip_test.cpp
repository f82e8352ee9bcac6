// What the synthesizer writes, the converter's parser returns: every block it decodes, in
// order, and nothing of the blocks that faults spoiled.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "sim/synth/log_synth.h"
#include "zevconv/parser/log_parser.h"

namespace {

using zev::sim::LogOptions;

// Parses a log and counts the blocks the parser returns, by type; firstType gets the type of the
// first one, or stays 0 when the parser returns nothing.
std::map<int, int> decodedTypes(const std::string& log, int* firstType) {
    std::istringstream in(log, std::ios::binary);
    zev::conv::VLogParserZEV parser(in, 0);
    std::map<int, int> counts;
    *firstType = 0;
    // The loop ends at the first empty result from NextData.
    while (auto data = parser.NextData()) {
        if (*firstType == 0) {
            *firstType = zev::conv::TypeOf(*data);
        }
        ++counts[zev::conv::TypeOf(*data)];
    }
    return counts;
}

// Ten minutes of the feature scenario with a fixed seed, so that the clean and the faulty runs
// share every block.
LogOptions featureLog() {
    LogOptions options;
    options.duration = 600;
    options.seed = 11;
    options.scenario =
        zev::sim::makeScenario(zev::sim::ScenarioKind::Features, options.duration, 1500);
    return options;
}

TEST(SynthParserRoundTrip, ParserReturnsEveryDecodedBlock) {
    const LogOptions options = featureLog();
    std::ostringstream out(std::ios::binary);
    const auto summary = zev::sim::synthesizeLog(options, out);

    int firstType = 0;
    const auto counts = decodedTypes(out.str(), &firstType);
    EXPECT_EQ(firstType, zev::conv::kTypeIdentification);
    EXPECT_EQ(counts.at(zev::conv::kTypeIdentification), 1);
    // Each epoch yields one position and one channel status block, so both counts equal the
    // summary's epochs.
    EXPECT_EQ(counts.at(zev::conv::kTypePosition), static_cast<int>(summary.epochs));
    EXPECT_EQ(counts.at(zev::conv::kTypeChannelStatus), static_cast<int>(summary.epochs));
    EXPECT_EQ(counts.at(zev::conv::kTypeEvent), static_cast<int>(options.scenario.events.size()));
    EXPECT_EQ(counts.at(zev::conv::kTypeAttribute),
              static_cast<int>(options.scenario.attributes.size()));
}

TEST(SynthParserRoundTrip, NoiseIsPassedOverAndSpoiledBlocksDropped) {
    const LogOptions clean = featureLog();
    std::ostringstream cleanOut(std::ios::binary);
    zev::sim::synthesizeLog(clean, cleanOut);
    int firstType = 0;
    const auto cleanCounts = decodedTypes(cleanOut.str(), &firstType);

    LogOptions faulty = clean;
    faulty.faults = {.noiseProbability = 0.3, .corruptFraction = 0.05, .truncateLast = true};
    std::ostringstream out(std::ios::binary);
    const auto summary = zev::sim::synthesizeLog(faulty, out);
    ASSERT_FALSE(summary.faults.corrupted.empty());
    ASSERT_GT(summary.faults.noiseBytes, 0u);

    // Every spoiled or cut block of an id the converter decodes is missing, nothing else is.
    const std::string bytes = out.str();
    // Ids missing from this map are blocks the parser never returns, so losing one of them changes
    // no expected count.
    const std::map<int, int> typeOfId{{12, zev::conv::kTypeIdentification},
                                      {14, zev::conv::kTypeEvent},
                                      {16, zev::conv::kTypeAttribute},
                                      {21, zev::conv::kTypePosition},
                                      {33, zev::conv::kTypeChannelStatus}};
    // Expected counts start from the clean log and lose one for each spoiled or cut block.
    std::map<int, int> expected = cleanCounts;
    const auto drop = [&](int id) {
        if (const auto it = typeOfId.find(id); it != typeOfId.end()) {
            --expected[it->second];
        }
    };
    for (const auto& block : summary.faults.corrupted) {
        drop(block.id);
    }
    ASSERT_GT(summary.faults.truncatedBytes, 0u);
    // The byte after the sync at the cut block's start is its id.
    const auto cutId = static_cast<std::uint8_t>(bytes.at(summary.faults.truncatedOffset + 1));
    // If the cut block is also the last corrupted one, it was already dropped above; dropping it
    // again would count its loss twice.
    const bool cutAlsoCorrupted =
        summary.faults.corrupted.back().offset == summary.faults.truncatedOffset;
    if (!cutAlsoCorrupted) {
        drop(cutId);
    }
    // Comparing whole maps also fails if a type appears or vanishes, not just when a count
    // differs.
    EXPECT_EQ(decodedTypes(bytes, &firstType), expected);
}

}  // namespace
