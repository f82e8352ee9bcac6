/*
 * Tests the tag file codec. EncodeTagFile turns a tree of feature definitions and objects into
 * bytes behind a data-file header. DecodeTagFile and ReadTagFile turn bytes or a file back into a
 * tree, raising TagFileError on damage. FormatTagFile prints a tree as indented text. One sample
 * tree drives the round trip, the damage cases and the printed form.
 */
#include <gtest/gtest.h>

#include <functional>

#include "format/le.h"
#include "suite/files/data_file.h"
#include "suite/tags/tag_file.h"
#include "suite/tags/tag_print.h"
#include "test_support.h"

namespace zev::suite {
namespace {

// One of everything the format holds: definitions with each attribute kind, a scenario and a
// site attribute; objects with each value kind and vertex records.
TagFile sampleTree() {
    TagPoint vertex;
    vertex.identifier[0] = 0xAB;
    // Stamps count milliseconds of the week, so 345600250 prints as 345600.250. The second stamp
    // is changed after setAllStamps so the printed range shows both ends.
    vertex.setAllStamps({2300, 345600250});
    vertex.stamps[1] = {2300, 345660000};
    // Latitude and longitude are radians: 0.8 prints as 45.83662361 degrees and -0.15 as
    // -8.59436693.
    vertex.latitude = 0.8;
    vertex.longitude = -0.15;
    vertex.height = 512.25;
    vertex.precision1 = {1.5f, 1.5f, 2.5f};
    vertex.satellites = 0x8000000003ull;
    // The satellite mask has three bits set, bits 0, 1 and 39, so the printed vertex says 3
    // satellites.
    vertex.solutionKind = TagPoint::kSolutionFix;

    TagFile tree;
    // Each attribute gives number, name, value kind, type, length and referenced definition, as
    // printed below. Text attribute 11 has length 16, and reference 20 points to definition 1.
    tree.definitions = {
        {.identifier = 1,
         .kind = 1,
         .category = 4,
         .name = "Attributes",
         .attributes = {{10, "Counter", ValueKind::Numeric, 0, 0, 0},
                        {11, "Attribute", ValueKind::Text, 0, 16, 0}},
         .scenario = {10, 11},
         .siteAttribute = 0},
        {.identifier = 2,
         .kind = 4,
         .category = 0,
         .name = "Site",
         .attributes = {{0x7FFFFFFF, "Site information", ValueKind::SiteGroup, 12, 0, 0},
                        {20, "Attributes", ValueKind::Reference, 7, 0, 1}},
         .scenario = {0x7FFFFFFF, 20},
         .siteAttribute = 0x7FFFFFFF},
    };
    // Values are keyed by the definition's attribute numbers, and each vertex pairs a vertex kind,
    // 0 or 2, with the same point.
    tree.objects = {
        {.identifier = 1,
         .definition = 1,
         .attributes = {{10, 3.0}, {11, std::string("COLOUR")}},
         .vertices = {}},
        {.identifier = 2,
         .definition = 2,
         .attributes = {{0x7FFFFFFF, SiteInformation{"BASE", "7", 1.5}}, {20, ObjectLink{1}}},
         .vertices = {{0, vertex}, {2, vertex}}},
    };
    return tree;
}

TEST(TagFile, WrittenFileReadsBackAsTheSameTree) {
    const TagFile tree = sampleTree();
    const auto path = test::scratchDir() / "FIELD.TAG";
    // The year handed to EncodeTagFile comes back in the file header.
    test::writeBytes(path, EncodeTagFile(tree, 2026));

    EXPECT_EQ(ReadTagFile(path), tree);
    const auto header = FileHeader::read(test::readBytes(path), kTagFileType);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->year, 2026);
    EXPECT_EQ(FileTypeName(header->fileType), "GPS Features");
}

TEST(TagFile, DamagedFilesAreRefusedWithAReason) {
    const auto bytes = EncodeTagFile(sampleTree(), 2026);
    // Every cut, including one inside the file header.
    for (std::size_t size = 0; size < bytes.size(); ++size) {
        EXPECT_THROW(DecodeTagFile(le::Bytes(bytes).first(size)), TagFileError) << size;
    }

    struct Case {
        const char* what;
        std::function<void(std::vector<std::uint8_t>&)> damage;
    };
    const std::size_t definitionCountAt = kFileHeaderSize;
    TagFile definitionsOnly = sampleTree();
    definitionsOnly.objects.clear();
    // Definitions come first, so the encoding without objects ends where the first object starts
    // in the full encoding.
    const std::size_t firstObjectAt = EncodeTagFile(definitionsOnly, 2026).size();
    // The damage cases are: a header for type 10 written over the start, one extra trailing byte,
    // a definition count of 0x40000000 that the remaining bytes cannot hold, and value kind 9,
    // which the decoder does not know.
    const Case cases[] = {
        {"another data-file type",
         [](auto& b) { FileHeader::ForNewFile(10, true, 2026).write(b); }},
        {"a byte after the last object", [](auto& b) { b.push_back(0); }},
        {"a count larger than the file",
         [&](auto& b) { le::putU32(b, definitionCountAt, 0x40000000); }},
        {"an unknown value kind",
         [&](auto& b) {
             // The first object: identifier, definition, value count, attribute number, kind.
             b[firstObjectAt + 4 + 4 + 2 + 4] = 9;
         }},
    };
    for (const Case& c : cases) {
        auto damaged = bytes;
        c.damage(damaged);
        EXPECT_THROW(DecodeTagFile(damaged), TagFileError) << c.what;
    }
    EXPECT_THROW(ReadTagFile(test::scratchDir() / "MISSING.TAG"), TagFileError);
}

TEST(TagFile, PrintsDefinitionsObjectsAndVertices) {
    // Numeric 3.0 prints as 3, and identifiers print in decimal, so 0x7FFFFFFF appears as
    // 2147483647.
    const std::string text = FormatTagFile(sampleTree());
    EXPECT_EQ(text,
              "definitions: 2\n"
              "  definition 1 \"Attributes\" kind 1 category 4\n"
              "    attribute 10 \"Counter\" numeric type 0\n"
              "    attribute 11 \"Attribute\" text type 0 length 16\n"
              "    scenario 10 11\n"
              "  definition 2 \"Site\" kind 4 category 0 site attribute 2147483647\n"
              "    attribute 2147483647 \"Site information\" site group type 12\n"
              "    attribute 20 \"Attributes\" reference type 7 to definition 1\n"
              "    scenario 2147483647 20\n"
              "objects: 2\n"
              "  object 1 of definition 1 \"Attributes\"\n"
              "    10 = 3\n"
              "    11 = \"COLOUR\"\n"
              "  object 2 of definition 2 \"Site\"\n"
              "    2147483647 = site \"BASE\" number \"7\" antenna 1.5 m\n"
              "    20 = -> object 1\n"
              "    vertex kind 0: 2300 345600.250 to 2300 345660.000, lat 45.83662361 lon "
              "-8.59436693 h 512.250 m, 3 satellites\n"
              "    vertex kind 2: 2300 345600.250 to 2300 345660.000, lat 45.83662361 lon "
              "-8.59436693 h 512.250 m, 3 satellites\n");
}

}  // namespace
}  // namespace zev::suite
