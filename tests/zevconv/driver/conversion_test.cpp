/*
 * Tests ConvertLog, which turns a ZEV log into a project: a .GPS project file with .POS, .OBS,
 * .ORB and .TAG files named from the output path's stem. The fixture's ConversionEnvironment swaps
 * the progress window, the clock and the observation pass for recorders: the pass writes a minimal
 * project and data files, reports three epochs and returns a result the test chooses. The tests
 * then check how the bar is shared, what the project file holds, how result codes map and what a
 * failure leaves on disk. Some tests put RunObservationPass back for whole conversions, and the
 * last calls ConvertZEVtoPloten from the built shared library.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <string_view>

#include "suite/files/data_file.h"
#include "suite/tags/tag_file.h"
#include "synthesized_feature_log.h"
#include "test_support.h"
#include "zevconv/driver/conversion.h"
#include "zevconv/postag/test_logs.h"
#include "zevconv/progress/recording_progress.h"

namespace zev::conv {
namespace {

namespace fs = std::filesystem;
using namespace testlog;

// A point feature over two epochs.
Bytes featureLog(std::uint8_t flags) {
    // In these tests the identification flags pick the content: 1 runs only the observation pass,
    // 2 only the positions, 3 both, and 0 is refused. The feature opens before the first epoch and
    // closes after the second, so it spans two epochs.
    return join({identification(flags), event(layout::event::PointStart, 1, "TREE"),
                 position({.timeOfWeek = 36000}), position({.timeOfWeek = 36001}),
                 event(layout::event::PointEnd, 1), position({.timeOfWeek = 36002})});
}

Bytes positionsOnly(std::uint8_t flags) {
    // One epoch and no feature, so no tag file is written.
    return join({identification(flags), position({.timeOfWeek = 36000})});
}

// Opens the .POS as the suite's positions file type and returns the record count from its data
// header; a 300-epoch log gives 300.
std::uint32_t readPositionCount(const fs::path& path) {
    const suite::TGerantFichierOut in(path, suite::kPositionsFileType,
                                      std::ios::in | std::ios::binary);
    return in.dataHeader().recordCount;
}

// The tag store of a file it cannot open, as the suite's answers for a missing file.
class UnopenableTagStore final : public suite::TagStore {
  public:
    // Open answers as the suite does for a missing file and the other parts fail, so no tag can be
    // written through this store; Close succeeds.
    Result Open(const fs::path&, std::uint32_t, suite::TagOpen) override {
        return suite::kTagNoSuchFile;
    }
    Result DictionaryPart(suite::TagDictionaryPart*&) override { return kEFail; }
    Result DataPart(suite::TagDataPart*&) override { return kEFail; }
    Result Save() override { return kEFail; }
    Result Close() override { return kOk; }
};

class Conversion : public ::testing::Test {
  protected:
    Conversion() {
        // Each progress window records its text line and raises the count, and its percents are
        // appended to `percents` through RecordingProgress.
        environment.createProgress = [this](std::string_view textLine) {
            progressText = textLine;
            ++progressWindows;
            return std::make_unique<RecordingProgress>(percents);
        };
        // A fixed clock makes the CONVERSION_DATE line of a new project predictable.
        environment.clock = [] { return platform::LocalDateTime{2026, 3, 14, 9, 5, 7}; };
        // The observation pass used here keeps the settings and the bar share it was given, writes
        // a minimal project and data files, reports three epochs of week kFullWeek and returns
        // observationResult.
        environment.runObservationPass =
            [this](const ObservationSettings& settings, const char*, std::optional<HeldLog>,
                   const suite::ProjectPaths& paths, VWaitAbstract&, int start, int end,
                   std::vector<EpochTime>& epochs) {
                observationSettings = settings;
                // start and end are the percents of the bar handed to the pass: {0, 50} when
                // positions follow, {0, 90} for a raw-only log.
                observationSplit = {start, end};
                // What the suite's project writer leaves: the project file and the data files.
                test::writeText(paths.project,
                                "[GPS Project File]\nSOFTWARE=ZEVCONV 1.00\n\n[Field data]\n"
                                "OBS_FILE=site1.OBS\nORB_FILE=site1.ORB\n");
                test::writeText(paths.observations, "observations");
                test::writeText(paths.orbits, "orbits");
                epochs = {{kFullWeek, 36000}, {kFullWeek, 36001}, {kFullWeek, 36002}};
                return observationResult;
            };
    }

    // The bar after its start (0, 1, 0): rising from `first` through `second` to 100.
    void expectProgress(int first, int second) const {
        // The three start values and at least one pass value must be there; after the start the
        // values never fall, begin at `first` or later and include `second`. For a raw-only log
        // the pass ends at 90, 95 appears afterwards and the last is 100.
        ASSERT_GT(percents.size(), 3u);
        EXPECT_EQ(std::vector(percents.begin(), percents.begin() + 3), (std::vector{0, 1, 0}));
        const std::vector pass(percents.begin() + 3, percents.end());
        EXPECT_TRUE(std::is_sorted(pass.begin(), pass.end()));
        EXPECT_GE(pass.front(), first);
        EXPECT_NE(std::find(pass.begin(), pass.end(), second), pass.end());
        EXPECT_EQ(pass.back(), 100);
    }

    // Writes the bytes as the log and converts it with the log's own path as output, so every file
    // lands beside site1.ZEV with its stem.
    Result convert(const Bytes& bytes) {
        test::writeBytes(log, bytes);
        return ConvertLog(log.string().c_str(), log.string().c_str(), environment);
    }
    // The log's path with `extension` in place of .ZEV.
    fs::path file(const char* extension) const {
        return fs::path(log).replace_extension(extension);
    }
    std::string project() const { return test::readText(file(".GPS")); }

    fs::path log = test::scratchDir() / "site1.ZEV";
    ConversionEnvironment environment;
    // Returned by the observation pass; tests set failure codes here.
    Result observationResult = kOk;
    // Stays empty when the observation pass does not run, so it also tells whether the pass ran.
    std::optional<ObservationSettings> observationSettings;
    // {-1, -1} until the pass runs.
    std::pair<int, int> observationSplit{-1, -1};
    std::vector<int> percents;
    std::string progressText;
    int progressWindows = 0;
};

// A missing input is refused before any progress window opens; the empty log is refused after one
// window, titled with the log path, has opened. Neither refusal touches the older .GPS, and a null
// input or output path gives kEPointer.
TEST_F(Conversion, RefusesAMissingOrEmptyLogWithoutWriting) {
    EXPECT_EQ(ConvertLog((log.string() + "-missing").c_str(), log.string().c_str(), environment),
              kStgEFileNotFound);
    EXPECT_EQ(progressWindows, 0);
    test::writeText(file(".GPS"), "older");
    EXPECT_EQ(convert({}), kNoIdentificationBlock);
    EXPECT_EQ(progressWindows, 1);
    EXPECT_EQ(progressText, log.string());
    EXPECT_EQ(convert(join({identification(0)})), kUnusableContentFlags);
    EXPECT_EQ(test::readText(file(".GPS")), "older");
    EXPECT_EQ(ConvertLog(nullptr, "x", environment), kEPointer);
    EXPECT_EQ(ConvertLog(log.string().c_str(), nullptr, environment), kEPointer);
}

TEST_F(Conversion, PositionsOnlyMakeANewProjectFile) {
    // The older project's lines must not survive: the new file is written whole, not merged.
    test::writeText(file(".GPS"), "[GPS Project File]\nRECEIVER=old\nNOVATEL_VERSION=3\n");
    EXPECT_EQ(convert(positionsOnly(2)), kOk);
    // Positions alone never run the observation pass.
    EXPECT_FALSE(observationSettings);
    EXPECT_EQ(project(),
              "[GPS Project File]\nSOFTWARE=ZEVCONV 1.00\nRECEIVER=ZEV-1A-FIELD01-1-40\n"
              "CONVERSION_DATE=2026/03/14 09:05:07\n\n[Field data]\nPOS_FILE=site1.POS\n"
              "OBSLEVEL=0\nPOSLEVEL=2\nINTERVAL=0.000000\nANTENNAH=0.000000\n\n");
    // 80 is among the percents reported by the positions part.
    expectProgress(0, 80);
}

TEST_F(Conversion, RawAndPositionsShareTheBarAndNameEveryFile) {
    EXPECT_EQ(convert(featureLog(3)), kOk);
    ASSERT_TRUE(observationSettings);
    // The pass settings come from the log's identification block.
    EXPECT_EQ(observationSettings->receiverName, "ZEV-1A");
    EXPECT_EQ(observationSettings->fileIdentification, "FIELD01");
    EXPECT_FLOAT_EQ(observationSettings->antennaHeight, 1.5f);
    EXPECT_TRUE(observationSettings->continuousRecording);
    // With positions to follow, the pass gets 0 to 50 and the positions share the rest, reaching
    // 90 before 100.
    EXPECT_EQ(observationSplit, (std::pair{0, 50}));
    expectProgress(50, 90);
    const std::string text = project();
    EXPECT_NE(text.find("SOFTWARE=ZEVCONV 1.00\n"), std::string::npos);
    EXPECT_EQ(text.find("CONVERSION_DATE="), std::string::npos);  // the writer's to set
    // The position and tag entries follow each other in the project.
    EXPECT_NE(text.find("POS_FILE=site1.POS\nTAG_FILE=site1.TAG\n"), std::string::npos);
    EXPECT_TRUE(fs::exists(file(".TAG")));
}

TEST_F(Conversion, RawOnlyKeepsTheWritersProjectWithoutAPositionFile) {
    EXPECT_EQ(convert(featureLog(1)), kOk);
    // Raw only, the pass gets 0 to 90; 95 comes later, before 100.
    EXPECT_EQ(observationSplit, (std::pair{0, 90}));
    expectProgress(90, 95);
    const std::string text = project();
    // The writer's project is kept and only gains TAG_FILE after ORB_FILE.
    EXPECT_EQ(text.find("POS_FILE="), std::string::npos);
    EXPECT_NE(text.find("OBS_FILE=site1.OBS\nORB_FILE=site1.ORB\nTAG_FILE=site1.TAG\n"),
              std::string::npos);
    EXPECT_FALSE(fs::exists(file(".POS")));
}

TEST_F(Conversion, NoFeatureIsSuccessWithoutATagEntry) {
    EXPECT_EQ(convert(positionsOnly(3)), kOk);
    EXPECT_EQ(project().find("TAG_FILE="), std::string::npos);
    EXPECT_FALSE(fs::exists(file(".TAG")));
}

TEST_F(Conversion, AnOutputPathWithAnExtensionNamesTheStem) {
    // The output's extension is replaced, not kept: other.ZEV names other.GPS and other.POS.
    const fs::path output = log.parent_path() / "other.ZEV";
    test::writeBytes(log, positionsOnly(2));
    EXPECT_EQ(ConvertLog(log.string().c_str(), output.string().c_str(), environment), kOk);
    EXPECT_TRUE(fs::exists(log.parent_path() / "other.GPS"));
    EXPECT_TRUE(fs::exists(log.parent_path() / "other.POS"));
    EXPECT_FALSE(fs::exists(log.parent_path() / "other.ZEV.GPS"));
}

TEST_F(Conversion, AFailureDeletesEveryOutputIncludingOlderOnes) {
    struct Case {
        const char* name;
        Result passResult;  // of the observation pass
        bool diskFull;
        Result result;
    };
    // Library-family codes become kLibraryFamilyFailure, a code outside them is returned
    // unchanged, and zero free space gives kStgEMediumFull while the pass itself succeeds.
    const Case cases[] = {
        {"a file error of the library", resultCode(0x80040259u), false, kLibraryFamilyFailure},
        {"a tag error of the library", resultCode(0x800402C4u), false, kLibraryFamilyFailure},
        {"a component error", resultCode(0x81260073u), false, resultCode(0x81260073u)},
        {"the disk is full", kOk, true, kStgEMediumFull},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every output path is seeded with an older file first, so the check after the failure
        // shows those are deleted too.
        for (const fs::path& output : suite::projectPathsFor(log).files()) {
            test::writeText(output, "older");
        }
        observationResult = c.passResult;
        // Zero bytes free for the disk-full case, 1 MiB otherwise.
        environment.positionPass.freeSpace = [&](const fs::path&) {
            return std::optional<std::uintmax_t>{c.diskFull ? 0 : 1 << 20};
        };
        EXPECT_EQ(convert(featureLog(3)), c.result);
        for (const fs::path& output : suite::projectPathsFor(log).files()) {
            EXPECT_FALSE(fs::exists(output)) << output;
        }
        // The input log itself is never deleted.
        EXPECT_TRUE(fs::exists(log));
    }
}

TEST_F(Conversion, TheLibraryFamiliesBecomeMinusThreeUpToTheirBounds) {
    struct Family {
        const char* name;
        std::uint32_t first, last;
    };
    const Family families[] = {{"file", 0x80040258u, 0x80040260u},
                               {"data-file", 0x800405DCu, 0x80040627u},
                               {"dictionary", 0x80040320u, 0x8004034Du},
                               {"tag", 0x800402BCu, 0x800402CFu}};
    for (const Family& f : families) {
        SCOPED_TRACE(f.name);
        // Each family is probed at both bounds and one code outside each: first - 1 and last + 1
        // come back unchanged, e.g. 0x80040257 and 0x80040261 for the file family.
        for (const auto& [code, result] :
             {std::pair{f.first - 1, resultCode(f.first - 1)},
              std::pair{f.first, kLibraryFamilyFailure}, std::pair{f.last, kLibraryFamilyFailure},
              std::pair{f.last + 1, resultCode(f.last + 1)}}) {
            observationResult = resultCode(code);
            EXPECT_EQ(convert(featureLog(3)), result) << std::hex << code;
        }
    }
}

TEST_F(Conversion, ATagStoreFailureIsMinusThreeAndLeavesNoOutput) {
    // Every tag store the conversion makes fails to open, while the feature log needs one.
    environment.positionPass.createStore = [] { return std::make_unique<UnopenableTagStore>(); };
    EXPECT_EQ(convert(featureLog(3)), kLibraryFamilyFailure);
    for (const fs::path& output : suite::projectPathsFor(log).files()) {
        EXPECT_FALSE(fs::exists(output)) << output;
    }
}

TEST_F(Conversion, AReadOnlyOlderOutputIsNeitherReplacedNorDeleted) {
    struct Case {
        const char* readOnly;
        std::uint8_t flags;
        Result passResult;  // of the observation pass
        Result result;
    };
    const Case cases[] = {
        // Refused before anything is replaced: the older project stays whole.
        {".ORB", 3, kOk, kStgEDiskIsWriteProtected},
        {".POS", 3, kOk, kStgEDiskIsWriteProtected},
        {".TAG", 2, kOk, kStgEDiskIsWriteProtected},
        {".GPS", 2, kOk, kStgEDiskIsWriteProtected},
        // Not an output of this conversion: a failure deletes the others and leaves it.
        {".VMC", 3, kEFail, kEFail},
        {".POS", 1, kEFail, kEFail},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.readOnly) + " flags " + std::to_string(c.flags));
        for (const fs::path& output : suite::projectPathsFor(log).files()) {
            test::writeText(output, "older");
        }
        // Write permission is removed from owner and group, making that one older file read-only.
        fs::permissions(file(c.readOnly), fs::perms::owner_write | fs::perms::group_write,
                        fs::perm_options::remove);
        observationResult = c.passResult;
        EXPECT_EQ(convert(featureLog(c.flags)), c.result);
        for (const fs::path& output : suite::projectPathsFor(log).files()) {
            // Either every older file stays untouched, or only the read-only one survives.
            const bool kept = c.result == kStgEDiskIsWriteProtected || output == file(c.readOnly);
            EXPECT_EQ(fs::exists(output) && test::readText(output) == "older", kept) << output;
        }
        // Owner write comes back so the next case can seed the file again.
        fs::permissions(file(c.readOnly), fs::perms::owner_write, fs::perm_options::add);
    }
}

TEST_F(Conversion, ALogThatCannotBeReachedOrIsNoFileIsAccessDenied) {
    const fs::path dir = log.parent_path();
    const fs::path loop =
        dir / "loop.ZEV";  // the folder walk fails: the log's existence is unknown
    // The link points at itself, so resolving it loops.
    fs::create_symlink(dir / "loop.ZEV", loop);
    const fs::path pipe = dir / "pipe.ZEV";  // opening it alone would wait for a writer
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // Each path is refused with access denied, and none opens a progress window.
    for (const fs::path& path : {loop, pipe, dir, fs::path("/dev/null")}) {
        EXPECT_EQ(ConvertLog(path.c_str(), log.c_str(), environment), kStgEAccessDenied) << path;
    }
    EXPECT_EQ(progressWindows, 0);
}

TEST_F(Conversion, ARawOnlyLogKeepsItsFeaturesOnItsEpochs) {
    // The real observation pass replaces the fixture's.
    environment.runObservationPass = RunObservationPass;
    // The log with positions gives the number of tag objects; the raw-only log must give the same
    // count.
    ASSERT_EQ(convert(synthesizedFeatureLog(1200, false)), kOk);
    const std::size_t withPositions = suite::ReadTagFile(file(".TAG")).objects.size();

    ASSERT_EQ(convert(synthesizedFeatureLog(1200, true)), kOk);
    EXPECT_NE(project().find("TAG_FILE=site1.TAG\n"), std::string::npos);
    const suite::TagFile tags = suite::ReadTagFile(file(".TAG"));
    EXPECT_EQ(tags.objects.size(), withPositions);
    std::size_t vertices = 0;
    for (const suite::TagObject& object : tags.objects) {
        for (const suite::VertexRecord& vertex : object.vertices) {
            ++vertices;
            // Without positions each vertex's solution is not yet known, yet it is still stamped
            // with the full week.
            EXPECT_EQ(vertex.point.solutionKind, suite::TagPoint::kSolutionNotYetKnown);
            EXPECT_EQ(vertex.point.stamps[0].week, kFullWeek);
        }
    }
    EXPECT_GT(vertices, 0u);
}

TEST_F(Conversion, ASynthesizedLogBecomesACompleteProject) {
    environment.runObservationPass = RunObservationPass;
    // 300 synthesized epochs yield every output and 300 position records.
    EXPECT_EQ(convert(synthesizedFeatureLog(300, false)), kOk);
    for (const char* extension : {".OBS", ".ORB", ".POS", ".TAG", ".GPS"}) {
        EXPECT_TRUE(fs::exists(file(extension))) << extension;
    }
    const std::string project = this->project();
    for (const char* entry : {"OBS_FILE=site1.OBS\n", "ORB_FILE=site1.ORB\n",
                              "POS_FILE=site1.POS\n", "TAG_FILE=site1.TAG\n", "POSLEVEL=2\n"}) {
        EXPECT_NE(project.find(entry), std::string::npos) << entry << project;
    }
    EXPECT_EQ(readPositionCount(file(".POS")), 300u);
}

// A log held in memory converts to the same project as its file, and its path only names it:
// the file is gone. (Tag vertices carry identifiers of their own; the rest of the tag file is
// compared.)
TEST_F(Conversion, AHeldLogConvertsAsItsFile) {
    environment.runObservationPass = RunObservationPass;
    // Clears each vertex identifier so the tag files of two runs can be compared.
    const auto withoutIdentifiers = [](suite::TagFile tags) {
        for (suite::TagObject& object : tags.objects) {
            for (suite::VertexRecord& vertex : object.vertices) {
                vertex.point.identifier = {};
            }
        }
        return tags;
    };
    // The project file records when it was written, which may be a second apart.
    const auto withoutConversionDate = [](std::vector<std::uint8_t> bytes) {
        const std::string_view key = "CONVERSION_DATE=";
        const auto at = std::search(bytes.begin(), bytes.end(), key.begin(), key.end());
        // Erases from the key up to the newline, which stays; with no key `at` is the end and
        // nothing is erased.
        bytes.erase(at, std::find(at, bytes.end(), '\n'));
        return bytes;
    };
    for (const bool rawOnly : {false, true}) {
        SCOPED_TRACE(rawOnly ? "raw only" : "with positions");
        const Bytes bytes = synthesizedFeatureLog(300, rawOnly);
        ASSERT_EQ(convert(bytes), kOk);
        std::map<std::string, std::vector<std::uint8_t>> fromFile;
        for (const char* extension : {".OBS", ".ORB", ".POS", ".GPS"}) {
            if (fs::exists(file(extension))) {
                fromFile[extension] = test::readBytes(file(extension));
                // Each file read from the first run is removed, so the held run must write it
                // again.
                fs::remove(file(extension));
            }
        }
        const suite::TagFile tagsFromFile = withoutIdentifiers(suite::ReadTagFile(file(".TAG")));
        fs::remove(file(".TAG"));
        // With the log file gone, only heldLog can supply the bytes; the path just names the
        // outputs.
        fs::remove(log);

        environment.heldLog = bytes;
        ASSERT_EQ(ConvertLog(log.string().c_str(), log.string().c_str(), environment), kOk);
        // Reset so that later conversions read the file again.
        environment.heldLog.reset();
        // Raw only has no .POS, so three files instead of four.
        EXPECT_EQ(fromFile.size(), rawOnly ? 3u : 4u);
        for (const auto& [extension, expected] : fromFile) {
            EXPECT_EQ(withoutConversionDate(test::readBytes(file(extension.c_str()))),
                      withoutConversionDate(expected))
                << extension;
        }
        EXPECT_EQ(withoutIdentifiers(suite::ReadTagFile(file(".TAG"))), tagsFromFile);
        // Clears the held run's outputs so the raw-only round starts without the previous round's
        // .POS.
        for (const fs::path& output : suite::projectPathsFor(log).files()) {
            fs::remove(output);
        }
    }
}

TEST_F(Conversion, AProgressWindowThatCannotBeMadeGivesMinusFour) {
    // The factory throws as a window that cannot be made would, which ConvertLog turns into
    // kNoProgressWindow before any project is written.
    environment.createProgress = [](std::string_view) -> std::unique_ptr<VWaitAbstract> {
        throw VXProgressBarZEVException("Can't create window");
    };
    EXPECT_EQ(convert(positionsOnly(2)), kNoProgressWindow);
    EXPECT_FALSE(fs::exists(file(".GPS")));
}

TEST_F(Conversion, AProjectFileThatCannotBeWrittenIsAFailure) {
    fs::create_directories(file(".GPS") / "inside");  // stands for a file that cannot be replaced
    // The blocked project file is a write fault, and no .POS is left behind.
    EXPECT_EQ(convert(positionsOnly(2)), kStgEWriteFault);
    EXPECT_FALSE(fs::exists(file(".POS")));
    fs::remove_all(file(".GPS"));
}

// The exported entry, through the shared library as a caller loads it.
TEST(ConvertZEVtoPloten, ConvertsThroughTheSharedLibrary) {
    // RTLD_NOW resolves every symbol at load, so a missing one fails here rather than at the call;
    // RTLD_LOCAL keeps the library's symbols out of the global scope.
    void* library = dlopen((test::binDir() / "libzevcnvt.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    using Entry = std::int32_t (*)(const char*, const char*);
    const auto entry = reinterpret_cast<Entry>(dlsym(library, "ConvertZEVtoPloten"));
    ASSERT_NE(entry, nullptr);
    const fs::path log = test::scratchDir() / "entry.ZEV";
    test::writeBytes(log, positionsOnly(2));
    // The exported entry takes only the two paths and still writes the position file.
    EXPECT_EQ(entry(log.string().c_str(), log.string().c_str()), kOk);
    EXPECT_TRUE(fs::exists(suite::projectPathsFor(log).positions));
    // Null paths are refused with kEPointer.
    EXPECT_EQ(entry(nullptr, nullptr), kEPointer);
    dlclose(library);
}

}  // namespace
}  // namespace zev::conv
