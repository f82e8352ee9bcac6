// zev params against the simulated receiver: the fields it shows, the bytes a set leaves in
// the receiver's saved record, and values refused with nothing written.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cli/command.h"
#include "command_run.h"
#include "format/le.h"
#include "format/parameter_layout.h"
#include "sim/receiver/running_receiver.h"
#include "test_support.h"
#include "util/parameters/odd_parameter_records.h"

namespace {

namespace layout = zev::parameter_layout;
using Bytes = std::vector<std::uint8_t>;

zev::cli::test::CommandRun runParams(std::vector<std::string> args) {
    return zev::cli::test::runCommand(zev::cli::addParamsCommand, "params", std::move(args));
}

// Each test runs a simulated receiver whose parameter record lives in recordFile; start replaces
// any receiver left by an earlier call, so a loop can start a fresh one for each case.
class ParamsTest : public ::testing::Test {
  protected:
    // A receiver of `version` holding `record`, or its own record when none is given.
    void start(std::uint8_t version, const std::optional<zev::sim::ParameterRecord>& record = {}) {
        zev::test::ensureQtApplication();
        recordFile = zev::test::scratchDir() / "record.bin";
        // Without a record nothing is written here, so the file existing afterwards shows that the
        // receiver saved a record.
        if (record) {
            zev::test::writeBytes(recordFile, Bytes(record->begin(), record->end()));
        }
        receiver = std::make_unique<zev::test::RunningReceiver>(
            zev::test::unpacedReceiver({.firmwareVersion = version, .parameterFile = recordFile}));
    }
    std::string device() { return (*receiver)->devicePath(); }
    // A frame starting with "D " in the receiver's frame log counts as a write; the tests call
    // this after stop().
    bool wrote() {
        for (const std::string& frame : (*receiver)->frameLog()) {
            if (frame.starts_with("D ")) {
                return true;
            }
        }
        return false;
    }

