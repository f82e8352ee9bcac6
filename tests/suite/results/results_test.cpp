/*
 * Tests how result numbers map to messages. LoadMessage gives a table text for known numbers and
 * an Internal Software Error fallback otherwise, and DescribeResult tries the same table before
 * the standard texts.
 */
#include "suite/results/results.h"

#include <gtest/gtest.h>

#include <ios>
#include <string>

namespace zev::suite {
namespace {

TEST(LoadMessage, GivesTheTableTextOrTheFallback) {
    struct Case {
        std::uint32_t number;
        const char* expected;
    };
    // Up to 65535 the fallback shows #R and the decimal number. Above that it shows the low 16
    // bits in decimal, 0x1234 as 4660, after a letter that follows the top two bits.
    const Case cases[] = {
        {0x8004025bu, "File not opened\r\n"},
        {0x800402c4u, "No tag file (*.TAG).\r\n"},
        {0x8004032eu, "Can't add a feature to a tag file.\r\n"},
        {1234, "(#R1234) Internal Software Error."},
        {65535, "(#R65535) Internal Software Error."},
        {70000, "(MC1M4464) Internal Software Error."},
        {0x40041234u, "(MC4I4660) Internal Software Error."},
        {0x80041234u, "(MC4E4660) Internal Software Error."},
        {0xC0000001u, "(MC0L1) Internal Software Error."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LoadMessage(c.number), c.expected) << std::hex << c.number;
    }
}

TEST(DescribeResult, GivesTheMessageTableThenTheStandardTexts) {
    EXPECT_EQ(DescribeResult(resultCode(0x8004025du)), "No such file\r\n");
    EXPECT_EQ(DescribeResult(kEPointer), "Invalid pointer");
    // 70000 is not in the table, so it gets a standard text rather than LoadMessage's fallback.
    EXPECT_EQ(DescribeResult(70000), "Unspecified error");
}

}  // namespace
}  // namespace zev::suite
