// Column formats of the RINEX records.
#include <gtest/gtest.h>

#include "rinex/rinex_text.h"

namespace zev::rinex::text {
namespace {

// One appendF call: the value, the field width, the digits after the point and the exact text that
// must be appended.
struct FixedCase {
    double value;
    int width;
    int decimals;
    const char* expected;
};

TEST(RinexText, FixedPointFields) {
    const FixedCase cases[] = {
        {12345.6789, 14, 4, "    12345.6789"},
        {-0.5, 14, 4, "       -0.5000"},
        {0.0, 10, 7, " 0.0000000"},
        {59.89999999, 10, 7, "59.9000000"},
        {20985472.06, 15, 3, "   20985472.060"},
        {1048676.0, 14, 3, "   1048676.000"},
        // Only 14 significant digits survive; the result is wider than its field, not cut.
        {123456789012.3456, 14, 3, "123456789012.350"},
    };
    for (const auto& c : cases) {
        std::string line;
        // The line starts empty, so after the call it holds exactly the formatted field.
        appendF(line, c.value, c.width, c.decimals);
        EXPECT_EQ(line, c.expected) << c.value;
    }
}

// appendD19 fills 19 columns: a sign or space, a 12-digit mantissa after the point, D, then a
// signed exponent. For example, 1234.5 becomes .123450000000D+04.
TEST(RinexText, NavigationNumbers) {
    const std::pair<double, const char*> cases[] = {
        {0.5, "  .500000000000D+00"},
        {-0.5, " -.500000000000D+00"},
        {0.0, "  .000000000000D+00"},
        {1234.5, "  .123450000000D+04"},
        {-3.0e-9, " -.300000000000D-08"},
        {0.9999999999999999, "  .100000000000D+01"},  // rounding carries into the exponent
        {1.0e-100, "  .100000000000D-99"},
        {1.0e-101, " .100000000000D-100"},
    };
    // A three-digit exponent, as for 1.0e-101, takes the column of the leading space, so the field
    // stays 19 wide.
    for (const auto& [value, expected] : cases) {
        std::string line;
        appendD19(line, value);
        EXPECT_EQ(line, expected) << value;
    }
}

TEST(RinexText, TextFieldsAreCutPaddedAndFreeOfControlBytes) {
    std::string line;
    // The embedded NUL becomes a space and the text is padded to 6 columns, giving "AB C  ". The
    // next text is cut to 4 columns, giving "LONG".
    appendA(line, std::string("AB\0C", 4), 6);
    appendA(line, "LONGER THAN", 4);
    EXPECT_EQ(line, "AB C  LONG");
}

TEST(RinexText, HeaderLabelsStartInColumn61) {
    std::string line = "     2";
    // The content is padded to 60 columns, the label fills from column 61 and the line ends with
    // CR LF.
    finishHeaderLine(line, "RINEX VERSION / TYPE");
    EXPECT_EQ(line, "     2" + std::string(54, ' ') + "RINEX VERSION / TYPE\r\n");

    std::string program;
    // Program, run-by and date take 20 columns each. rinex2Date puts the day before the month, so
    // month 3, day 4 is written 04/03.
    appendProgramLine(program, "Util Norvath ZEV", "Norvath", rinex2Date({2026, 3, 4, 5, 6, 7}));
    EXPECT_EQ(
        program,
        "Util Norvath ZEV    Norvath             04/03/2026 05:06:07 PGM / RUN BY / DATE\r\n");
    // rinex3Date writes year, month and day, a space, hour, minute and second, then the LCL zone
    // tag.
    EXPECT_EQ(rinex3Date({2026, 3, 4, 5, 6, 7}), "20260304 050607 LCL");
}

}  // namespace
}  // namespace zev::rinex::text
