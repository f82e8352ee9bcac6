// The feature tag collector: the state machine that turns the log's feature events (block 14),
// attribute records (block 16) and the positions between them into a tree of features
// (feature_tree.h), dropping what does not fit the tree. At the end the tree is checked
// (feature_checks.h) and written into the ".TAG" file (tag_file_writer.h).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "rawlog/blocks.h"
#include "suite/files/tag_point.h"
#include "suite/tags/tag_store.h"
#include "zevconv/errors/errors.h"
#include "zevconv/postag/feature_tree.h"
#include "zevconv/postag/tag_file_writer.h"
#include "zevconv/progress/wait.h"

namespace zev::conv {

// A feature the collector gave up: events that did not fit it, or checks it failed.
struct DroppedFeature {
    std::uint8_t code = 0;  // its start event's
    std::uint16_t number = 0;
    std::string name;
};

class TagCollector {
  public:
    using StoreFactory = TagFileWriter::StoreFactory;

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

    // Drops the features that cannot be written (feature_checks.h) and completes the others;
    // WriteTagFile does it before writing.
    void CheckFeatures();

    // Whether some event, feature or vertex had to be dropped.
    bool HasDropped() const { return m_dropped; }

    // The features dropped so far, in the order they were given up; events that fit no feature
    // (HasDropped tells of those) are not among them.
    const std::vector<DroppedFeature>& DroppedFeatures() const { return m_droppedFeatures; }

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
    void place(Feature event);
    // Removes `node` from `siblings`; open or current nodes inside it are so no more.
    void removeNode(std::list<Feature>& siblings, const Feature* node);
    void removeFeaturesIf(const std::function<bool(Feature&)>& condition);
    // Removes `node`, a feature that cannot be kept, and notes it.
    void dropNode(std::list<Feature>& siblings, const Feature* node);
    void noteDropped(const Feature& feature);
    // The epoch rule: the epoch at or just before `time`, or `time` itself without a list.
    std::optional<EpochTime> resolve(EpochTime time);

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
    std::vector<DroppedFeature> m_droppedFeatures;
};

}  // namespace zev::conv
