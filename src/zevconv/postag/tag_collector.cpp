#include "zevconv/postag/tag_collector.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <initializer_list>
#include <random>

#include "format/le.h"
#include "format/log_format.h"

namespace zev::conv {
namespace {

namespace event = zev::log::event;
using zev::suite::AttributeDefinition;
using zev::suite::ObjectDefinition;
using zev::suite::TagDataPart;
using zev::suite::TagDictionaryPart;
using zev::suite::TagOpen;
using zev::suite::TagStore;
using zev::suite::ValueKind;

// What the collector asks of the tag store: the file's mode, the definitions' kinds and
// categories, the attribute numbers and the vertex kinds.
constexpr std::uint32_t kTagFileMode = zev::suite::kTagFileType;
constexpr std::uint32_t kAttributesKind = 1;
constexpr std::uint32_t kAttributesCategory = 4;
constexpr std::uint32_t kFeatureCategory = 0;
constexpr std::uint32_t kSiteKind = 4;
constexpr std::uint32_t kSiteGroupType = 12;
constexpr std::uint32_t kCounterType = 0;  // numeric types
constexpr std::uint32_t kLengthType = 3;
constexpr std::uint32_t kLinkReferenceKind = 7;
constexpr std::uint32_t kAttributeTextLength = 16;
constexpr std::uint32_t kAttributeCounter = 33010;
constexpr std::uint32_t kAttributeName = 33011;
constexpr std::uint32_t kAttributeValue = 33012;
constexpr std::uint32_t kFeatureCounter = 33000;
constexpr std::uint32_t kFeatureAntennaHeight = 33001;
constexpr std::uint32_t kFeatureAttributes = 33002;
constexpr std::uint32_t kSiteInformation = 0x7FFFFFFF;
constexpr std::uint32_t kNoDefinition = 5000;
constexpr std::uint8_t kPointVertex = 0;
constexpr std::uint8_t kLineVertex = 1;
constexpr std::uint8_t kLineEndVertex = 2;
constexpr std::uint8_t kSegmentStartVertex = 3;

constexpr double kEpochTolerance = 0.1;            // [s] a time this much before an epoch is on it
constexpr double kMillisecondRounding = 0.000999;  // [s]
constexpr std::uint64_t kSatelliteMask = 0xFFFFFFFFFFull;  // 40 bits

bool isOneOf(std::uint8_t code, std::initializer_list<std::uint8_t> codes) {
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

bool isKnownCode(std::uint8_t code) {
    return isOneOf(code, {event::PointStart, event::PointEnd, event::LineStart, event::LineEnd,
                          event::AreaStart, event::AreaEnd, event::SegmentStart, event::SegmentEnd,
                          event::Vertex, event::SiteStart, event::SiteEnd});
}

bool isCancel(std::uint8_t code) {
    return (code & 0x03) == 0x03;
}

// Codes that start a top-level feature, and so name a dictionary entry.
bool startsFeature(std::uint8_t code) {
    return isOneOf(code, {event::PointStart, event::SiteStart, event::LineStart, event::AreaStart,
                          event::Vertex});
}

// Every start code's end is the next code.
bool ends(const Feature& open, const Feature& event) {
    return event.code == open.code + 1 && event.number == open.number;
}

std::uint32_t objectKind(std::uint8_t code) {
    switch (code) {
        case event::PointStart:
            return 2;
        case event::LineStart:
            return 7;
        case event::AreaStart:
            return 9;
        default:
            return 1;  // a single vertex
    }
}

Feature featureFrom(std::uint8_t code, std::uint16_t number, std::uint16_t antennaHeightMm,
                    std::string name) {
    Feature feature;
    feature.code = code;
    feature.number = number;
    feature.antennaHeight = static_cast<float>(antennaHeightMm / 1000.0);
    feature.name = std::move(name);
    return feature;
}

Feature endOf(const Feature& feature) {
    Feature end;
    end.code = static_cast<std::uint8_t>(feature.code + 1);
    end.number = feature.number;
    end.antennaHeight = feature.antennaHeight;
    end.name = feature.name;
    return end;
}

bool contains(const Feature& node, const Feature* target) {
    return &node == target ||
           std::any_of(node.children.begin(), node.children.end(),
                       [target](const Feature& child) { return contains(child, target); });
}

bool equalIgnoringCase(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

suite::GpsTimeMs stampOf(EpochTime time) {
    return suite::GpsTimeMs::normalised(
        time.week,
        static_cast<std::int64_t>(std::floor((time.timeOfWeek + kMillisecondRounding) * 1000)));
}

EpochTime timeOf(const suite::TagPoint& point) {
    return {point.stamps[0].week, point.stamps[0].timeOfWeek / 1000.0};
}

void stampFirstVertex(Feature& feature, EpochTime time) {
    if (!time.isZero()) {
        feature.vertices.front().setAllStamps(stampOf(time));
    }
}

// Of two fixes at the same time, keep the one from more satellites.
void trimVertices(Feature& feature) {
    auto& v = feature.vertices;
    const auto satellites = [](const suite::TagPoint& p) {
        return std::popcount(p.satellites & kSatelliteMask);
    };
    if (v.size() >= 2 && v[0].stamps[0] == v[1].stamps[0] && satellites(v[1]) > satellites(v[0])) {
        v.erase(v.begin());
    }
}

// A point, site or nested segment: a vertex of its own (or its end's) and an end child with
// a vertex.
bool checkPoint(Feature& feature) {
    if (feature.vertices.empty()) {
        if (feature.children.empty() || feature.children.front().vertices.empty()) {
            return false;
        }
        feature.vertices = feature.children.front().vertices;
        stampFirstVertex(feature, feature.startTime);
    }
    if (feature.children.empty()) {
        feature.children.push_back(endOf(feature));
    }
    Feature& end = feature.children.front();
    if (end.vertices.empty()) {
        end.vertices.push_back(feature.vertices.back());
        stampFirstVertex(end, end.startTime);
    }
    trimVertices(feature);
    trimVertices(end);
    return true;
}

bool checkLine(Feature& feature) {
    if (feature.children.empty()) {
        feature.children.push_back(endOf(feature));
    }
    Feature& first = feature.children.front();
    if (feature.children.size() == 1 && first.vertices.empty() && !feature.vertices.empty()) {
        first.vertices.push_back(feature.vertices.back());
        stampFirstVertex(first, first.startTime);
    }
    if (feature.vertices.empty()) {
        if (first.vertices.empty()) {
            return false;
        }
        feature.vertices = first.vertices;
        stampFirstVertex(feature, feature.startTime);
    }
    for (Feature& child : feature.children) {
        if (child.code == event::SegmentStart && !checkPoint(child)) {
            return false;
        }
    }
    trimVertices(feature);
    trimVertices(feature.children.back());
    return true;
}

// Whether `feature` can be written; completes it where the log left gaps.
bool checkFeature(Feature& feature) {
    switch (feature.code) {
        case event::PointStart:
        case event::SiteStart:
            return checkPoint(feature);
        case event::LineStart:
        case event::AreaStart:
            return checkLine(feature);
        case event::Vertex:
            if (feature.vertices.empty()) {
                return false;
            }
            trimVertices(feature);
            return true;
        default:
            return true;
    }
}

void check(Result result) {
    if (result < 0) {
        RaiseResult(result);
    }
}

suite::TagPoint withNewIdentifier(suite::TagPoint point) {
    thread_local std::mt19937_64 random{std::random_device{}()};
    for (std::size_t i = 0; i < point.identifier.size(); i += 8) {
        le::putU64(point.identifier, i, random());
    }
    // A version-4 (random) identifier.
    point.identifier[6] = static_cast<std::uint8_t>((point.identifier[6] & 0x0F) | 0x40);
    point.identifier[8] = static_cast<std::uint8_t>((point.identifier[8] & 0x3F) | 0x80);
    return point;
}

AttributeDefinition numericAttribute(std::uint32_t number, std::string name, std::uint32_t type) {
    AttributeDefinition attribute;
    attribute.number = number;
    attribute.name = std::move(name);
    attribute.type = type;
    return attribute;
}

AttributeDefinition textAttribute(std::uint32_t number, std::string name) {
    AttributeDefinition attribute;
    attribute.number = number;
    attribute.name = std::move(name);
    attribute.kind = ValueKind::Text;
    attribute.textLength = kAttributeTextLength;
    return attribute;
}

AttributeDefinition attributesLink(std::uint32_t attributesDefinition) {
    AttributeDefinition attribute;
    attribute.number = kFeatureAttributes;
    attribute.name = "Attributes";
    attribute.kind = ValueKind::Reference;
    attribute.type = kLinkReferenceKind;
    attribute.target = attributesDefinition;
    return attribute;
}

ObjectDefinition objectDefinition(std::uint32_t kind, std::uint32_t category, std::string name,
                                  std::vector<AttributeDefinition> attributes) {
    ObjectDefinition definition;
    definition.kind = kind;
    definition.category = category;
    definition.name = std::move(name);
    for (const AttributeDefinition& attribute : attributes) {
        definition.scenario.push_back(attribute.number);
    }
    definition.attributes = std::move(attributes);
    return definition;
}

ObjectDefinition attributesDefinition() {
    return objectDefinition(
        kAttributesKind, kAttributesCategory, "Attributes",
        {numericAttribute(kAttributeCounter, "Counter", kCounterType),
         textAttribute(kAttributeName, "Attribute"), textAttribute(kAttributeValue, "Value 1")});
}

ObjectDefinition featureDefinition(const DictionaryEntry& entry,
                                   std::uint32_t attributesDefinition) {
    return objectDefinition(objectKind(entry.code), kFeatureCategory, entry.name,
                            {numericAttribute(kFeatureCounter, "Counter", kCounterType),
                             numericAttribute(kFeatureAntennaHeight, "Antenna Height", kLengthType),
                             attributesLink(attributesDefinition)});
}

ObjectDefinition siteDefinition(std::uint32_t attributesDefinition) {
    AttributeDefinition site =
        numericAttribute(kSiteInformation, "Site information", kSiteGroupType);
    site.kind = ValueKind::SiteGroup;
    ObjectDefinition definition = objectDefinition(kSiteKind, kFeatureCategory, "ZEV Site",
                                                   {site, attributesLink(attributesDefinition)});
    definition.siteAttribute = kSiteInformation;
    return definition;
}

}  // namespace

TagCollector::TagCollector(std::filesystem::path tagPath, StoreFactory createStore)
    : m_tagPath(std::move(tagPath)), m_createStore(std::move(createStore)) {}

void TagCollector::SetEpochList(std::vector<EpochTime> epochs) {
    m_epochs = std::move(epochs);
    m_epochCursor = 0;
}

void TagCollector::AddFeatureEvent(const rawlog::Event& event) {
    addEvent(featureFrom(event.code, event.featureNumber, event.antennaHeightMm, event.name));
}

void TagCollector::AddFeatureAttribute(const rawlog::Attribute& attribute) {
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
    if (!time) {
        return;
    }
    suite::TagPoint vertex = point;
    vertex.setAllStamps(stampOf(*time));
    m_current->vertices.push_back(vertex);
}

void TagCollector::SetStartTime(std::uint16_t week, double timeOfWeek) {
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
    const Feature* open = m_openPoint ? m_openPoint : m_openLine;
    if (!open) {
        return;
    }
    Feature end = endOf(*open);
    std::optional<suite::TagPoint> lastVertex;
    if (!open->vertices.empty()) {
        lastVertex = open->vertices.back();
        if (m_epochs && !m_epochs->empty()) {
            lastVertex->setAllStamps(stampOf(m_epochs->back()));
        }
    }
    addEvent(std::move(end));
    if (lastVertex) {
        AddVertex(*lastVertex);
    }
}

void TagCollector::addEvent(Feature event) {
    if (!validate(event)) {
        return;
    }
    if ((startsFeature(event.code) && event.name.empty()) || !registerName(event)) {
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
    if (m_openPoint) {
        if (ends(*m_openPoint, event)) {
            return true;
        }
        removeNode(m_features, m_openPoint);
        m_dropped = true;
    }
    if (m_openSegment) {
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
            m_dropped = true;
            return false;
        }
        removeNode(m_openLine->children, m_openSegment);
        m_dropped = true;
    }
    if (m_openLine) {
        if (ends(*m_openLine, event) || event.code == event::SegmentStart) {
            return true;
        }
        removeNode(m_features, m_openLine);
        m_dropped = true;
    }
    if (startsFeature(event.code)) {
        return true;
    }
    m_dropped = true;
    return false;
}

void TagCollector::cancel(std::uint16_t number) {
    for (Feature** open : {&m_openPoint, &m_openLine, &m_openSegment}) {
        if (*open && (*open)->number == number) {
            *open = nullptr;
        }
    }
    removeFeaturesIf([number](const Feature& feature) { return feature.number == number; });
}

bool TagCollector::registerName(const Feature& event) {
    if (event.code == event::SiteStart) {
        ensureSiteEntry();
        return true;
    }
    if (!startsFeature(event.code)) {
        return true;
    }
    const auto entry =
        std::find_if(m_dictionary.begin(), m_dictionary.end(), [&event](const DictionaryEntry& e) {
            return e.code != event::SiteStart && equalIgnoringCase(e.name, event.name);
        });
    if (entry != m_dictionary.end()) {
        return entry->code == event.code;
    }
    m_dictionary.push_back({event.name, event.code, 0});
    return true;
}

void TagCollector::ensureSiteEntry() {
    if (std::none_of(m_dictionary.begin(), m_dictionary.end(),
                     [](const DictionaryEntry& e) { return e.code == event::SiteStart; })) {
        m_dictionary.push_back({"", event::SiteStart, 0});
    }
}

void TagCollector::place(Feature event) {
    switch (event.code) {
        case event::PointStart:
        case event::SiteStart:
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
    siblings.remove_if([node](const Feature& sibling) { return &sibling == node; });
}

void TagCollector::removeFeaturesIf(const std::function<bool(Feature&)>& condition) {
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
    for (; at < epochs.size() && epochs[at].seconds() <= limit; ++at) {
        passed = at;
    }
    if (!passed) {
        return std::nullopt;
    }
    m_epochCursor = *passed;
    if (epochs[*passed].isZero()) {
        return std::nullopt;
    }
    return epochs[*passed];
}

Result TagCollector::WriteTagFile(VWaitAbstract& progress, int startPercent, int endPercent) {
    if (m_dictionary.empty()) {
        return kNothingToWrite;
    }
    std::unique_ptr<TagStore> store;
    if (const Result result = writeDictionary(store); result < 0) {
        return result;
    }
    checkFeatures();
    return writeFeatures(*store, progress, startPercent, endPercent);
}

std::uint32_t TagCollector::definitionFor(const Feature& feature) const {
    // Names were told apart ignoring case when the dictionary was built; so here too.
    const auto entry = std::find_if(
        m_dictionary.begin(), m_dictionary.end(), [&feature](const DictionaryEntry& e) {
            return feature.code == event::SiteStart
                       ? e.code == event::SiteStart
                       : e.code == feature.code && equalIgnoringCase(e.name, feature.name);
        });
    return entry == m_dictionary.end() ? kNoDefinition : entry->definition;
}

Result TagCollector::writeDictionary(std::unique_ptr<TagStore>& store) {
    try {
        store = m_createStore();
        AssertNotNull(store.get());
        check(store->Open(m_tagPath, kTagFileMode, TagOpen::CreateNew));
        TagDictionaryPart* dictionary = nullptr;
        check(store->DictionaryPart(dictionary));
        AssertNotNull(dictionary);
        check(dictionary->DefineObject(attributesDefinition(), m_attributesDefinition));
        ensureSiteEntry();
        for (DictionaryEntry& entry : m_dictionary) {
            check(dictionary->DefineObject(entry.code == event::SiteStart
                                               ? siteDefinition(m_attributesDefinition)
                                               : featureDefinition(entry, m_attributesDefinition),
                                           entry.definition));
        }
        check(dictionary->Save());
        check(dictionary->Close());
        return kOk;
    } catch (...) {
        return ResultFromCurrentError();
    }
}

void TagCollector::checkFeatures() {
    const std::size_t before = m_features.size();
    removeFeaturesIf([](Feature& feature) { return !checkFeature(feature); });
    m_dropped = m_dropped || m_features.size() != before;
}

Result TagCollector::writeFeatures(TagStore& store, VWaitAbstract& progress, int startPercent,
                                   int endPercent) {
    try {
        check(store.Open(m_tagPath, kTagFileMode, TagOpen::OpenExisting));
        TagDataPart* data = nullptr;
        check(store.DataPart(data));
        AssertNotNull(data);
        const auto count = static_cast<long long>(m_features.size());
        long long index = 0;
        for (const Feature& feature : m_features) {
            ++index;
            progress.SetProgress(static_cast<std::int32_t>(
                startPercent + (endPercent - startPercent) * index / count));
            switch (feature.code) {
                case event::PointStart:
                case event::SiteStart:
                case event::Vertex:
                    writePoint(*data, feature);
                    break;
                case event::LineStart:
                case event::AreaStart:
                    writeLine(*data, feature);
                    break;
                default:
                    RaiseResult(kEFail);
            }
        }
        check(store.Save());
        check(store.Close());
        return kOk;
    } catch (...) {
        return ResultFromCurrentError();
    }
}

std::uint32_t TagCollector::createObject(TagDataPart& data, const Feature& feature) const {
    std::uint32_t object = 0;
    check(data.CreateObject(definitionFor(feature), object));
    if (feature.code == event::SiteStart) {
        const zev::suite::SiteInformation site{feature.name, std::to_string(feature.number),
                                               feature.antennaHeight};
        check(data.SetSiteInformation(object, kSiteInformation, site));
    } else {
        check(data.SetNumber(object, kFeatureCounter, feature.number));
        check(data.SetNumber(object, kFeatureAntennaHeight, feature.antennaHeight));
    }
    for (const FeatureAttribute& attribute : feature.attributes) {
        std::uint32_t record = 0;
        check(data.CreateObject(m_attributesDefinition, record));
        check(data.SetNumber(record, kAttributeCounter, attribute.code));
        check(data.SetText(record, kAttributeName, attribute.name));
        check(data.SetText(record, kAttributeValue, attribute.value));
        check(data.AddObject(record));
        check(data.Link(object, kFeatureAttributes, record));
    }
    return object;
}

void TagCollector::writePoint(TagDataPart& data, const Feature& feature) const {
    const std::uint32_t object = createObject(data, feature);
    suite::TagPoint vertex = withNewIdentifier(feature.vertices.front());
    if (feature.code != event::Vertex) {
        // Stamps 1 and 3 hold the occupation's start, 2 and 4 its end.
        const suite::TagPoint& end = feature.children.front().vertices.front();
        vertex.stamps[1] = end.stamps[0];
        vertex.stamps[3] = end.stamps[2];
    }
    check(data.AddVertex(object, kPointVertex, vertex));
    check(data.AddObject(object));
}

void TagCollector::writeLine(TagDataPart& data, const Feature& feature) const {
    const std::uint32_t object = createObject(data, feature);
    check(data.AddVertex(object, kLineVertex, withNewIdentifier(feature.vertices.front())));
    for (const Feature& child : feature.children) {
        if (child.code == event::SegmentStart) {
            check(data.AddVertex(object, kSegmentStartVertex,
                                 withNewIdentifier(child.vertices.front())));
            check(data.AddVertex(object, kLineVertex,
                                 withNewIdentifier(child.children.front().vertices.front())));
        } else if (!child.vertices.empty()) {
            // An end logged after the last position has none: the line ends at its last vertex.
            check(
                data.AddVertex(object, kLineEndVertex, withNewIdentifier(child.vertices.front())));
        }
    }
    check(data.AddObject(object));
}

}  // namespace zev::conv