    std::filesystem::path recordFile;
    std::unique_ptr<zev::test::RunningReceiver> receiver;
};

TEST_F(ParamsTest, ShowPrintsTheIdentityAndEveryField) {
    start(120);
    const auto run = runParams({"show", "--port", device(), "--json"});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto shown = nlohmann::json::parse(run.out);
    EXPECT_EQ(shown["receiver"]["model"], "ZEV-1e");
    EXPECT_EQ(shown["receiver"]["firmware_version"], "1.20");
    EXPECT_EQ(shown["receiver"]["memory_megabytes"], 2);
    const auto& p = shown["parameters"];
    // All 40 parameters are listed. Those checked below include converted forms, such as 4 epochs
    // of the 5 s interval shown as the duration 00:00:20.
    EXPECT_EQ(p.size(), 40u);
    EXPECT_EQ(p["serial_number"], "00001234");
    EXPECT_EQ(p["interval"], 5);
    EXPECT_EQ(p["file_id"], "PONTO");
    EXPECT_EQ(p["short_press_duration"], "00:00:20");
    EXPECT_EQ(p["short_press_epochs"], 4);
    EXPECT_EQ(p["long_press_point"], "marker");
    EXPECT_EQ(p["correction_speed"], 9600);
    EXPECT_EQ(p["generate_rtcm"], false);
    EXPECT_EQ(p["averaging_time"], 15);

    const auto text = runParams({"show", "--port", device()});
    EXPECT_NE(text.out.find("receiver ZEV-1e, firmware 1.20"), std::string::npos);
    EXPECT_NE(text.out.find("  long_press_prefix      Estatico\n"), std::string::npos);
    receiver->stop();
    EXPECT_FALSE(wrote());
    // show must end the session with the frame "K 0" and leave no "D " frame behind.
    EXPECT_EQ((*receiver)->frameLog().back(), "K 0");
}

TEST_F(ParamsTest, SetWritesTheNamedFieldsWithTheWindowsRules) {
    start(120);
    const auto run =
        runParams({"set", "--port", device(), "interval=30", "operator=Ana", "generate_rtcm=on",
                   "base_position=manual", "base_latitude=-12.345678", "base_longitude=45.5",
                   "base_altitude=812.345", "correction_rate=0"});
    ASSERT_EQ(run.status, 0) << run.err;
    receiver->stop();
    const Bytes saved = zev::test::readBytes(recordFile);
    // The saved record has the layout's fixed size, and the interval byte holds the new 30.
    ASSERT_EQ(saved.size(), layout::kRecordSize);
    EXPECT_EQ(saved[layout::kInterval], 30);
    // 20 s and 30 min kept as durations, now in epochs of 30 s.
    EXPECT_EQ(le::u16(saved, layout::kShortPressEpochs), 1);
    // 30 min is 1800 s, which is 60 epochs of 30 s; 20 s is less than one epoch yet is still
    // stored as 1.
    EXPECT_EQ(le::u16(saved, layout::kLongPressEpochs), 60);
    // Text fields are padded with spaces to their width, 16 here.
    EXPECT_EQ(le::rawText(saved, layout::kOperator, 16), "Ana             ");
    // Latitude and longitude are stored times 1000000 and altitude times 1000: -12.345678 becomes
    // -12345678.0, 45.5 becomes 45500000.0 and 812.345 becomes 812345.0.
    EXPECT_EQ(le::f64(saved, layout::kBaseLatitude), -12345678.0);
    EXPECT_EQ(le::f64(saved, layout::kBaseLongitude), 45500000.0);
    EXPECT_EQ(le::f64(saved, layout::kBaseAltitude), 812345.0);
    // A rate of 0 turns RTCM generation off again, as leaving the window's rate field does.
    EXPECT_EQ(saved[layout::kGenerateRtcm], 0);
    EXPECT_EQ(saved[layout::kCommandAreaLength], 39);
    EXPECT_EQ(le::rawText(saved, layout::kCommands + 4, 8), "UGPS-R00");
}

TEST_F(ParamsTest, SetChangesOnlyTheKeysGiven) {
    // From version 200 on too, where the window would show a "ZEV-A" antenna and a "Marco".
    for (const int version : {120, 150, 210}) {
        // Each odd record is tried under three firmware versions, each time with a fresh receiver
        // holding that record.
        for (const auto& [name, record] : zev::test::oddParameterRecords()) {
            SCOPED_TRACE(name + " at version " + std::to_string(version));
            start(static_cast<std::uint8_t>(version), record);
            const auto run = runParams({"set", "--port", device(), "project=Obra"});
            ASSERT_EQ(run.status, 0) << run.err;
            receiver->stop();
            zev::sim::ParameterRecord saved{};
            const Bytes bytes = zev::test::readBytes(recordFile);
            ASSERT_EQ(bytes.size(), saved.size());
            std::copy(bytes.begin(), bytes.end(), saved.begin());
            zev::sim::ParameterRecord expected = record;
            // The expected record is the input with only the project field rewritten and padded
            // with spaces to kProjectWidth, so any other changed byte shows up as an offset.
            le::putText(expected, layout::kProject, layout::kProjectWidth, "Obra", ' ');
            EXPECT_EQ(zev::test::differingOffsets(saved, expected), std::vector<std::size_t>{});
        }
    }
}

TEST_F(ParamsTest, RefusedValuesWriteNothing) {
    struct Case {
        std::uint8_t version;
        std::vector<std::string> assignments;
        std::string message;
    };
    // Each case is refused for one reason: a value out of range or in the wrong form, an unknown
    // or read-only key, a key whose required setting is missing, or a key or version the firmware
    // does not offer.
    const std::vector<Case> cases{
        {120, {"interval=7"}, "interval=7: one of 1, 2, 3, 4, 5, 6, 10, 12, 15, 20, 30, 60"},
        {120, {"operator=Ana", "colour=red"}, "colour=red: not KEY=VALUE with a known key"},
        {120, {"antenna_height=10000"}, "a whole number from 0 to 9999"},
        {120, {"file_id=AB-C"}, "up to 8 letters and digits"},
        {120, {"short_press_prefix=Ponto12345678"}, "up to 12 letters and digits"},
        {120, {"short_press_duration=20"}, "hh:mm:ss"},
        {120, {"short_press_epochs=3"}, "short_press_epochs: read only"},
        {120, {"general_sound=off", "recording_sound=on"}, "recording_sound: needs general_sound"},
        {120, {"long_press_point=point", "automatic_collection=on"}, "needs long_press_point"},
        {120, {"base_station_id=3"}, "base_station_id: needs generate_rtcm on"},
        {120, {"generate_rtcm=on", "base_latitude=1"}, "needs base_position manual"},
        {120, {"generate_rtcm=on", "base_position=manual", "base_latitude=90.5"}, "-90 to 90"},
        {120,
         {"generate_rtcm=on", "base_position=manual", "base_longitude=1.1234567"},
         "up to 6 decimals"},
        {120, {"generate_rtcm=on", "base_station_id=1024"}, "from 0 to 1023"},
        {150, {"generate_rtcm=on"}, "not offered for firmware version 1.50"},
        {210, {"antenna_type=OUTRA"}, "antenna_type: not offered for firmware version 2.10"},
        {210, {"collect_lines=off"}, "not offered"},
        {250, {"operator=Ana"}, "firmware version 2.50 names no known receiver"},
    };
    for (const Case& c : cases) {
        // In every case the last assignment is the one the message is about, so the trace names
        // the culprit.
        SCOPED_TRACE(c.assignments.back());
        start(c.version);
        std::vector<std::string> args{"set", "--port", device()};
        args.insert(args.end(), c.assignments.begin(), c.assignments.end());
        const auto run = runParams(args);
        // Status 1 with nothing written, meaning no "D " frame and no record file, even when valid
        // assignments come before the refused one.
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        receiver->stop();
        EXPECT_FALSE(wrote());
        EXPECT_FALSE(std::filesystem::exists(recordFile));
    }
}

}  // namespace
