/*
 * Turns a dictionary of feature names and a list of checked features into a tag file, in two calls
 * that must come in order. writeDictionary makes the store through the factory and keeps it in
 * m_store. It defines the attribute-record definition first, then one definition per dictionary
 * entry, and writes each definition's identifier back into its entry. writeFeatures reopens the
 * same path on that store and finds each feature's definition by code and name. It then creates
 * the feature's object with linked attribute records, adds the vertices with fresh random
 * identifiers and adds the object. Every store result goes through check, and both public methods
 * catch whatever it raises and return it as a Result.
 */
#include "zevconv/postag/tag_file_writer.h"

#include <algorithm>
#include <random>

#include "format/le.h"
#include "format/log_format.h"
#include "zevconv/postag/tag_layout.h"

namespace zev::conv {

namespace {

namespace event = zev::log::event;
using zev::suite::AttributeDefinition;
using zev::suite::ObjectDefinition;
using zev::suite::TagDataPart;
using zev::suite::TagDictionaryPart;
using zev::suite::TagOpen;
using zev::suite::ValueKind;

using namespace zev::conv::tag_layout;

// What the writer asks of the tag store besides the file's layout: the file's mode, the
// attribute definitions' types.
constexpr std::uint32_t kTagFileMode = zev::suite::kTagFileType;
constexpr std::uint32_t kSiteGroupType = 12;
constexpr std::uint32_t kCounterType = 0;  // numeric types
constexpr std::uint32_t kLengthType = 3;
constexpr std::uint32_t kLinkReferenceKind = 7;
constexpr std::uint32_t kAttributeTextLength = 16;
// definitionFor returns kNoDefinition when no dictionary entry matches, and createObject passes it
// on to the store unchanged.
constexpr std::uint32_t kNoDefinition = 5000;

// Only the point, line and area start codes get a kind of their own; any other code, Vertex
// included, gets the single-vertex kind. Site entries never reach this function, since
// writeDictionary gives them siteDefinition.
std::uint32_t objectKind(std::uint8_t code) {
    switch (code) {
        case event::PointStart:
            return kPointKind;
        case event::LineStart:
            return kLineKind;
        case event::AreaStart:
            return kAreaKind;
        default:
            return kVertexKind;
    }
}

// Only negative results fail, while zero and positive ones pass. What RaiseResult raises ends the
// public method's try block and comes back out of its catch as ResultFromCurrentError.
void check(Result result) {
    if (result < 0) {
        RaiseResult(result);
    }
}

suite::TagPoint withNewIdentifier(suite::TagPoint point) {
    // Each thread has its own generator, seeded once from random_device, so conversions on several
    // threads never share its state. The loop fills the identifier eight bytes at a time.
    thread_local std::mt19937_64 random{std::random_device{}()};
    for (std::size_t i = 0; i < point.identifier.size(); i += 8) {
        le::putU64(point.identifier, i, random());
    }
    // A version-4 (random) identifier.
    point.identifier[6] = static_cast<std::uint8_t>((point.identifier[6] & 0x0F) | 0x40);
    // Sets the top two bits of byte 8 to binary 10, the UUID variant that goes with the version
    // nibble set just above.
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
    // The scenario lists the attribute numbers in the order given. It must be filled before
    // `attributes` is moved away on the next line.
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

// The link's target is the attribute records' definition, so that definition has to be defined
// before any feature definition is built.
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

std::uint32_t TagFileWriter::definitionFor(const Feature& feature) const {
    // Names were told apart ignoring case when the dictionary was built; so here too.
    const auto entry = std::find_if(
        m_dictionary->begin(), m_dictionary->end(), [&feature](const DictionaryEntry& e) {
            // A site feature takes the first site entry whatever its name. Any other feature needs
            // an entry with both its code and its name, so a point and a line with the same name
            // get different definitions. Relies on writeDictionary having set m_dictionary and
            // each entry's definition.
            return feature.code == event::SiteStart
                       ? e.code == event::SiteStart
                       : e.code == feature.code && sameName(e.name, feature.name);
        });
    return entry == m_dictionary->end() ? kNoDefinition : entry->definition;
}

Result TagFileWriter::writeDictionary(std::vector<DictionaryEntry>& dictionary) {
    // Only the pointer is kept; definitionFor reads the entries later, during writeFeatures.
    m_dictionary = &dictionary;
    try {
        // The store made here stays in m_store, and writeFeatures opens the same path on it again.
        // writeFeatures therefore needs a successful writeDictionary first.
        m_store = m_createStore();
        AssertNotNull(m_store.get());
        check(m_store->Open(m_tagPath, kTagFileMode, TagOpen::CreateNew));
        TagDictionaryPart* part = nullptr;
        check(m_store->DictionaryPart(part));
        AssertNotNull(part);
        // Comes first because every feature and site definition links to m_attributesDefinition,
        // which this call fills in.
        check(part->DefineObject(attributesDefinition(), m_attributesDefinition));
        // Called before the loop, so a site entry added here also gets its definition.
        ensureSiteEntry(dictionary);
        for (DictionaryEntry& entry : dictionary) {
            check(part->DefineObject(entry.code == event::SiteStart
                                         ? siteDefinition(m_attributesDefinition)
                                         : featureDefinition(entry, m_attributesDefinition),
                                     entry.definition));
        }
        check(part->Save());
        check(part->Close());
        return kOk;
    } catch (...) {
        return ResultFromCurrentError();
    }
}

Result TagFileWriter::writeFeatures(const std::list<Feature>& features, VWaitAbstract& progress,
                                    int startPercent, int endPercent) {
    try {
        check(m_store->Open(m_tagPath, kTagFileMode, TagOpen::OpenExisting));
        TagDataPart* data = nullptr;
        check(m_store->DataPart(data));
        AssertNotNull(data);
        const auto count = static_cast<long long>(features.size());
        long long index = 0;
        for (const Feature& feature : features) {
            ++index;
            // Uses the 1-based index in long long, so the last feature reaches endPercent. For
            // example, 20 to 80 over three features gives 40, 60 and 80. An empty list never
            // enters the loop, so count is never 0 here. Both ends must lie from 0 to 100, or
            // SetProgress's check fails.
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
                    // Any other code fails the whole write with kEFail through the catch below.
                    RaiseResult(kEFail);
            }
        }
        // Reached only after every feature is written; an error earlier skips Save and Close and
        // goes straight to the catch.
        check(m_store->Save());
        check(m_store->Close());
        return kOk;
    } catch (...) {
        return ResultFromCurrentError();
    }
}

std::uint32_t TagFileWriter::createObject(TagDataPart& data, const Feature& feature) const {
    std::uint32_t object = 0;
    check(data.CreateObject(definitionFor(feature), object));
    if (feature.code == event::SiteStart) {
        // The number goes in as decimal text, so 7 becomes "7".
        const zev::suite::SiteInformation site{feature.name, std::to_string(feature.number),
                                               feature.antennaHeight};
        check(data.SetSiteInformation(object, kSiteInformation, site));
    } else {
        check(data.SetNumber(object, kFeatureCounter, feature.number));
        check(data.SetNumber(object, kFeatureAntennaHeight, feature.antennaHeight));
    }
    // Each attribute becomes its own record object, which is filled, added to the file and then
    // linked from the feature. The feature itself is returned unadded, so the caller can give it
    // vertices first.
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

void TagFileWriter::writePoint(TagDataPart& data, const Feature& feature) const {
    const std::uint32_t object = createObject(data, feature);
    // Needs at least one vertex. A point or site also needs a first child with a vertex, whose
    // stamps 0 and 2 become this vertex's stamps 1 and 3; a Vertex feature keeps its own stamps.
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

void TagFileWriter::writeLine(TagDataPart& data, const Feature& feature) const {
    const std::uint32_t object = createObject(data, feature);
    // The line's first vertex comes first. Then a segment child adds its start record plus its
    // first child's vertex as the next line vertex. So a start A, a segment S ending at E and an
    // end Z give the vertex kinds 1, 3, 1, 2.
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
