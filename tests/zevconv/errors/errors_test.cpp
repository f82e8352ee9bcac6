/*
 * Tests the error helpers together. Assertions build a message from a kind, a file and a line, and
 * either raise VXAssert or VXInvalidPtr or, with the message-only bit, return the text.
 * ResultFromCurrentError turns whatever error is being handled into a Result code and restores the
 * floating-point environment. VXCOMError carries the text of its code.
 */
#include "zevconv/errors/errors.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <new>
#include <string>

namespace zev::conv {
namespace {

TEST(AssertionMessage, NamesTheKindFileAndLine) {
    struct Case {
        std::uint16_t kind;
        const char* expected;
    };
    // Kinds 0, 2 and 7 have names and 8 falls back to "Unknown". With the message-only bit, kind 5
    // reads "Null Pointer (after cast)"; the bit itself never shows in the text, and the name runs
    // straight into the file.
    const Case cases[] = {
        {0, "Assertion Failed: Generalsrc/tag.cpp - line 42"},
        {2, "Assertion Failed: Null Pointersrc/tag.cpp - line 42"},
        {7, "Assertion Failed: Invalid pointersrc/tag.cpp - line 42"},
        {8, "Assertion Failed: Unknownsrc/tag.cpp - line 42"},
        {kAssertBuildMessageOnly | 5,
         "Assertion Failed: Null Pointer (after cast)src/tag.cpp - line 42"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AssertionMessage(c.kind, "src/tag.cpp", 42), c.expected) << c.kind;
    }
}

TEST(Assert, RaisesAnAssertionWithItsPlace) {
    try {
        // Assert raises a kind 0 VXAssert whose what() is the same text AssertionMessage gives for
        // kind 0.
        Assert("src/point.cpp", 7);
        FAIL() << "no error raised";
    } catch (const VXAssert& error) {
        EXPECT_EQ(error.file(), "src/point.cpp");
        EXPECT_EQ(error.line(), 7);
        EXPECT_EQ(error.kind(), 0);
        EXPECT_STREQ(error.what(), "Assertion Failed: Generalsrc/point.cpp - line 7");
    }
    try {
        // AssertThat takes its file from where it is called, so only the test's own file name is
        // looked for.
        AssertThat(false);
        FAIL() << "no error raised";
    } catch (const VXAssert& error) {
        EXPECT_NE(error.file().find("errors_test.cpp"), std::string::npos);
    }
    EXPECT_NO_THROW(AssertThat(true));
}

TEST(AssertPointer, RaisesUnlessBit15AsksForTheMessageOnly) {
    // With bit 15 set, AssertPointer returns the message instead of raising; without it, it raises
    // VXInvalidPtr that keeps kind 2.
    EXPECT_EQ(AssertPointer("a.cpp", 3, kAssertBuildMessageOnly | 2),
              "Assertion Failed: Null Pointera.cpp - line 3");
    try {
        AssertPointer("a.cpp", 3, 2);
        FAIL() << "no error raised";
    } catch (const VXInvalidPtr& error) {
        EXPECT_EQ(error.kind(), 2);
    }
    const int* missing = nullptr;
    EXPECT_THROW(AssertNotNull(missing), VXInvalidPtr);
}

// The mapping runs inside the catch, so an error is being handled; nothing thrown gives kOk.
template <typename Raise>
Result resultOf(Raise raise) {
    try {
        raise();
    } catch (...) {
        return ResultFromCurrentError();
    }
    return kOk;
}

TEST(ResultFromCurrentError, MapsEveryErrorToAResultCode) {
    // Result codes raised with RaiseResult come back unchanged, including an unnamed code, and
    // bad_alloc becomes kEOutOfMemory; every other case listed, thrown int included, becomes
    // kEFail.
    EXPECT_EQ(resultOf([] { RaiseResult(kStgEMediumFull); }), kStgEMediumFull);
    EXPECT_EQ(resultOf([] { RaiseResult(resultCode(0x80040259u)); }), resultCode(0x80040259u));
    EXPECT_EQ(resultOf([] { throw std::bad_alloc(); }), kEOutOfMemory);
    EXPECT_EQ(resultOf([] { Assert("x.cpp", 1); }), kEFail);
    EXPECT_EQ(resultOf([] { AssertPointer("x.cpp", 1, 2); }), kEFail);
    EXPECT_EQ(resultOf([] { throw VXLogData("short block"); }), kEFail);
    EXPECT_EQ(resultOf([] { throw std::out_of_range("field"); }), kEFail);
    EXPECT_EQ(resultOf([] { throw 3; }), kEFail);
    EXPECT_EQ(ResultFromCurrentError(), kEFail);  // no error being handled
}

TEST(ResultFromCurrentError, ResetsTheFloatingPointEnvironmentAfterAFault) {
    // A non-default rounding mode and a raised flag are set before the fault, to show the mapping
    // puts back round-to-nearest and clears the flag.
    std::fesetround(FE_DOWNWARD);
    std::feraiseexcept(FE_DIVBYZERO);
    EXPECT_EQ(resultOf([] { Assert("x.cpp", 1); }), kEFail);
    EXPECT_EQ(std::fegetround(), FE_TONEAREST);
    EXPECT_FALSE(std::fetestexcept(FE_DIVBYZERO));
}

TEST(VXCOMError, CarriesTheTextOfItsCode) {
    // The text ends with a carriage return and line feed.
    EXPECT_EQ(std::string(VXCOMError(resultCode(0x8004025fu)).what()), "Read only file\r\n");
}

}  // namespace
}  // namespace zev::conv
