/*
 * Tests the project file manager. Load reads a line-based file of bracketed sections into a list
 * of project lines, a list of session lines and a FieldData record. Setters change these between
 * calls, and Save rewrites them in a fixed layout, giving bare names to files that lie beside the
 * project. Derived classes get hooks that read what follows a processing results header and write
 * their own sections after the field data.
 */
#include "suite/files/project_file.h"

#include <gtest/gtest.h>

#include <istream>
#include <ostream>
#include <stdexcept>

#include "support/test_support.h"

namespace zev::suite {
namespace {

using zev::test::readText;
using zev::test::scratchDir;
using zev::test::writeText;

// An older file is rewritten as follows. The older project header and a lowercase session header
// are recognised. The comment line, the unknown key and everything after the processing results
// header are dropped. CRLF becomes LF.
TEST(ProjectFile, OlderProjectIsUpdatedAndWrittenBack) {
    const auto dir = scratchDir();
    const auto path = dir / "SITE1.GPS";
    const std::string folder = dir.string() + "/";
    writeText(path,
              "; written by an older converter\r\n"
              "[Farel GPS File]\r\n"
              "SOFTWARE=OLDCONV 0.90\r\n"
              "NOVATEL_VERSION=3.2\r\n"
              "CONVERSION_DATE=2001/05/04 10:00:00\r\n"
              "\r\n"
              "[last recording session]\r\n"
              "SESSION=A\r\n"
              "[Field data]\r\n"
              "OBS_FILE=" +
                  folder +
                  "SITE1.OBS\r\n"
                  "ORB_FILE=SITE1.ORB\r\n"
                  "AUX_FILE=" +
                  folder +
                  "SITE1.AUX\r\n"
                  "DICTNAME=/dictionaries/ROADS.DIC\r\n"
                  "INTERVAL=1\r\n"
                  "ANTENNAH=1.8125\r\n"
                  "OBSLEVEL=3\r\n"
                  "AUXPARAM=1,0,2\r\n"
                  "AUXCOMMP=1,19200,7,2,2,1\r\n"
                  "TIMEZONE=-3\r\n"
                  "UNKNOWN=kept nowhere\r\n"
                  "[Processing results]\r\n"
                  "BASELINES=4\r\n");

    TGerantFichierProjet project(path);
    ASSERT_TRUE(project.Load());
    // SetKeyLine removes the first line with this key and appends the new one, so SOFTWARE now
    // follows the older CONVERSION_DATE.
    project.SetKeyLine("SOFTWARE=", "ZEVCONV 1.00", kProjectSection);
    // The last argument names a second key whose first line also goes: NOVATEL_VERSION is removed
    // and RECEIVER is appended.
    project.SetKeyLine("RECEIVER=", "ZEV-1-SITE1-2-0", kProjectSection, "NOVATEL_VERSION=");
    project.AddLine("CONVERSION_DATE=2026/12/12 16:00:00", kProjectSection);
    // This file lies in the project folder, so it is saved as SITE1.POS; the tag file in another
    // folder keeps its full path.
    project.SetPositionFile(folder + "SITE1.POS");
    project.SetTagFile("/elsewhere/SITE1.TAG");
    project.SetPositionLevel(2);
    ASSERT_TRUE(project.Save());

    // Field keys come out in a fixed order with numbers at six decimals, e.g. INTERVAL=1 is
    // written after POSLEVEL as 1.000000.
    EXPECT_EQ(readText(path),
              "[GPS Project File]\n"
              "CONVERSION_DATE=2001/05/04 10:00:00\n"
              "SOFTWARE=ZEVCONV 1.00\n"
              "RECEIVER=ZEV-1-SITE1-2-0\n"
              "CONVERSION_DATE=2026/12/12 16:00:00\n"
              "\n"
              "[Last Recording Session]\n"
              "SESSION=A\n"
              "\n"
              "[Field data]\n"
              "OBS_FILE=SITE1.OBS\n"
              "ORB_FILE=SITE1.ORB\n"
              "POS_FILE=SITE1.POS\n"
              "TAG_FILE=/elsewhere/SITE1.TAG\n"
              "AUX_FILE=SITE1.AUX\n"
              "DICTNAME=/dictionaries/ROADS.DIC\n"
              "OBSLEVEL=3\n"
              "POSLEVEL=2\n"
              "INTERVAL=1.000000\n"
              "ANTENNAH=1.812500\n"
              "AUXPARAM=1,0,2\n"
              "AUXCOMMP=1,19200,7,2,2,1\n"
              "TIMEZONE=-3.000000\n"
              "\n");

    // Loading the rewritten file gives the same lines again, so the layout reads back as written.
    TGerantFichierProjet reloaded(path);
    ASSERT_TRUE(reloaded.Load());
    EXPECT_EQ(reloaded.projectLines(), project.projectLines());
    EXPECT_EQ(reloaded.sessionLines(), project.sessionLines());
}

// Load reports false for a missing file, yet Save writes the headers and the four numeric fields
// at zero, leaving out empty names and other keys.
TEST(ProjectFile, NewProjectHasOnlyTheFieldData) {
    const auto path = scratchDir() / "NEW.GPS";
    TGerantFichierProjet project(path);
    EXPECT_FALSE(project.Load());
    ASSERT_TRUE(project.Save());
    EXPECT_EQ(readText(path),
              "[GPS Project File]\n"
              "[Field data]\n"
              "OBSLEVEL=0\n"
              "POSLEVEL=0\n"
              "INTERVAL=0.000000\n"
              "ANTENNAH=0.000000\n"
              "\n");
}

TEST(ProjectFile, UnusableContentLoadsNothing) {
    const auto dir = scratchDir();
    const std::string longLine = "NOTE=" + std::string(400, 'x');
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> projectLines;
    };
    // Lines before any section header are ignored, even field keys. The binary text needs its
    // explicit length of ten because it holds a NUL. A last line with no line end is still read,
    // and section names match in any case.
    const Case cases[] = {
        {"no sections", "SOFTWARE=X\nPOS_FILE=A.POS\n", {}},
        {"binary", std::string("\0\x1a\xff[GPS\r\r\n", 10), {}},
        {"long line cut",
         "[GPS Project File]\n" + longLine + "\nNEXT=1\n",
         {longLine.substr(0, kMaxProjectLine), "NEXT=1"}},
        {"no final line end", "[gps project file]\nLAST=1", {"LAST=1"}},
    };
    for (const auto& c : cases) {
        const auto path = dir / "case.GPS";
        writeText(path, c.text);
        TGerantFichierProjet project(path);
        EXPECT_TRUE(project.Load()) << c.name;
        EXPECT_EQ(project.projectLines(), c.projectLines) << c.name;
        EXPECT_EQ(project.fields(), FieldData{}) << c.name;
    }
}

// A processing results header ends only the field data. Before any section it does not stop
// reading, and inside the project section it is kept as an ordinary line. Once the field data
// start, later headers do not end them, so OBSLEVEL=3 wins and A=1 is not a project line.
TEST(ProjectFile, ProcessingResultsEndOnlyTheFieldData) {
    const auto dir = scratchDir();
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> projectLines;
        int observationLevel;
    };
    const Case cases[] = {
        {"results before any section",
         "[Processing results]\n[GPS Project File]\nA=1\n[Field data]\nOBSLEVEL=2\n",
         {"A=1"},
         2},
        {"results inside the project section",
         "[GPS Project File]\n[Processing results]\nA=1\n[Field data]\nOBSLEVEL=2\n",
         {"[Processing results]", "A=1"},
         2},
        {"field data run to the end",
         "[Field data]\nOBSLEVEL=2\n[GPS Project File]\nA=1\nOBSLEVEL=3\n",
         {},
         3},
        {"results end the field data",
         "[Field data]\nOBSLEVEL=2\n[Processing results]\nOBSLEVEL=3\n",
         {},
         2},
    };
    for (const auto& c : cases) {
        const auto path = dir / "case.GPS";
        writeText(path, c.text);
        TGerantFichierProjet project(path);
        EXPECT_TRUE(project.Load()) << c.name;
        EXPECT_EQ(project.projectLines(), c.projectLines) << c.name;
        EXPECT_EQ(project.fields().observationLevel, c.observationLevel) << c.name;
    }
}

