/*
 * Tests the tag store. A fixture opens a new tag file, defines a record and a feature definition,
 * and creates some objects, adding only part of them. The tests check several things: what Save
 * writes, that reopening keeps object identifiers unique, and that CreateNew discards the earlier
 * tree. They also check the result code of each refused call, that a refused call leaves the saved
 * file as it was, and the errors given for an unopened store and an unwritable path. Saved files
 * are read back with ReadTagFile, not through the store, so each check looks at what actually
 * reached the disk.
 */
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "suite/tags/tag_store.h"
#include "test_support.h"

namespace zev::suite {
namespace {

// Every numeric attribute is named "N" and every text attribute "T", so definitions built here
// differ only by number, kind and the fields passed in.
AttributeDefinition numeric(std::uint32_t number) {
    return {number, "N", ValueKind::Numeric, 0, 0, 0};
}
// The length goes into the fifth field. With text(11, 4), SetText of "RED" (3 characters) is
// accepted and "GREEN" (5 characters) is refused.
AttributeDefinition text(std::uint32_t number, std::uint32_t length) {
    return {number, "T", ValueKind::Text, 0, length, 0};
}
// `target` is a definition identifier as returned by DefineObject. reference(1, 99) names one that
// is never defined, which makes the define call fail.
AttributeDefinition reference(std::uint32_t number, std::uint32_t target) {
    return {number, "R", ValueKind::Reference, 7, 0, target};
}
// The scenario defaults to empty. Features passes {20, 21}, both numbers of attributes it defines.
// A scenario naming an undefined number is refused.
ObjectDefinition definition(std::string name, std::vector<AttributeDefinition> attributes,
                            std::vector<std::uint32_t> scenario = {}) {
    ObjectDefinition d;
    d.name = std::move(name);
    d.attributes = std::move(attributes);
    d.scenario = std::move(scenario);
    return d;
}

// A store holding a record definition (numeric 10, text 11 of 4 characters) and a feature
// definition (numeric 20, reference 21 to records), an added record and an added feature, a
// feature not yet added and a record not yet added.
struct OpenStore {
    // Each construction calls scratchDir, which empties the test's folder. So an OpenStore made
    // inside a loop starts with no STORE.TAG and no other files left by an earlier pass.
    std::filesystem::path path = test::scratchDir() / "STORE.TAG";
    std::unique_ptr<TagStore> store = CreateTagStore();
    TagDictionaryPart* dictionary = nullptr;
    TagDataPart* data = nullptr;
    std::uint32_t records = 0, features = 0;
    std::uint32_t addedRecord = 0, addedFeature = 0, feature = 0, pendingRecord = 0;

