/*
 * Builds small receiver logs byte by byte with the log layout helpers and checks the info
 * command's JSON and text reports on them. identification, position and pointStart each return one
 * framed block, and the tests join these blocks into a log file. info then runs on that file,
 * alongside paths that are missing or are not logs. The report must count the blocks found and
 * accepted, read the identification fields, and take the time span from the first and last
 * accepted positions.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cli/command.h"
#include "command_run.h"
#include "format/le.h"
#include "format/log_format.h"
#include "test_support.h"

namespace {

namespace layout = zev::log;
using Bytes = std::vector<std::uint8_t>;

Bytes identification(layout::CheckWord check) {
    Bytes payload(layout::identification::kPayloadSize, 0);
    // Layout constants are offsets within the whole block, so at subtracts the payload's start to
    // index the payload alone.
    const auto at = [](std::size_t blockOffset) { return blockOffset - layout::kOffsetPayload; };
    // The 12-character name goes into a 10-byte field, which is why the report expects ZEV-1A1B2C.
    le::putText(payload, at(layout::identification::kReceiverName), 10, "ZEV-1A1B2C3D");
    le::putText(payload, at(layout::identification::kFileId), 8, "FIELD01");
    le::putU8(payload, at(layout::identification::kInterval), 5);
    le::putU16(payload, at(layout::identification::kAntennaHeight), 1500);
    le::putU8(payload, at(layout::identification::kContentFlags), 3);
    le::putU8(payload, at(layout::identification::kRecordingMode), 1);
    return layout::frameBlock(12, payload, check);
}

Bytes position(std::uint16_t week, double tow) {
    Bytes payload(layout::position::kPayloadSize, 0);
    le::putF64(payload, layout::position::kTimeOfWeek - 4, tow);
    le::putU16(payload, layout::position::kWeek - 4, week);
    return layout::frameBlock(21, payload);
}

Bytes pointStart() {
    Bytes payload(layout::event::kLongPayloadSize, 0);
    payload[0] = layout::event::PointStart;
    return layout::frameBlock(14, payload, layout::CheckWord::Zero);
}

zev::cli::test::CommandRun runInfo(std::vector<std::string> args) {
    return zev::cli::test::runCommand(zev::cli::addInfoCommand, "info", std::move(args));
}

TEST(Info, ReportsEveryLogAndFailsForTheBadOnes) {
    const auto dir = zev::test::scratchDir();
    Bytes log = identification(layout::CheckWord::Zero);
    for (const Bytes& b : {position(2410, 36000.0), pointStart(), position(2410, 37800.5)}) {
        log.insert(log.end(), b.begin(), b.end());
    }
    Bytes corrupt = position(2410, 1.0);
    // Flipping one bit in the last position block makes it fail its check: it is still found, so
    // found is 3, but only 2 are accepted, and its time of 1.0 s never enters the span.
    corrupt[30] ^= 1;
    log.insert(log.end(), corrupt.begin(), corrupt.end());
    zev::test::writeBytes(dir / "GOOD.ZEV", log);
    zev::test::writeText(dir / "notes.txt", "not a log at all\n");

    const auto run = runInfo({(dir / "missing.ZEV").string(), (dir / "GOOD.ZEV").string(),
                              (dir / "notes.txt").string(), "--json"});
    // One good log out of three paths still gives status 1, and the JSON array holds only the log
    // that could be read.
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("missing.ZEV: no such file"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("notes.txt: not a receiver log"), std::string::npos) << run.err;

    const auto json = nlohmann::json::parse(run.out);
    ASSERT_EQ(json.size(), 1u);
    const auto& good = json[0];
    EXPECT_EQ(good["identification"]["receiver_name"], "ZEV-1A1B2C");
    EXPECT_EQ(good["identification"]["file_id"], "FIELD01");
    EXPECT_EQ(good["identification"]["check_word_zero"], true);
    EXPECT_EQ(good["time"]["first_week"], 2410);
    // 37800.5 − 36000.0 = 1800.5 s between the two accepted positions.
    EXPECT_DOUBLE_EQ(good["time"]["duration_s"].get<double>(), 1800.5);
    EXPECT_EQ(good["feature_events"], 1);
    const auto positions = std::find_if(good["blocks"].begin(), good["blocks"].end(),
                                        [](const auto& b) { return b["id"] == 21; });
    ASSERT_NE(positions, good["blocks"].end());
    EXPECT_EQ((*positions)["found"], 3);
    EXPECT_EQ((*positions)["accepted"], 2);
}

TEST(Info, TextReportShowsTheCalendarSpan) {
    const auto dir = zev::test::scratchDir();
    Bytes log = identification(layout::CheckWord::ByteSum);
    for (const Bytes& b : {position(2410, 36000.0), position(2410, 39600.0)}) {
        log.insert(log.end(), b.begin(), b.end());
    }
    zev::test::writeBytes(dir / "A.ZEV", log);
    const auto run = runInfo({(dir / "A.ZEV").string()});
    EXPECT_EQ(run.status, 0) << run.err;
    // Week 2410 starts on Sunday 2026-03-15; 36000 s is 10:00.
    EXPECT_NE(run.out.find("(3600 s, 2026-03-15 10:00:00 to 2026-03-15 11:00:00 GPS)"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("byte sum (both converters)"), std::string::npos) << run.out;
}

}  // namespace
