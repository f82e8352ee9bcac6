// The feature tag collector: turns the log's feature events (block 14), attribute records
// (block 16) and the positions between them into a tree of features, drops what does not fit
// the tree, and at the end writes the tree through the tag store into the ".TAG" file.
//
// Event codes: 5/6 point start/end, 9/10 line, 17/18 area, 33/34 nested segment inside an open
// line or area, 64 single vertex, 129/130 site (static occupation). A code whose two low bits
// are both set cancels every feature of the event's number; any other code is invalid.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gnss/epoch_time.h"
#include "rawlog/blocks.h"
#include "suite/files/gps_time.h"
#include "suite/files/tag_point.h"
#include "suite/tags/tag_store.h"
#include "zevconv/errors/errors.h"
#include "zevconv/progress/wait.h"

namespace zev::conv {

using gnss::EpochTime;

struct FeatureAttribute {
    std::uint16_t code = 0;
    std::string name;   // trimmed, at most 16 characters
    std::string value;  // trimmed, at most 16 characters

    friend bool operator==(const FeatureAttribute&, const FeatureAttribute&) = default;
};

// One node of the tree: a feature started by an event, or (as a child) its end, a nested
// segment or a segment's end.
struct Feature {
    std::uint8_t code = 0;
    std::uint16_t number = 0;
    float antennaHeight = 0;  // [m]
    std::string name;         // trimmed, at most 16 characters
    std::list<Feature> children;
    std::vector<suite::TagPoint> vertices;
    std::vector<FeatureAttribute> attributes;
    EpochTime startTime;  // zero until set

    friend bool operator==(const Feature&, const Feature&) = default;
};

struct DictionaryEntry {
    std::string name;              // empty for the site entry
    std::uint8_t code = 0;         // 5, 9, 17, 64 or 129
    std::uint32_t definition = 0;  // identifier of its object definition in the tag store

    friend bool operator==(const DictionaryEntry&, const DictionaryEntry&) = default;
};

class TagCollector {
  public:
    using StoreFactory = std::function<std::unique_ptr<zev::suite::TagStore>()>;

    // WriteTagFile's result when the log held no accepted feature: no file is made.
    static constexpr Result kNothingToWrite = 1;

    explicit TagCollector(std::filesystem::path tagPath,
                          StoreFactory createStore = zev::suite::CreateTagStore);

    // The observation epochs, for a log without positions: vertex and start times are then
    // moved onto the epoch at or just before them (0.1 s tolerance), and times before the
    // first epoch are dropped.
    void SetEpochList(std::vector<EpochTime> epochs);

    // In log order:
    void AddFeatureEvent(const rawlog::Event& event);
    void AddFeatureAttribute(const rawlog::Attribute& attribute);
    // Positions while a node is current become its vertices; an empty point is ignored.
    void AddVertex(const suite::TagPoint& point);
    // After each position: the current node's start time, when it has none and no vertex yet.
    void SetStartTime(std::uint16_t week, double timeOfWeek);
    // In a log without positions, for each measurement epoch: the epoch as a vertex whose
    // position is not yet known, then as the start time (AddVertex, SetStartTime).
    void AddEpoch(EpochTime time);
    // Closes a point, site, line or area still open, with its last vertex.
    void EndOfLog();

    // Checks the features (dropping those that cannot be written) and writes the ".TAG" file,
    // moving `progress` from `startPercent` to `endPercent` over the features. 0 when written,
    // kNothingToWrite, or the tag store's negative result.
    Result WriteTagFile(VWaitAbstract& progress, int startPercent, int endPercent);

    // Whether some event, feature or vertex had to be dropped.
    bool HasDropped() const { return m_dropped; }

    // The tree as collected so far.
    const std::list<Feature>& Features() const { return m_features; }

  private:
    void addEvent(Feature event);
    // Whether `event` fits the open features; an event that an open feature does not expect
    // deletes that feature first.
    bool validate(const Feature& event);
    void cancel(std::uint16_t number);
    // The dictionary rule: false when the name is taken by another kind of feature.
    bool registerName(const Feature& event);
    // Every dictionary holds one entry for sites, with an empty name.
    void ensureSiteEntry();
    void place(Feature event);
    // Removes `node` from `siblings`; open or current nodes inside it are so no more.
    void removeNode(std::list<Feature>& siblings, const Feature* node);
    void removeFeaturesIf(const std::function<bool(Feature&)>& condition);
    // The epoch rule: the epoch at or just before `time`, or `time` itself without a list.
    std::optional<EpochTime> resolve(EpochTime time);

    std::uint32_t definitionFor(const Feature& feature) const;
    Result writeDictionary(std::unique_ptr<zev::suite::TagStore>& store);
    void checkFeatures();
    Result writeFeatures(zev::suite::TagStore& store, VWaitAbstract& progress, int startPercent,
                         int endPercent);
    // The feature's object with its attributes and linked attribute records, not yet added.
    std::uint32_t createObject(zev::suite::TagDataPart& data, const Feature& feature) const;
    void writePoint(zev::suite::TagDataPart& data, const Feature& feature) const;
    void writeLine(zev::suite::TagDataPart& data, const Feature& feature) const;

    std::filesystem::path m_tagPath;
    StoreFactory m_createStore;
    std::list<Feature> m_features;
    std::vector<DictionaryEntry> m_dictionary;
    // Nodes of m_features (list nodes keep their place while others come and go).
    Feature* m_openPoint = nullptr;    // point or site
    Feature* m_openLine = nullptr;     // line or area
    Feature* m_openSegment = nullptr;  // a child of m_openLine
    Feature* m_current = nullptr;      // receives attributes and vertices
    std::optional<std::vector<EpochTime>> m_epochs;
    std::size_t m_epochCursor = 0;
    bool m_dropped = false;
    std::uint32_t m_attributesDefinition = 0;
};

}  // namespace zev::conv