    // EXPECT is used instead of ASSERT, so a failing step is recorded and construction carries on
    // with whatever identifiers were set.
    OpenStore() {
        EXPECT_EQ(store->Open(path, kTagFileType, TagOpen::CreateNew), 0);
        EXPECT_EQ(store->DictionaryPart(dictionary), 0);
        EXPECT_EQ(store->DataPart(data), 0);
        EXPECT_EQ(
            dictionary->DefineObject(definition("Records", {numeric(10), text(11, 4)}), records),
            0);
        EXPECT_EQ(
            dictionary->DefineObject(
                definition("Features", {numeric(20), reference(21, records)}, {20, 21}), features),
            0);
        // The text is set before AddObject because an added object refuses changes with
        // kTagCannotAddFeature, as one of the refusal cases checks.
        EXPECT_EQ(data->CreateObject(records, addedRecord), 0);
        EXPECT_EQ(data->SetText(addedRecord, 11, "RED"), 0);
        EXPECT_EQ(data->AddObject(addedRecord), 0);
        EXPECT_EQ(data->CreateObject(features, addedFeature), 0);
        EXPECT_EQ(data->AddObject(addedFeature), 0);
        // `feature` and `pendingRecord` are created but never added. The tests can still set
        // values on `feature`. `pendingRecord` is the target that a link must refuse, and Save
        // leaves it out.
        EXPECT_EQ(data->CreateObject(features, feature), 0);
        EXPECT_EQ(data->CreateObject(records, pendingRecord), 0);
    }
};

TEST(TagStore, SavesWhatWasAddedAndReopensToAddMore) {
    OpenStore s;
    // Every value is set before AddObject, while the feature can still change.
    ASSERT_EQ(s.data->SetNumber(s.feature, 20, 7), 0);
    ASSERT_EQ(s.data->Link(s.feature, 21, s.addedRecord), 0);
    TagPoint vertex;
    vertex.setAllStamps({2300, 1000});
    // The vertex is stored under 1 and comes back as the record {1, vertex}.
    ASSERT_EQ(s.data->AddVertex(s.feature, 1, vertex), 0);
    ASSERT_EQ(s.data->AddObject(s.feature), 0);
    ASSERT_EQ(s.store->Save(), 0);
    ASSERT_EQ(s.store->Close(), 0);

    const TagFile saved = ReadTagFile(s.path);
    ASSERT_EQ(saved.definitions.size(), 2u);
    // Index 1 is Features, the second definition made, and its scenario is saved as given.
    EXPECT_EQ(saved.definitions[1].identifier, s.features);
    EXPECT_EQ(saved.definitions[1].scenario, (std::vector<std::uint32_t>{20, 21}));
    // In the order added; the record never added is not there.
    ASSERT_EQ(saved.objects.size(), 3u);
    // Object 0 is addedRecord. Numeric 10 was never set, so only attribute 11 is saved.
    EXPECT_EQ(saved.objects[0].attributes,
              (std::vector<ObjectAttribute>{{11, std::string("RED")}}));
    // Index 2 is `feature`, added third after addedRecord and addedFeature.
    const TagObject& feature = saved.objects[2];
    EXPECT_EQ(feature.identifier, s.feature);
    // The number set as 7 is read back as the double 7.0. The link holds the identifier of the
    // record it points to.
    EXPECT_EQ(feature.attributes,
              (std::vector<ObjectAttribute>{{20, 7.0}, {21, ObjectLink{s.addedRecord}}}));
    EXPECT_EQ(feature.vertices, (std::vector<VertexRecord>{{1, vertex}}));

    // Reopened, the tree goes on; identifiers stay unique.
    ASSERT_EQ(s.store->Open(s.path, kTagFileType, TagOpen::OpenExisting), 0);
    TagDataPart* data = nullptr;
    ASSERT_EQ(s.store->DataPart(data), 0);
    std::uint32_t another = 0;
    // The records identifier from before Close still works, because the definitions come back from
    // the file.
    ASSERT_EQ(data->CreateObject(s.records, another), 0);
    ASSERT_EQ(data->AddObject(another), 0);
    ASSERT_EQ(s.store->Save(), 0);
    std::set<std::uint32_t> identifiers;
    for (const TagObject& object : ReadTagFile(s.path).objects) {
        identifiers.insert(object.identifier);
    }
    // Three saved objects plus one new one give four. A new identifier that repeated an old one
    // would leave the set at three.
    EXPECT_EQ(identifiers.size(), 4u);

    // Created anew, the older file's tree is gone.
    ASSERT_EQ(s.store->Open(s.path, kTagFileType, TagOpen::CreateNew), 0);
    ASSERT_EQ(s.store->Save(), 0);
    // After CreateNew and Save the file reads back equal to a default TagFile, with no definitions
    // and no objects.
    EXPECT_EQ(ReadTagFile(s.path), TagFile{});
}

// Each case gets a fresh OpenStore and compares the file saved before the call with the file saved
// after it. So a refused call must leave nothing behind, not even a partial change.
TEST(TagStore, RefusesWhatDoesNotFitAndKeepsTheTree) {
    struct Case {
        const char* what;
        std::function<Result(OpenStore&)> call;
        Result expected;
    };
    // The identifier is discarded because these cases check only the result code.
    const auto define = [](OpenStore& s, ObjectDefinition d) {
        std::uint32_t identifier = 0;
        return s.dictionary->DefineObject(d, identifier);
    };
    const Case cases[] = {
        {"a text longer than its attribute",
         [](OpenStore& s) { return s.data->SetText(s.pendingRecord, 11, "GREEN"); },
         kInvalidArgument},
        {"an attribute the definition lacks",
         [](OpenStore& s) { return s.data->SetNumber(s.feature, 11, 1); }, kInvalidArgument},
        {"a value of another kind",
         [](OpenStore& s) { return s.data->SetText(s.feature, 20, "7"); }, kInvalidArgument},
        {"a link to an object not added",
         [](OpenStore& s) { return s.data->Link(s.feature, 21, s.pendingRecord); },
         kInvalidArgument},
        {"a link to an object of another definition",
         [](OpenStore& s) { return s.data->Link(s.feature, 21, s.addedFeature); },
         kInvalidArgument},
        {"a change to an added object",
         [](OpenStore& s) { return s.data->SetNumber(s.addedRecord, 10, 1); },
         kTagCannotAddFeature},
        {"an object of an unknown definition",
         [](OpenStore& s) {
             std::uint32_t object = 0;
             return s.data->CreateObject(99, object);
         },
         kTagCannotAddFeature},
        {"a scenario naming an undefined attribute",
         [&](OpenStore& s) {
             // Attribute 2 appears in the scenario but not among the attributes.
             return define(s, definition("X", {numeric(1)}, {1, 2}));
         },
         kInvalidArgument},
        {"a reference to an unknown definition",
         [&](OpenStore& s) { return define(s, definition("X", {reference(1, 99)})); },
         kInvalidArgument},
        {"one attribute number twice",
         [&](OpenStore& s) {
             // Number 1 is used twice, once as numeric and once as text.
             return define(s, definition("X", {numeric(1), text(1, 4)}));
         },
         kInvalidArgument},
        {"a mode other than the tag file's",
         [](OpenStore& s) { return s.store->Open(s.path, 10, TagOpen::CreateNew); },
         kInvalidArgument},
        {"a missing file opened as existing",
         [](OpenStore& s) {
             // NONE.TAG is never created in the freshly emptied folder.
             return s.store->Open(s.path.parent_path() / "NONE.TAG", kTagFileType,
                                  TagOpen::OpenExisting);
         },
         kTagNoSuchFile},
        {"a file that is no tag file",
         [](OpenStore& s) {
             const auto other = s.path.parent_path() / "OTHER.TAG";
             // The file exists but holds plain text, so opening it fails with kTagNotATagFile and
             // not kTagNoSuchFile.
             test::writeText(other, "not a tag file");
             return s.store->Open(other, kTagFileType, TagOpen::OpenExisting);
         },
         kTagNotATagFile},
    };
    for (const Case& c : cases) {
        OpenStore s;
        // Saving first makes `before` the fixture's tree as written.
        ASSERT_EQ(s.store->Save(), 0);
        const auto before = ReadTagFile(s.path);
        EXPECT_EQ(c.call(s), c.expected) << c.what;
        // The second Save must also succeed after a refused Open. The store still writes to
        // STORE.TAG, which shows a failed Open left the open file in place.
        ASSERT_EQ(s.store->Save(), 0) << c.what;
        EXPECT_EQ(ReadTagFile(s.path), before) << c.what;
    }
}

// An unopened store refuses both part requests and Save with kTagFileNotOpened.
TEST(TagStore, ReportsFilesItCannotUse) {
    auto store = CreateTagStore();
    TagDictionaryPart* dictionary = nullptr;
    TagDataPart* data = nullptr;
    EXPECT_EQ(store->DictionaryPart(dictionary), kTagFileNotOpened);
    EXPECT_EQ(store->DataPart(data), kTagFileNotOpened);
    EXPECT_EQ(store->Save(), kTagFileNotOpened);

    // CreateNew into a folder that does not exist still returns 0. The failure only appears at
    // Save, as kStgEAccessDenied.
    ASSERT_EQ(store->Open(test::scratchDir() / "no-such-folder" / "X.TAG", kTagFileType,
                          TagOpen::CreateNew),
              0);
    EXPECT_EQ(store->Save(), kStgEAccessDenied);
}

}  // namespace
}  // namespace zev::suite
