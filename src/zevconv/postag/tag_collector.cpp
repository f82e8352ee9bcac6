/*
 * Builds the feature tree from feature events, attributes and vertices in log order. Each event
 * passes three steps. validate checks it against the open point, line and segment and drops an
 * open feature that the event does not fit. registerName then applies the dictionary rule, and
 * place hangs the event at top level or under its open feature and makes it current. The open and
 * current features are raw pointers into std::list nodes, so removeNode clears any of them that
 * lie inside a removed subtree. With an epoch list, resolve moves times onto epochs by walking
 * forward from a cursor.
 */
#include "zevconv/postag/tag_collector.h"

#include <algorithm>
#include <initializer_list>

#include "format/log_format.h"
#include "zevconv/postag/feature_checks.h"
#include "zevconv/postag/tag_file_writer.h"

namespace zev::conv {
namespace {

namespace event = zev::log::event;

// Epoch 100.0 s, time 99.95 s: the limit is 100.05, so the time lands on that epoch.
constexpr double kEpochTolerance = 0.1;  // [s] a time this much before an epoch is on it

bool isOneOf(std::uint8_t code, std::initializer_list<std::uint8_t> codes) {
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

bool isKnownCode(std::uint8_t code) {
    return isOneOf(code, {event::PointStart, event::PointEnd, event::LineStart, event::LineEnd,
                          event::AreaStart, event::AreaEnd, event::SegmentStart, event::SegmentEnd,
                          event::Vertex, event::SiteStart, event::SiteEnd});
}

bool isCancel(std::uint8_t code) {
    // Only asked for codes outside the known list (see validate), so a known code whose low two
    // bits are set is never a cancel.
    return (code & 0x03) == 0x03;
}

// Codes that start a top-level feature, and so name a dictionary entry.
bool startsFeature(std::uint8_t code) {
    return isOneOf(code, {event::PointStart, event::SiteStart, event::LineStart, event::AreaStart,
                          event::Vertex});
}

// Every start code's end is the next code.
bool ends(const Feature& open, const Feature& event) {
    // The number must match too, so an end for another feature number does not close this one.
    return event.code == open.code + 1 && event.number == open.number;
}

Feature featureFrom(std::uint8_t code, std::uint16_t number, std::uint16_t antennaHeightMm,
                    std::string name) {
    Feature feature;
    feature.code = code;
    feature.number = number;
    // 1850 mm gives 1.85.
    feature.antennaHeight = static_cast<float>(antennaHeightMm / 1000.0);
    feature.name = std::move(name);
    return feature;
}

// Depth-first: true when target is node itself or any node beneath it.
bool contains(const Feature& node, const Feature* target) {
    return &node == target ||
           std::any_of(node.children.begin(), node.children.end(),
                       [target](const Feature& child) { return contains(child, target); });
}

EpochTime timeOf(const suite::TagPoint& point) {
    // The first stamp is in milliseconds (12340 gives 12.34 s) and stands for all of them, since
    // vertices get every stamp set alike.
    return {point.stamps[0].week, point.stamps[0].timeOfWeek / 1000.0};
}

}  // namespace

TagCollector::TagCollector(std::filesystem::path tagPath, StoreFactory createStore)
    : m_tagPath(std::move(tagPath)), m_createStore(std::move(createStore)) {}

void TagCollector::SetEpochList(std::vector<EpochTime> epochs) {
    m_epochs = std::move(epochs);
    // The cursor indexes the list, so it restarts with each new list.
    m_epochCursor = 0;
}

void TagCollector::AddFeatureEvent(const rawlog::Event& event) {
    // A missing antenna height becomes 0.
    addEvent(featureFrom(event.code, event.featureNumber, event.antennaHeightMm.value_or(0),
                         event.name));
}

void TagCollector::AddFeatureAttribute(const rawlog::Attribute& attribute) {
    // Attributes before any current node are discarded without counting as dropped.
    if (!m_current) {
        return;
    }
    m_current->attributes.push_back({attribute.code, attribute.name, attribute.value});
}

void TagCollector::AddVertex(const suite::TagPoint& point) {
    if (!m_current || point.empty()) {
        return;
    }
    const auto time = resolve(timeOf(point));
    // No epoch at or before the time (or a zero epoch): the vertex is skipped silently.
    if (!time) {
        return;
    }
    suite::TagPoint vertex = point;
    // Every stamp takes the resolved epoch time.
    vertex.setAllStamps(stampOf(*time));
    m_current->vertices.push_back(vertex);
}

void TagCollector::SetStartTime(std::uint16_t week, double timeOfWeek) {
    // Only the first time counts: once a vertex or start time exists, later positions leave it
    // alone.
    if (!m_current || !m_current->vertices.empty() || !m_current->startTime.isZero()) {
        return;
    }
    if (const auto time = resolve({week, timeOfWeek})) {
        m_current->startTime = *time;
    }
}

void TagCollector::AddEpoch(EpochTime time) {
    suite::TagPoint point;
    point.setAllStamps(stampOf(time));
    point.solutionKind = suite::TagPoint::kSolutionNotYetKnown;
    AddVertex(point);
    SetStartTime(time.week, time.timeOfWeek);
}

void TagCollector::EndOfLog() {
    // A point still open is closed in preference to a line; only one of them is ended.
    const Feature* open = m_openPoint ? m_openPoint : m_openLine;
    if (!open) {
        return;
    }
    Feature end = endOf(*open);
    std::optional<suite::TagPoint> lastVertex;
    if (!open->vertices.empty()) {
        lastVertex = open->vertices.back();
        // With an epoch list, the last vertex is restamped to the log's final epoch.
        if (m_epochs && !m_epochs->empty()) {
            lastVertex->setAllStamps(stampOf(m_epochs->back()));
        }
    }
    // When the end is accepted it becomes the current node, so the copied vertex lands on it.
    addEvent(std::move(end));
    if (lastVertex) {
        AddVertex(*lastVertex);
    }
}

void TagCollector::addEvent(Feature event) {
    if (!validate(event)) {
        return;
    }
    // A start without a name, or with a name held by another kind, is rejected; only start events
    // are listed among the dropped features.
    if ((startsFeature(event.code) && event.name.empty()) || !registerName(event)) {
        if (startsFeature(event.code)) {
            noteDropped(event);
        }
        m_dropped = true;
        return;
    }
    place(std::move(event));
}

bool TagCollector::validate(const Feature& event) {
    if (!isKnownCode(event.code)) {
        if (isCancel(event.code)) {
            cancel(event.number);
        } else {
            m_dropped = true;
        }
        return false;
    }
    // An open point expects only its own end; any other event removes it, and the event is then
    // checked against the rest.
    if (m_openPoint) {
        if (ends(*m_openPoint, event)) {
            return true;
        }
        dropNode(m_features, m_openPoint);
    }
    if (m_openSegment) {
        // Inside a segment, points, sites and vertices may start.
        if (ends(*m_openSegment, event) ||
            isOneOf(event.code, {event::PointStart, event::SiteStart, event::Vertex})) {
            return true;
        }
        if (ends(*m_openLine, event)) {
            // The line ended inside its segment: the segment stands for the line's end.
            m_openSegment->code = event.code;
            m_openSegment->number = m_openLine->number;
            m_openSegment->name = m_openLine->name;
            m_current = m_openSegment;
            m_openSegment = nullptr;
            m_openLine = nullptr;
            // The event itself is not placed, and this repair counts as a drop.
            m_dropped = true;
            return false;
        }
        // An event that neither ends the segment nor is allowed inside it removes the segment from
        // its line.
        dropNode(m_openLine->children, m_openSegment);
    }
    if (m_openLine) {
        // An open line accepts only its end or a new segment; anything else removes the line
        // before the event is judged alone.
        if (ends(*m_openLine, event) || event.code == event::SegmentStart) {
            return true;
        }
        dropNode(m_features, m_openLine);
    }
    // With nothing open that takes it, only start codes stand; a stray end or segment start is
    // dropped.
    if (startsFeature(event.code)) {
        return true;
    }
    m_dropped = true;
    return false;
}

void TagCollector::cancel(std::uint16_t number) {
    // Open pointers with that number are cleared; removeNode also clears any inside the removed
    // top-level features.
    for (Feature** open : {&m_openPoint, &m_openLine, &m_openSegment}) {
        if (*open && (*open)->number == number) {
            *open = nullptr;
        }
    }
    removeFeaturesIf([number](const Feature& feature) { return feature.number == number; });
}

bool TagCollector::registerName(const Feature& event) {
    if (event.code == event::SiteStart) {
        // All sites share one entry, so site names never collide.
        ensureSiteEntry(m_dictionary);
        return true;
    }
    if (!startsFeature(event.code)) {
        return true;
    }
    const auto entry =
        std::find_if(m_dictionary.begin(), m_dictionary.end(), [&event](const DictionaryEntry& e) {
            return e.code != event::SiteStart && sameName(e.name, event.name);
        });
    if (entry != m_dictionary.end()) {
        // A reused name is valid only for the same code: a name used for a line and then for an
        // area is rejected.
        return entry->code == event.code;
    }
    m_dictionary.push_back({event.name, event.code, 0});
    return true;
}

void TagCollector::place(Feature event) {
    switch (event.code) {
        case event::PointStart:
        case event::SiteStart:
            // The reference from emplace_back is to a list node, so its address stays valid while
            // other nodes come and go.
            m_openPoint = m_current = &m_features.emplace_back(std::move(event));
            break;
        case event::LineStart:
        case event::AreaStart:
            m_openLine = m_current = &m_features.emplace_back(std::move(event));
            break;
        case event::Vertex:
            m_current = &m_features.emplace_back(std::move(event));
            break;
        case event::PointEnd:
        case event::SiteEnd:
            // validate accepts an end only when it matches its open feature, so the pointer
            // dereferenced here is set.
            m_current = &m_openPoint->children.emplace_back(std::move(event));
            m_openPoint = nullptr;
            break;
        case event::LineEnd:
        case event::AreaEnd:
            m_current = &m_openLine->children.emplace_back(std::move(event));
            m_openLine = nullptr;
            break;
        case event::SegmentStart:
            m_openSegment = m_current = &m_openLine->children.emplace_back(std::move(event));
            break;
        case event::SegmentEnd:
            m_current = &m_openSegment->children.emplace_back(std::move(event));
            m_openSegment = nullptr;
            break;
    }
}

void TagCollector::removeNode(std::list<Feature>& siblings, const Feature* node) {
    // Whatever lies inside the node goes with it: it is no longer open nor current.
    for (Feature** pointer : {&m_openPoint, &m_openLine, &m_openSegment, &m_current}) {
        if (*pointer && contains(*node, *pointer)) {
            *pointer = nullptr;
        }
    }
    // Matched by address, so only this node goes, even if another has equal contents.
    siblings.remove_if([node](const Feature& sibling) { return &sibling == node; });
}

void TagCollector::dropNode(std::list<Feature>& siblings, const Feature* node) {
    noteDropped(*node);
    removeNode(siblings, node);
    m_dropped = true;
}

void TagCollector::noteDropped(const Feature& feature) {
    m_droppedFeatures.push_back({feature.code, feature.number, feature.name});
}

void TagCollector::removeFeaturesIf(const std::function<bool(Feature&)>& condition) {
    // Collected first and removed afterwards, since erasing during the loop would break its
    // iteration.
    std::vector<const Feature*> doomed;
    for (Feature& feature : m_features) {
        if (condition(feature)) {
            doomed.push_back(&feature);
        }
    }
    for (const Feature* feature : doomed) {
        removeNode(m_features, feature);
    }
}

std::optional<EpochTime> TagCollector::resolve(EpochTime time) {
    if (!m_epochs) {
        return time;
    }
    const std::vector<EpochTime>& epochs = *m_epochs;
    const double limit = time.seconds() + kEpochTolerance;
    std::size_t at = m_epochCursor;
    // A time behind the cursor's epoch starts the walk again from the first epoch.
    if (at != 0 && at < epochs.size() && epochs[at].seconds() > limit) {
        at = 0;
    }
    std::optional<std::size_t> passed;
    // Epochs at 10, 20 and 30 s with a time of 25 s: the walk stops after 20, which is passed.
    for (; at < epochs.size() && epochs[at].seconds() <= limit; ++at) {
        passed = at;
    }
    // A time more than the tolerance before the first epoch has no epoch.
    if (!passed) {
        return std::nullopt;
    }
    // The next, usually later, time walks on from here instead of from the first epoch.
    m_epochCursor = *passed;
    if (epochs[*passed].isZero()) {
        return std::nullopt;
    }
    return epochs[*passed];
}

Result TagCollector::WriteTagFile(VWaitAbstract& progress, int startPercent, int endPercent) {
    // No registered name: no store is created and nothing is written.
    if (m_dictionary.empty()) {
        return kNothingToWrite;
    }
    TagFileWriter writer(m_tagPath, m_createStore);
    if (const Result result = writer.writeDictionary(m_dictionary); result < 0) {
        return result;
    }
    // The dictionary is written before the checks, so it keeps the names of features that the
    // checks drop.
    CheckFeatures();
    return writer.writeFeatures(m_features, progress, startPercent, endPercent);
}

void TagCollector::CheckFeatures() {
    removeFeaturesIf([this](Feature& feature) {
        // Only features that completeFeature rejects are noted and removed.
        if (completeFeature(feature)) {
            return false;
        }
        noteDropped(feature);
        m_dropped = true;
        return true;
    });
}

}  // namespace zev::conv