// Values that do not parse or fall out of range are refused and the field keeps its default. "
// +2.5m" is taken as 2.5, so leading blanks, a plus sign and trailing text pass.
TEST(ProjectFile, MalformedNumbersKeepTheirOldValues) {
    const auto path = scratchDir() / "numbers.GPS";
    writeText(path,
              "[Field data]\n"
              "INTERVAL=abc\n"
              "ANTENNAH= +2.5m\n"
              "OBSLEVEL=\n"
              "POSLEVEL=99999999999\n"
              "AUXPARAM=1,2\n"
              "AUXCOMMP=1,9600,300,0,1,0\n"
              "AUXCOMMP=3,-9600,8,0,1,0\n");
    TGerantFichierProjet project(path);
    ASSERT_TRUE(project.Load());
    FieldData expected;
    expected.antennaHeight = 2.5;
    EXPECT_EQ(project.fields(), expected);
}

TEST(ProjectFile, KeyLinesReplaceTheFirstMatchInTheirSection) {
    TGerantFichierProjet project(scratchDir() / "keys.GPS");
    // The older project header name adds to the project section, so SOFTWARE=A becomes its first
    // line.
    project.AddLine("SOFTWARE=A", "[Farel GPS File]");
    project.AddLine("X=1", kProjectSection);
    project.AddLine("SOFTWARE=B", kProjectSection);
    // The later check on sessionLines holds whether or not this refused line was stored, since
    // SetKeyLine would remove it.
    EXPECT_FALSE(project.AddLine("SESSION=1", kSessionSection));

    // SOFTWARE=A, the first match, is removed and C is appended after B; the lowercase section
    // name still finds the project section.
    project.SetKeyLine("SOFTWARE=", "C", "[gps project file]");
    EXPECT_EQ(project.projectLines(),
              (std::vector<std::string>{"X=1", "SOFTWARE=B", "SOFTWARE=C"}));

    project.SetKeyLine("RECEIVER=", "R", kProjectSection, "X=");
    EXPECT_EQ(project.projectLines(),
              (std::vector<std::string>{"SOFTWARE=B", "SOFTWARE=C", "RECEIVER=R"}));

    project.SetKeyLine("SESSION=", "2", kSessionSection);
    EXPECT_EQ(project.sessionLines(), (std::vector<std::string>{"SESSION=2"}));

    // Levels 3 and -1 throw and leave the stored level at 0; 2 is accepted in the first test.
    EXPECT_THROW(project.SetPositionLevel(3), std::out_of_range);
    EXPECT_THROW(project.SetPositionLevel(-1), std::out_of_range);
    EXPECT_EQ(project.fields().positionLevel, 0);
}

