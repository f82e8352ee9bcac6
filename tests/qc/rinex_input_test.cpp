// The RINEX 2.11 reader on a file laid out as other programs write it: more types than fit one
// line, more satellites than fit the epoch line, an event record, blank fields and a satellite of
// another system.
#include "qc/rinex_input.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>

namespace zev::qc {
namespace {

std::string headerLine(std::string_view content, std::string_view label) {
    return fmt::format("{:<60}{}\n", content, label);
}

// Seven types: C1 and L1 on the second line of each satellite's record.
std::string observationFile() {
    std::string f =
        headerLine("     2.11           OBSERVATION DATA    M (MIXED)", "RINEX VERSION / TYPE");
    f += headerLine("     7    P1    P2    L2    C2    S1    C1    L1", "# / TYPES OF OBSERV");
    f += headerLine("  3970000.0000 -4300000.0000 -2450000.0000", "APPROX POSITION XYZ");
    f += headerLine("", "END OF HEADER");
    // 13 satellites, one of them GLONASS: the list runs onto a second line.
    std::string list;
    for (int prn = 1; prn <= 12; ++prn) {
        list += fmt::format("G{:2}", prn);
    }
    f += fmt::format(" 26  3 14 10  0  0.0000000  0 13{}\n{:32}R05\n", list, "");
    for (int prn = 1; prn <= 13; ++prn) {
        f += fmt::format("{:14.3f}  {:14.3f}  {:14.3f}  {:14.3f}  {:14.3f}  \n", 0.0, 0.0, 0.0, 0.0,
                         40.0);
        // Satellite 3 has no C1: it is passed over.
        const std::string c1 = prn == 3 ? std::string(14, ' ') : fmt::format("{:14.3f}", 2e7 + prn);
        f += fmt::format("{}  {:14.3f}  \n", c1, 1e5 * prn + 0.25);
    }
    // An event record: two header lines follow it and are no observations.
    f += fmt::format("{:28}4  2\n", "");
    f += headerLine("A COMMENT", "COMMENT");
    f += headerLine("ANOTHER", "COMMENT");
    f += fmt::format(" 26  3 14 10  0  1.0000000  0  1G07\n");
    f += fmt::format("{:14.3f}  {:14.3f}  {:14.3f}  {:14.3f}  {:14.3f}  \n", 0.0, 0.0, 0.0, 0.0,
                     40.0);
    f += fmt::format("{:14.3f}  {:14.3f}  \n", 2e7 + 1.5, 7e5 + 1.0);
    return f;
}

TEST(RinexInput, FindsC1AndL1WhereverTheHeaderPutsThem) {
    const Observations session = readRinex(observationFile(), "");
    ASSERT_EQ(session.epochs.size(), 2U);
    const Epoch& first = session.epochs[0];
    ASSERT_EQ(first.satellites.size(), 11U);  // 13 less the GLONASS one and the one without C1
    EXPECT_EQ(first.satellites[0].prn, 1);
    EXPECT_DOUBLE_EQ(first.satellites[0].pseudorange, 2e7 + 1);
    EXPECT_DOUBLE_EQ(first.satellites[0].carrier, 1e5 + 0.25);
    EXPECT_EQ(first.satellites[2].prn, 4);
    EXPECT_EQ(first.satellites.back().prn, 12);
    EXPECT_DOUBLE_EQ(first.satellites.back().pseudorange, 2e7 + 12);
    EXPECT_DOUBLE_EQ(session.epochs[1].time - first.time, 1.0);
    ASSERT_EQ(session.epochs[1].satellites.size(), 1U);
    EXPECT_EQ(session.epochs[1].satellites[0].prn, 7);
    EXPECT_DOUBLE_EQ(session.epochs[1].satellites[0].pseudorange, 2e7 + 1.5);
    ASSERT_TRUE(session.approximatePosition);
    EXPECT_DOUBLE_EQ((*session.approximatePosition)[0], 3970000.0);
    // 2026-03-14 10:00:00 GPS: week 2409, day 6.
    EXPECT_DOUBLE_EQ(first.time, 2409 * 604800.0 + 6 * 86400.0 + 36000.0);
}

TEST(RinexInput, RefusesWhatItCannotUse) {
    std::string noCarrier = observationFile();
    noCarrier.replace(noCarrier.find("L1"), 2, "D1");
    EXPECT_THROW(readRinex(noCarrier, ""), RinexError);
    std::string version3 = observationFile();
    version3.replace(version3.find("2.11"), 4, "3.04");
    EXPECT_THROW(readRinex(version3, ""), RinexError);
    EXPECT_THROW(readRinex("not RINEX at all\n", ""), RinexError);
}

}  // namespace
}  // namespace zev::qc
