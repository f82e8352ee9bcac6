// The listing's reading of first blocks and its names: dates from the first time record, the
// date flag and its check, suffixes that keep names unique, names safe as file names, list
// lines and the corrupted message.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "format/le.h"
#include "format/log_format.h"
#include "util/download/listing.h"

namespace zev::util {
namespace {

namespace id = log::identification;

// Describes one file's first block for the tests below; the defaults give a dated file named PONTO
// with a time record of week 1234 and 302 400 s, and each test overrides single fields with
// designated initializers.
struct FirstBlock {
    std::string name = "PONTO";
    bool dated = true;
    std::optional<TimeRecord> time = TimeRecord{1234, 302400.0};
    std::string project = "OBRA NORTE";
    std::string operatorName = "JOAO";
    bool blockBeforeTime = false;  // an ephemeris-sized record between header and time record
};

// A memory block as the receiver stores a file's start: owner byte, header record, then the
// records that follow it.
link::Block firstBlock(const FirstBlock& f) {
    // The payload starts zero-filled, so a text shorter than its field is followed by zero bytes.
    // The id:: offsets count from the start of the record, so kOffsetPayload is taken off to index
    // into the payload alone.
    std::vector<std::uint8_t> payload(id::kPayloadSize, 0);
    const auto put = [&](std::size_t at, const std::string& text) {
        std::copy(text.begin(), text.end(), payload.begin() + (at - log::kOffsetPayload));
    };
    // The date flag is a single byte, 1 for dated and 0 for not, and it decides whether the namer
    // adds a date and checks the time record.
    payload[id::kDateInNames - log::kOffsetPayload] = f.dated ? 1 : 0;
    put(id::kFileId, f.name);
    put(id::kProject, f.project);
    put(id::kOperator, f.operatorName);
    std::vector<std::uint8_t> file =
        log::frameBlock(log::idByte(log::BlockId::Identification), payload);
    // With this set, the time record no longer follows the header directly, and the reader has to
    // step over a whole record to find it.
    if (f.blockBeforeTime) {
        // 0x15 is 21, the byte the time-record test below writes as a type, so these bytes would
        // mislead a reader that scanned byte by byte instead of stepping over records.
        const std::vector<std::uint8_t> other(72, 0x15);  // data bytes that look like types
        const auto framed = log::frameBlock(log::idByte(log::BlockId::Ephemeris), other);
        file.insert(file.end(), framed.begin(), framed.end());
    }
    if (f.time) {
        std::vector<std::uint8_t> position(log::position::kPayloadSize, 0);
        // Time of week and week number are written little-endian at their offsets, which is where
        // readFirstBlock finds them again.
        le::putF64(position, log::position::kTimeOfWeek - log::kOffsetPayload, f.time->seconds);
        le::putU16(position, log::position::kWeek - log::kOffsetPayload, f.time->week);
        const auto framed = log::frameBlock(log::idByte(log::BlockId::Position), position);
        file.insert(file.end(), framed.begin(), framed.end());
    }
    // Byte 0 holds the owner byte, and the framed file follows from byte 1. Anything that does not
    // fit in the rest of the block is cut off, just as a real first block holds only the start of
    // a file.
    link::Block block{};
    block[0] = 7;
    std::copy_n(file.begin(), std::min(file.size(), block.size() - 1), block.begin() + 1);
    return block;
}

// beginListing resets the namer's counters, and then each file is named in list order, so a suffix
// depends on the files listed before it. Only the name is kept from the pair that name() returns.
std::vector<std::string> names(const std::vector<FirstBlock>& files, FileNamer& namer) {
    namer.beginListing();
    std::vector<std::string> listed;
    for (const auto& file : files) {
        listed.push_back(namer.name(readFirstBlock(firstBlock(file))).first);
    }
    return listed;
}

// Both layouts must give the same result, which shows that the time record is found whether it
// follows the header directly or comes after another record.
TEST(Listing, FirstBlockGivesNameTextsAndTimeRecord) {
    const FirstBlock plain;
    const FirstBlock afterOther{.blockBeforeTime = true};
    for (const auto& f : {plain, afterOther}) {
        const FirstBlockInfo info = readFirstBlock(firstBlock(f));
        EXPECT_EQ(info.name, "PONTO");
        EXPECT_EQ(info.project, "OBRA NORTE");
        EXPECT_EQ(info.operatorName, "JOAO");
        EXPECT_TRUE(info.dated);
        ASSERT_TRUE(info.timeRecord);
        EXPECT_EQ(info.timeRecord->week, 1234);
        EXPECT_EQ(info.timeRecord->seconds, 302400.0);
    }
    // Spaces, control characters and bytes from 128 on are left out of the name.
    EXPECT_EQ(readFirstBlock(firstBlock({.name = "A B\x01\xE7Z"})).name, "ABZ");
}

// Only a type byte and its following byte are set, and the rest of the block is zero. Whether the
// record counts as found depends only on whether its last byte still lies inside the block.
TEST(Listing, TimeRecordRunningPastTheBlockIsAbsent) {
    // The week's last byte lies 12 bytes after the type byte.
    const auto blockWithTimeRecordAt = [](std::size_t typeAt) {
        link::Block block{};
        block[typeAt] = 21;
        block[typeAt + 1] = 234;
        return block;
    };
    // With the type at kBlockSize − 12, the week's last byte would sit at index kBlockSize, one
    // past the end, so no record is found. At kBlockSize − 13 that byte is index kBlockSize − 1,
    // the block's last byte, and the record is found.
    EXPECT_FALSE(findTimeRecord(blockWithTimeRecordAt(link::kBlockSize - 12)));
    EXPECT_TRUE(findTimeRecord(blockWithTimeRecordAt(link::kBlockSize - 13)));
}

TEST(Listing, NamesOfAListing) {
    const TimeRecord sep2003{1234, 302400.0};
    // 40 000 s is about 11 h, and adding it to the 302 400 s of the first record still falls on
    // the same date. The three files therefore share the name PONTO-030903 and differ only by
    // suffix.
    const TimeRecord sep2003Evening{1234, 302400.0 + 40000};
    const TimeRecord year1999{1000, 0.0};
    // A NaN time of week cannot be turned into a calendar date.
    const TimeRecord beyondCalendar{1234, std::numeric_limits<double>::quiet_NaN()};
    struct Case {
        const char* what;
        std::vector<FirstBlock> files;
        std::vector<std::string> expected;
    };
    // Dates are written as six digits, 030903 for week 1234 at 302 400 s. A repeated name gets the
    // next letter, and repeats are found ignoring letter case. A name only counts after it has
    // been made safe. A leading "_" marks a file whose time record is missing or unusable; with a
    // NaN time, the date of the last good file is used.
    const std::vector<Case> cases{
        {"date from week 1234 and 302 400 s", {{.time = sep2003}}, {"PONTO-030903"}},
        {"three equal names and dates",
         {{.time = sep2003}, {.time = sep2003Evening}, {.time = sep2003}},
         {"PONTO-030903", "PONTO-030903-A", "PONTO-030903-B"}},
        // Names are unique in a listing: a name given before, right before or not, counts on.
        {"a name met again after a different one",
         {{.name = "A"}, {.name = "A"}, {.name = "B"}, {.name = "A"}, {.name = "A"}},
         {"A-030903", "A-030903-A", "B-030903", "A-030903-B", "A-030903-C"}},
        {"names apart only in letter case, or taken by a suffixed one",
         {{.name = "p", .dated = false},
          {.name = "P", .dated = false},
          {.name = "P-B", .dated = false},
          {.name = "P", .dated = false}},
         {"p", "P-A", "P-B", "P-C"}},
        {"names from a device made safe, and unique once made safe",
         {{.name = "../ETC", .dated = false},
          {.name = "/ETC", .dated = false},
          {.name = "NUL", .dated = false},
          {.name = "A*B"},
          {.name = "A?B"}},
         {"___ETC", "_ETC", "NUL_", "A_B-030903", "A_B-030903-A"}},
        {"date flag 0: bare name, no check",
         {{.dated = false, .time = std::nullopt}, {.name = "X", .dated = false, .time = year1999}},
         {"PONTO", "X"}},
        {"date flag without a time record", {{.time = std::nullopt}}, {"_PONTO-000000"}},
        {"a year before 2000", {{.time = year1999}}, {"_PONTO--010307"}},
        {"a date beyond the calendar takes the last good date",
         {{.name = "A", .time = sep2003},
          {.name = "B", .dated = false, .time = beyondCalendar},
          {.name = "C", .time = beyondCalendar}},
         {"A-030903", "_B", "_C-030903"}},
    };
    // Each case gets a fresh namer, so counters from one case cannot leak into the next.
    for (const auto& c : cases) {
        FileNamer namer;
        EXPECT_EQ(names(c.files, namer), c.expected) << c.what;
    }
}

// Path separators, drive colons, the characters *?"<>|, control bytes, a leading dot and trailing
// dots or spaces each become "_". A reserved device name such as CON, NUL, COM1 or LPT9 gets "_"
// before any extension, whatever its case. Only exact reserved names are changed, so COM10,
// CONSOLE and AUX-030903 stay as they are, and an empty name becomes "_".
TEST(Listing, SafeFileNames) {
    struct Case {
        std::string name;
        std::string safe;
    };
    for (const auto& c : std::vector<Case>{
             {"PONTO-030903", "PONTO-030903"},
             {"/etc/x", "_etc_x"},
             {"../x", "___x"},
             {"..\\x", "___x"},
             {"..", "__"},
             {"C:x", "C_x"},
             {"a*b?c\"d<e>f|g", "a_b_c_d_e_f_g"},
             {"a\001b\177", "a_b_"},
             {".hidden", "_hidden"},
             {"end. ", "end__"},
             {"a.b", "a.b"},
             {"", "_"},
             {"CON", "CON_"},
             {"nul", "nul_"},
             {"Com1", "Com1_"},
             {"LPT9.x", "LPT9_.x"},
             {"AUX-030903", "AUX-030903"},
             {"COM10", "COM10"},
             {"CONSOLE", "CONSOLE"},
         }) {
        EXPECT_EQ(safeFileName(c.name), c.safe) << c.name;
    }
}

// Thirty equal undated names: the first stays bare, repeats 1 to 26 take A to Z, and repeat 27
// goes on to AA, so index 29 is AC.
TEST(Listing, ManyEqualNamesGetTwoLetterSuffixes) {
    FileNamer namer;
    const auto listed = names(std::vector<FirstBlock>(30, FirstBlock{.dated = false}), namer);
    EXPECT_EQ(listed[1], "PONTO-A");
    EXPECT_EQ(listed[26], "PONTO-Z");
    EXPECT_EQ(listed[27], "PONTO-AA");
    EXPECT_EQ(listed[29], "PONTO-AC");
    // A new listing starts its counters again.
    EXPECT_EQ(names({{.dated = false}, {.dated = false}}, namer),
              (std::vector<std::string>{"PONTO", "PONTO-A"}));
}

// The Kb figure is right-aligned to end at the 23rd character, as in "B" followed by 21 spaces and
// 5. A name too long for that is kept whole, with one space before the figure.
TEST(Listing, LinesAndMessages) {
    struct Case {
        std::string name;
        std::uint16_t blocks;
        std::string line;
    };
    for (const auto& c : std::vector<Case>{
             {"A", 1, "A                     0 Kb"},
             {"PONTO-030903", 2, "PONTO-030903          1 Kb"},
             {"B", 10, "B                     5 Kb"},
             {"NOME-MUITO-LONGO-DEMAIS", 4000, "NOME-MUITO-LONGO-DEMAIS 2058 Kb"},
         }) {
        EXPECT_EQ(listLine({.blockCount = c.blocks, .name = c.name}), c.line);
    }
    // No corrupted files gives an empty message. The wording switches between singular and plural,
    // and "\r" breaks the line.
    EXPECT_EQ(corruptedFilesMessage(0), "");
    EXPECT_EQ(
        corruptedFilesMessage(1),
        "Foi encontrado 1 arquivo corrompido,\rseu nome esta diferenciado pelo prefixo \"_\".");
    EXPECT_EQ(corruptedFilesMessage(3),
              "Foram encontrados 3 arquivos corrompidos,\rseus nomes "
              "estão diferenciados pelo prefixo \"_\".");
    // Available is worked out from the 4 086 free blocks and rounded down to 2 102. It is not
    // total minus used, which would give 2 103.
    const MemoryFigures memory = memoryFigures(4096, 10);
    EXPECT_EQ(memory.total, 2108u);
    EXPECT_EQ(memory.used, 5u);
    EXPECT_EQ(memory.available, 2102u);
}

}  // namespace
}  // namespace zev::util
