/*
 * Tests TagCollector by turning scripted log steps (events, attributes, positions, end of log)
 * into the raw blocks the receiver logs, decoding them back and feeding them in the pass's order.
 * Most cases render the resulting feature tree as compact text and compare it, with the dropped
 * flag, against an expected string. Other tests write the tree through the tag store and read the
 * file back to check definitions, objects, vertex kinds, stamps and progress. The last tests check
 * which features are reported as dropped, the empty case and a store failure.
 */
#include <gtest/gtest.h>

#include <bit>
#include <memory>
#include <set>
#include <variant>

#include <fmt/format.h>

#include "format/le.h"
#include "format/log_format.h"
#include "suite/tags/tag_file.h"
#include "test_support.h"
#include "zevconv/postag/tag_collector.h"
#include "zevconv/progress/recording_progress.h"

namespace zev::conv {
namespace {

namespace layout = zev::log;
using zev::suite::TagFile;
using zev::suite::TagObject;

// One GPS week for every stamp and epoch, so each case varies only the seconds of the week.
constexpr std::uint16_t kWeek = 2300;

// What the position/tag pass hands the collector, in log order.
struct Event {
    std::uint8_t code;
    std::uint16_t number;
    std::string name = "";
    // Written only into the long event block; the store test shows 1500 here becoming 1.5 in the
    // site information.
    std::uint16_t antennaHeightMm = 0;
};
struct Attribute {
    std::uint16_t code;
    std::string name;
    std::string value;
};
// A position record at `seconds` of kWeek from `satellites` satellites; `fix` false gives the
// empty point of a record without a valid fix.
struct Position {
    double seconds;
    // Turned by tagPoint into a mask with this many low bits set, so it must stay below 64.
    int satellites = 5;
    // False leaves the point's stamps unset while every other field is still filled.
    bool fix = true;
};
struct EndOfLog {};
using Step = std::variant<Event, Attribute, Position, EndOfLog>;

// The event block as the receiver logs it (long form with height and name, short form for
// ends), decoded as the pass hands it on.
zev::rawlog::Event eventBlock(const Event& e) {
    // The block size depends on the code, which picks the long or the short form; the payload is
    // that size minus the frame overhead.
    const std::size_t size = layout::event::blockSize(e.code);
    std::vector<std::uint8_t> payload(size - layout::kFrameOverhead, 0);
    // Layout offsets count from the start of the block, so subtracting kOffsetPayload places a
    // field inside the payload vector.
    const auto at = [](std::size_t offset) { return offset - layout::kOffsetPayload; };
    le::putU8(payload, at(layout::event::kCode), e.code);
    le::putU16(payload, at(layout::event::kFeatureNumber), e.number);
    // Short blocks carry no height or name, so a name given to an end event is never logged.
    if (size == layout::event::kLongBlockSize) {
        le::putU16(payload, at(layout::event::kAntennaHeight), e.antennaHeightMm);
        // The name is padded with spaces to its fixed width; cases such as " BASE " and "  " rely
        // on the collector trimming it.
        le::putText(payload, at(layout::event::kName), layout::event::kNameWidth, e.name, ' ');
    }
    // Each block is framed with a zero check word and must pass the converter's checks, so a
    // layout error fails here rather than inside the collector.
    const auto block = layout::frameBlock(14, payload, layout::CheckWord::Zero);
    EXPECT_TRUE(zev::rawlog::passesConverterChecks(block));
    return *zev::rawlog::decodeEvent(block);
}

zev::rawlog::Attribute attributeBlock(const Attribute& a) {
    // Attribute blocks have one fixed payload size, with code, name and value at set offsets.
    std::vector<std::uint8_t> payload(layout::attribute::kPayloadSize, 0);
    const auto at = [](std::size_t offset) { return offset - layout::kOffsetPayload; };
    le::putU16(payload, at(layout::attribute::kCode), a.code);
    le::putText(payload, at(layout::attribute::kName), layout::attribute::kNameWidth, a.name, ' ');
    // Value padded with spaces like the name; " 3 " in a case comes out as "3".
    le::putText(payload, at(layout::attribute::kValue), layout::attribute::kValueWidth, a.value,
                ' ');
    const auto block = layout::frameBlock(16, payload, layout::CheckWord::Zero);
    EXPECT_TRUE(zev::rawlog::passesConverterChecks(block));
    return *zev::rawlog::decodeAttribute(block);
}

suite::TagPoint tagPoint(const Position& p) {
    suite::TagPoint point;
    if (p.fix) {
        // Stamps are milliseconds of the week, truncated: 10.05 s gives 10050 and 9.5 s gives
        // 9500.
        point.setAllStamps({kWeek, static_cast<std::uint32_t>(p.seconds * 1000)});
    }
    point.latitude = 0.8;
    point.longitude = -0.15;
    // Height grows with the time so points from different records differ.
    point.height = 500 + p.seconds;
    // Five satellites give 0b11111, that is 31; the store test counts these bits with popcount.
    point.satellites = (std::uint64_t{1} << p.satellites) - 1;
    // The solution kind is a fix even when `fix` is false, so the only difference is the missing
    // stamps.
    point.solutionKind = suite::TagPoint::kSolutionFix;
    return point;
}

// Dispatches each step to the collector method that the pass would call for it.
void feed(TagCollector& collector, const std::vector<Step>& steps) {
    for (const Step& step : steps) {
        if (const auto* e = std::get_if<Event>(&step)) {
            collector.AddFeatureEvent(eventBlock(*e));
        } else if (const auto* a = std::get_if<Attribute>(&step)) {
            collector.AddFeatureAttribute(attributeBlock(*a));
        } else if (const auto* p = std::get_if<Position>(&step)) {
            // The pass's order for every position record.
            collector.AddVertex(tagPoint(*p));
            // Every position, with or without a fix, offers the start time; the "without a fix"
            // case shows it still yields "from 10".
            collector.SetStartTime(kWeek, p->seconds);
        } else {
            collector.EndOfLog();
        }
    }
}

// Converts milliseconds back to seconds with %g, so 10050 prints "10.05" and 12000 prints "12".
std::string seconds(const suite::GpsTimeMs& stamp) {
    return fmt::format("{:g}", stamp.timeOfWeek / 1000.0);
}

// "code/number name @vertex times +attribute=value [children]", features joined by "; ".
std::string render(const std::list<Feature>& features, const char* separator = "; ") {
    std::vector<std::string> parts;
    for (const Feature& f : features) {
        std::string text = fmt::format("{}/{}", f.code, f.number);
        if (!f.name.empty()) {
            text += " " + f.name;
        }
        std::vector<std::string> times;
        for (const suite::TagPoint& v : f.vertices) {
            // Only the first of a vertex's stamps is shown.
            times.push_back(seconds(v.stamps[0]));
        }
        if (!times.empty()) {
            text += fmt::format(" @{}", fmt::join(times, ","));
        }
        if (!f.startTime.isZero()) {
            // Printed as stored, without the division by 1000 used for vertex stamps, and omitted
            // while it is zero.
            text += fmt::format(" from {:g}", f.startTime.timeOfWeek);
        }
        for (const FeatureAttribute& a : f.attributes) {
            text += fmt::format(" +{}:{}={}", a.code, a.name, a.value);
        }
        if (!f.children.empty()) {
            // Children are rendered recursively with ", " so nesting shows as nested brackets.
            text += " [" + render(f.children, ", ") + "]";
        }
        parts.push_back(text);
    }
    return fmt::format("{}", fmt::join(parts, separator));
}

// One table row: a label for failure messages, the steps to feed, the expected rendered tree and
// the expected dropped flag.
struct Case {
    const char* what;
    std::vector<Step> steps;
    std::string tree;
    bool dropped;
};

// Each case gets a fresh collector on the same scratch path; with null epochs SetEpochList is
// never called and times stay as logged.
void expectTrees(const std::vector<EpochTime>* epochs, const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        TagCollector collector(zev::test::scratchDir() / "LOG.TAG");
        if (epochs) {
            collector.SetEpochList(*epochs);
        }
        feed(collector, c.steps);
        // Streaming the label names the failing case among the many in one test.
        EXPECT_EQ(render(collector.Features()), c.tree) << c.what;
        EXPECT_EQ(collector.HasDropped(), c.dropped) << c.what;
    }
}

TEST(TagCollector, BuildsTheFeatureTreeFromTheLog) {
    expectTrees(
        nullptr,
        {
            {"a line ended inside its segment keeps the segment as its end",
             {Event{9, 1, "ROAD"}, Position{10}, Event{33, 2}, Position{11}, Event{10, 1},
              Position{12}},
             "9/1 ROAD @10 [10/1 ROAD @11,12]",
             true},
            {"segments, and a point inside a segment, leave the line open",
             {Event{9, 1, "ROAD"}, Position{10}, Event{33, 2}, Position{11}, Event{5, 3, "POLE"},
              Position{12}, Event{6, 3}, Event{34, 2}, Position{13}, Event{10, 1}, Position{14}},
             "9/1 ROAD @10 [33/2 @11 [34/2 @13], 10/1 @14]; 5/3 POLE @12 [6/3]",
             false},
            {"a point start inside a line without a segment deletes the line",
             {Event{9, 1, "ROAD"}, Position{10}, Event{5, 2, "POLE"}, Position{11}, Event{6, 2}},
             "5/2 POLE @11 [6/2]",
             true},
            {"a point never ended is closed at the end of the log with its last vertex",
             {Event{5, 1, "TREE"}, Position{10}, Position{11}, EndOfLog{}},
             "5/1 TREE @10,11 [6/1 TREE @11]",
             false},
            {"a line never ended is closed at the end of the log",
             {Event{17, 1, "FIELD"}, Position{10}, Position{11}, EndOfLog{}},
             "17/1 FIELD @10,11 [18/1 FIELD @11]",
             false},
            {"an open segment at the end of the log becomes the line's end",
             {Event{9, 1, "ROAD"}, Position{10}, Event{33, 2}, Position{11}, EndOfLog{}},
             "9/1 ROAD @10 [10/1 ROAD @11,10]",
             true},
            {"a name taken by a point is refused for a line, whatever its case",
             {Event{5, 1, "TREE"}, Position{10}, Event{6, 1}, Event{9, 2, "tree"}, Position{11}},
             "5/1 TREE @10 [6/1 @11]",
             true},
            {"cancel removes every feature of its number and is not stored",
             {Event{5, 3, "A"}, Position{10}, Event{6, 3}, Event{64, 4, "V"}, Position{11},
              Event{5, 3, "B"}, Position{12}, Event{7, 3}, Position{13}},
             "64/4 V @11",
             false},
            {"cancel of a line's number closes the segment inside it",
             {Event{9, 3, "ROAD"}, Event{33, 4}, Event{131, 3}, Event{34, 4}, Event{5, 5, "P"},
              Position{10}},
             "5/5 P @10",
             true},
            {"an end that matches nothing and an unknown code are dropped",
             {Event{5, 1, "P"}, Event{6, 1}, Event{6, 1}, Event{4, 1, "X"}, Position{10}},
             "5/1 P [6/1 @10]",
             true},
            {"an event inside an open point deletes the point",
             {Event{5, 1, "P"}, Position{10}, Event{64, 2, "V"}, Position{11}},
             "64/2 V @11",
             true},
            {"a start without a name is dropped",
             {Event{5, 1, ""}, Position{10}, Event{129, 2, "  "}, Position{11}},
             "",
             true},
            {"attributes and positions go to the current node only",
             {Attribute{1, "COLOUR", "RED"}, Position{9}, Event{129, 1, " BASE ", 1500},
              Attribute{2, "HEIGHT", " 3 "}, Position{10}, Event{130, 1}, Attribute{3, "Q", "OK"},
              Position{11}},
             "129/1 BASE @10 +2:HEIGHT=3 [130/1 @11 +3:Q=OK]",
             false},
            {"a position without a fix is no vertex but gives the start time",
             {Event{5, 1, "P"}, Position{10, 5, false}, Position{11}, Position{12}},
             "5/1 P @11,12 from 10",
             false},
        });
}

TEST(TagCollector, MovesTimesOntoTheObservationEpochs) {
    // Traced through the first case: 9.5 comes before the first epoch and is dropped, 10.05 lands
    // on 10, 10.95 lands on 11 as it is within 0.1 s of it, and 12.5 lands on 12; at the end of
    // the log the closing vertex takes 13.
    const std::vector<EpochTime> epochs = {{kWeek, 10}, {kWeek, 11}, {kWeek, 12}, {kWeek, 13}};
    expectTrees(
        &epochs,
        {
            {"before the first epoch a vertex is dropped; within 0.1 s it is on the next epoch",
             {Event{5, 1, "P"}, Position{9.5}, Position{10.05}, Position{10.95}, Position{12.5}},
             "5/1 P @10,11,12",
             false},
            {"a time behind the cursor starts again from the first epoch",
             {Event{64, 1, "V"}, Position{12.2}, Position{10.5}, Position{11.95}},
             "64/1 V @12,10,12",
             false},
            {"a start time before the first epoch is not set",
             {Event{5, 1, "P"}, Position{9, 5, false}, Position{10.5, 5, false}},
             "5/1 P from 10",
             false},
            {"the end of the log stamps the closing vertex with the last epoch",
             {Event{5, 1, "P"}, Position{10}, EndOfLog{}},
             "5/1 P @10 [6/1 P @13]",
             false},
        });
}

// Returns the nth object whose definition bears the name; nth counts down only on a match because
// of the short-circuit, and the throw makes a missing object fail the test.
const TagObject& objectNamed(const TagFile& file, std::string_view name, std::size_t nth = 0) {
    for (const TagObject& object : file.objects) {
        const auto* definition = file.definition(object.definition);
        if (definition && definition->name == name && nth-- == 0) {
            return object;
        }
    }
    throw std::runtime_error(fmt::format("no object of {}", name));
}

// Vertex kinds in stored order, to compare the shape of lines and areas.
std::vector<int> vertexKinds(const TagObject& object) {
    std::vector<int> kinds;
    for (const auto& vertex : object.vertices) {
        kinds.push_back(vertex.kind);
    }
    return kinds;
}

// The four stamps of the first vertex as "a-b c-d"; the site, started at 10 and ended at 12, gives
// "10-12 10-12".
std::string startToEnd(const TagObject& object) {
    const suite::TagPoint& p = object.vertices.front().point;
    return fmt::format("{}-{} {}-{}", seconds(p.stamps[0]), seconds(p.stamps[1]),
                       seconds(p.stamps[2]), seconds(p.stamps[3]));
}

TEST(TagCollector, WritesTheTreeThroughTheTagStore) {
    const auto path = zev::test::scratchDir() / "LOG.TAG";
    TagCollector collector(path);
    feed(collector, {
                        Event{129, 1, "BASE", 1500},
                        Attribute{7, "OPERATOR", "ANA"},
                        Position{10},
                        Position{11},
                        Event{130, 1},
                        Position{12},
                        // Ended with no position after: the end takes the last one.
                        Event{5, 2, "TREE"},
                        Position{13},
                        Position{14},
                        Event{6, 2},
                        Event{9, 3, "ROAD"},
                        Position{15},
                        Event{33, 5},
                        Position{16},
                        Event{34, 5},
                        Position{17},
                        Event{10, 3},
                        Position{18},
                        // Two fixes at one time: the one from more satellites stays.
                        Event{64, 4, "V"},
                        Position{19, 4},
                        Position{19, 6},
                        // Named as before in another case: the same definition.
                        Event{5, 6, "Tree"},
                        Position{20},
                        Event{6, 6},
                        Position{21},
                        // Ended after the last position, behind a segment: no end vertex.
                        Event{17, 9, "FIELD"},
                        Position{22},
                        Event{33, 10},
                        Position{23},
                        Event{34, 10},
                        Position{24},
                        Event{18, 9},
                        // Never a position: cannot be written.
                        Event{5, 8, "TREE"},
                        Event{6, 8},
                        // Never ended: closed at the end of the log with its last vertex.
                        Event{5, 11, "TREE"},
                        Position{25},
                        Position{26},
                        EndOfLog{},
                    });
    // Feeding alone drops nothing here; the unwritable TREE 8, which never had a position, is only
    // given up while writing.
    ASSERT_FALSE(collector.HasDropped());
    RecordingProgress progress;
    ASSERT_EQ(collector.WriteTagFile(progress, 40, 90), kOk);
    EXPECT_TRUE(collector.HasDropped());
    // Over the range 40 to 90 the store reports 47 to 82 in steps of 7 and finishes on 90 exactly.
    EXPECT_EQ(progress.percents, (std::vector<int>{47, 54, 61, 68, 75, 82, 90}));

    const TagFile file = zev::suite::ReadTagFile(path);
    std::vector<std::string> definitions;
    for (const auto& d : file.definitions) {
        definitions.push_back(fmt::format("{} {}/{}", d.name, d.kind, d.category));
    }
    // "Tree" shares the TREE definition, so six definitions cover the eight written objects.
    EXPECT_EQ(definitions, (std::vector<std::string>{"Attributes 1/4", "ZEV Site 4/0", "TREE 2/0",
                                                     "ROAD 7/0", "V 1/0", "FIELD 9/0"}));

    const TagObject& site = objectNamed(file, "ZEV Site");
    EXPECT_EQ(startToEnd(site), "10-12 10-12");
    ASSERT_EQ(site.attributes.size(), 2u);
    // The site's number 1 becomes the text "1" and its 1500 mm antenna height becomes 1.5.
    EXPECT_EQ(site.attributes[0].value,
              zev::suite::AttributeValue(zev::suite::SiteInformation{"BASE", "1", 1.5}));
    // The second site attribute links to a separate object holding the logged attribute's code,
    // name and value.
    const auto link = std::get<zev::suite::ObjectLink>(site.attributes[1].value);
    EXPECT_EQ(file.object(link.object)->attributes,
              (std::vector<zev::suite::ObjectAttribute>{
                  {33010, 7.0}, {33011, std::string("OPERATOR")}, {33012, std::string("ANA")}}));

    const TagObject& tree = objectNamed(file, "TREE");
    EXPECT_EQ(startToEnd(tree), "13-14 13-14");
    EXPECT_EQ(tree.attributes,
              (std::vector<zev::suite::ObjectAttribute>{{33000, 2.0}, {33001, 0.0}}));
    // The second and third TREE objects are the one named "Tree" and the one closed at the end of
    // the log with its last vertex, 26.
    EXPECT_EQ(startToEnd(objectNamed(file, "TREE", 1)), "20-21 20-21");
    EXPECT_EQ(startToEnd(objectNamed(file, "TREE", 2)), "25-26 25-26");

    const TagObject& road = objectNamed(file, "ROAD");
    // ROAD's list ends in a 2 at 18, where it was ended; FIELD, ended after its last position, has
    // no such closing entry.
    EXPECT_EQ(vertexKinds(road), (std::vector<int>{1, 3, 1, 2}));
    std::vector<std::string> roadTimes;
    for (const auto& vertex : road.vertices) {
        roadTimes.push_back(seconds(vertex.point.stamps[0]));
    }
    EXPECT_EQ(roadTimes, (std::vector<std::string>{"15", "16", "17", "18"}));

    EXPECT_EQ(vertexKinds(objectNamed(file, "FIELD")), (std::vector<int>{1, 3, 1}));

    const TagObject& vertex = objectNamed(file, "V");
    ASSERT_EQ(vertex.vertices.size(), 1u);
    // Six set bits show that of the two fixes at 19 the one from six satellites stayed.
    EXPECT_EQ(std::popcount(vertex.vertices[0].point.satellites), 6);
    EXPECT_EQ(startToEnd(vertex), "19-19 19-19");

    // Every vertex record has an identifier of its own.
    std::set<std::array<std::uint8_t, 16>> identifiers;
    std::size_t records = 0;
    for (const TagObject& object : file.objects) {
        for (const auto& v : object.vertices) {
            identifiers.insert(v.point.identifier);
            ++records;
        }
    }
    // The identifier set is as large as the vertex count only if no two vertex records share an
    // identifier.
    EXPECT_EQ(identifiers.size(), records);
}

// Each feature given up is named, whether its events did not fit or it failed the checks; an
// end that fits nothing drops no feature.
TEST(TagCollector, NamesTheFeaturesItDrops) {
    // A separate file so the drop checks do not touch LOG.TAG.
    TagCollector collector(zev::test::scratchDir() / "DROPS.TAG");
    feed(collector, {
                        Event{5, 20, "P0"},
                        Position{1},
                        Event{5, 21, "P10"},  // started while P0 was open
                        Position{2},
                        Event{9, 22, "LOPEN"},
                        Position{3},
                        Event{17, 24, "AOPEN"},
                        Position{4},
                        Event{6, 30},           // ends nothing open
                        Event{5, 25, "AOPEN"},  // the dictionary has AOPEN as an area
                        Event{5, 26, "VAZIO"},  // never a position
                        EndOfLog{},
                    });
    // The checks run after the end of the log, and they report AOPEN as a point because its name
    // is already taken by an area.
    collector.CheckFeatures();
    std::vector<std::string> dropped;
    for (const DroppedFeature& feature : collector.DroppedFeatures()) {
        dropped.push_back(fmt::format("{}/{} {}", feature.code, feature.number, feature.name));
    }
    // Names follow log order; 6/30, which ended nothing open, appears nowhere.
    EXPECT_EQ(dropped, (std::vector<std::string>{"5/20 P0", "5/21 P10", "9/22 LOPEN", "17/24 AOPEN",
                                                 "5/25 AOPEN", "5/26 VAZIO"}));
    // Every feature fed here is given up, so none remains.
    EXPECT_TRUE(collector.Features().empty());
}

TEST(TagCollector, WritesNothingWithoutFeaturesAndReportsStoreFailures) {
    const auto folder = zev::test::scratchDir();
    RecordingProgress progress;

    TagCollector empty(folder / "EMPTY.TAG");
    // The only event is an end with nothing open, so no feature is built despite the position.
    feed(empty, {Event{6, 1}, Position{10}, EndOfLog{}});
    EXPECT_EQ(empty.WriteTagFile(progress, 0, 100), TagCollector::kNothingToWrite);
    // With nothing to write no file is created.
    EXPECT_FALSE(std::filesystem::exists(folder / "EMPTY.TAG"));

    TagCollector unwritable(folder / "missing-folder" / "LOG.TAG");
    // The parent folder does not exist, so the store's access-denied code comes back unchanged.
    feed(unwritable, {Event{64, 1, "V"}, Position{10}});
    EXPECT_EQ(unwritable.WriteTagFile(progress, 0, 100), kStgEAccessDenied);

    // A second conversion replaces the first one's file.
    for (int run = 0; run < 2; ++run) {
        TagCollector again(folder / "AGAIN.TAG");
        feed(again, {Event{64, 1, "V"}, Position{10}});
        ASSERT_EQ(again.WriteTagFile(progress, 0, 100), kOk);
    }
    const TagFile file = zev::suite::ReadTagFile(folder / "AGAIN.TAG");
    // Counts equal to a single run show the second write replaced the file rather than adding to
    // it.
    EXPECT_EQ(file.definitions.size(), 3u);
    EXPECT_EQ(file.objects.size(), 1u);
}

}  // namespace
}  // namespace zev::conv