TEST(ProjectFile, SaveReportsAFileThatCannotBeWritten) {
    TGerantFichierProjet project(scratchDir() / "missing-folder" / "X.GPS");
    EXPECT_FALSE(project.Save());
}

// Only a file directly in the project's folder becomes a bare name. Drive and folder compare in
// any case and both slashes separate. Another drive, a subfolder or another folder keeps the full
// path.
TEST(ProjectRelativeName, ShortensOnlyFilesBesideTheProject) {
    struct Case {
        const char* file;
        const char* project;
        const char* expected;
    };
    const Case cases[] = {
        {"C:\\data\\SITE1.POS", "c:\\DATA\\SITE1.GPS", "SITE1.POS"},
        {"C:/data/SITE1.POS", "C:\\data\\SITE1.GPS", "SITE1.POS"},
        {"D:\\data\\SITE1.POS", "C:\\data\\SITE1.GPS", "D:\\data\\SITE1.POS"},
        {"C:\\data\\sub\\SITE1.POS", "C:\\data\\SITE1.GPS", "C:\\data\\sub\\SITE1.POS"},
        {"/data/SITE1.POS", "/data/SITE1.GPS", "SITE1.POS"},
        {"/other/SITE1.POS", "/data/SITE1.GPS", "/other/SITE1.POS"},
        {"SITE1.POS", "/data/SITE1.GPS", "SITE1.POS"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ProjectRelativeName(c.file, c.project), c.expected) << c.file;
    }
}

// A project with a section of its own after the field data.
class ProjectWithNotes : public TGerantFichierProjet {
  public:
    using TGerantFichierProjet::TGerantFichierProjet;
    std::string notes;
    // Returned by WriteOwnSections, so a test can make Save fail after the file was written.
    bool writeResult = true;

  protected:
    // Load calls this with the stream just past the processing results header line.
    bool ReadOwnSections(std::istream& in) override {
        std::getline(in, notes);
        return true;
    }
    // Save calls this after the field data and its blank line, and returns its result.
    bool WriteOwnSections(std::ostream& out) override {
        out << "[Notes]\n" << notes << '\n';
        return writeResult;
    }
};

TEST(ProjectFile, HooksReadAndWriteSectionsOfADerivedProject) {
    const auto path = scratchDir() / "notes.GPS";
    writeText(path, "[Field data]\nOBSLEVEL=1\n[Processing results]\nwindy day\n");
    ProjectWithNotes project(path);
    ASSERT_TRUE(project.Load());
    EXPECT_EQ(project.notes, "windy day");
    EXPECT_TRUE(project.Save());
    // The notes follow the field data's blank line, so the base sections are written first.
    EXPECT_TRUE(readText(path).ends_with("ANTENNAH=0.000000\n\n[Notes]\nwindy day\n"));
    project.writeResult = false;
    EXPECT_FALSE(project.Save());
}

}  // namespace
}  // namespace zev::suite
