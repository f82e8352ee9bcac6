/*
 * Encodes a TagFile tree into the bytes of a tag file and decodes it back, and looks items up by
 * identifier. Each put function has a take function that reads the same fields in the same order,
 * so the two must change together. Decoding checks the data-file header, then reads the definition
 * list and the object list, testing every count against the bytes left before its loop. A read
 * past the end, reported as le::RangeError, becomes "tag file cut short", and bytes left over are
 * refused.
 */
#include "suite/tags/tag_file.h"

#include <algorithm>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "platform/whole_file.h"
#include "suite/files/data_file.h"

namespace zev::suite {
namespace {

// Smallest encoded size of each counted item: a list whose count could not fit in the bytes
// left is refused before anything is allocated for it.
constexpr std::size_t kMinDefinitionSize = 4 + 4 + 4 + 2 + 4 + 2 + 2;
// kMinDefinitionSize above adds identifier, kind, category and site attribute at 4 bytes each to
// the 2-byte name length and the two 2-byte counts, 22 bytes. An attribute definition here is 19
// bytes: number, an empty name's length, kind byte, type, text length and target.
constexpr std::size_t kMinAttributeDefinitionSize = 4 + 2 + 1 + 4 + 4 + 4;
// An object with no attributes and no vertices: identifier, definition, 16-bit attribute count and
// 32-bit vertex count.
constexpr std::size_t kMinObjectSize = 4 + 4 + 2 + 4;
// A value's number and kind byte plus its smallest payload, the 2-byte length of an empty text; a
// numeric payload takes 8.
constexpr std::size_t kMinValueSize = 4 + 1 + 2;
constexpr std::size_t kVertexSize = 1 + kTagPointSize;

// Refuses rather than truncates, so a 70000-item list is never written as 4464. The TagFileError
// thrown here reaches the store's Save as kTagCannotAddFeature.
void putCount16(le::Writer& out, std::size_t count) {
    if (count > UINT16_MAX) {
        throw TagFileError(fmt::format("{} items do not fit in a 16-bit count", count));
    }
    out.u16(static_cast<std::uint16_t>(count));
}

void putText(le::Writer& out, std::string_view text) {
    putCount16(out, text.size());
    out.bytes({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

std::string takeText(le::Reader& in) {
    const le::Bytes text = in.bytes(in.u16());
    return {text.begin(), text.end()};
}

// Dividing instead of multiplying keeps the test from overflowing: with 10 bytes left and items of
// at least 4, 10 / 4 = 2, so a count of 3 is refused. The caller reads the count before this runs,
// so the count's own bytes are not among those left.
template <typename Count>
std::size_t takeCount(le::Reader& in, Count count, std::size_t minItemSize, const char* what) {
    if (count > in.remaining() / minItemSize) {
        throw TagFileError(
            fmt::format("{} {} cannot fit in the {} bytes left", count, what, in.remaining()));
    }
    return count;
}

// The kind byte is the variant index, which equals the ValueKind number because the alternatives
// follow ValueKind's order; takeValue maps it back the same way.
void putValue(le::Writer& out, const AttributeValue& value) {
    out.u8(static_cast<std::uint8_t>(value.index()));
    std::visit(
        [&out](const auto& v) {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, double>) {
                out.f64(v);
            } else if constexpr (std::is_same_v<V, std::string>) {
                putText(out, v);
            } else if constexpr (std::is_same_v<V, SiteInformation>) {
                putText(out, v.name);
                putText(out, v.number);
                out.f64(v.antennaHeight);
            } else {
                out.u32(v.object);
            }
        },
        value);
}

AttributeValue takeValue(le::Reader& in) {
    switch (const std::uint8_t kind = in.u8(); static_cast<ValueKind>(kind)) {
        case ValueKind::Numeric:
            return in.f64();
        case ValueKind::Text:
            return takeText(in);
        case ValueKind::SiteGroup: {
            SiteInformation site;
            site.name = takeText(in);
            site.number = takeText(in);
            site.antennaHeight = in.f64();
            return site;
        }
        case ValueKind::Reference:
            return ObjectLink{in.u32()};
        default:
            throw TagFileError(fmt::format("unknown value kind {}", kind));
    }
}

// Written as identifier, kind, category, name, site attribute, attribute list, scenario list,
// which is not the struct's member order; takeDefinition reads this order.
void putDefinition(le::Writer& out, const ObjectDefinition& definition) {
    out.u32(definition.identifier).u32(definition.kind).u32(definition.category);
    putText(out, definition.name);
    out.u32(definition.siteAttribute);
    putCount16(out, definition.attributes.size());
    for (const AttributeDefinition& attribute : definition.attributes) {
        out.u32(attribute.number);
        putText(out, attribute.name);
        out.u8(static_cast<std::uint8_t>(attribute.kind));
        out.u32(attribute.type).u32(attribute.textLength).u32(attribute.target);
    }
    putCount16(out, definition.scenario.size());
    for (const std::uint32_t number : definition.scenario) {
        out.u32(number);
    }
}

ObjectDefinition takeDefinition(le::Reader& in) {
    ObjectDefinition definition;
    definition.identifier = in.u32();
    definition.kind = in.u32();
    definition.category = in.u32();
    definition.name = takeText(in);
    definition.siteAttribute = in.u32();
    const std::size_t attributes =
        takeCount(in, in.u16(), kMinAttributeDefinitionSize, "attribute definitions");
    for (std::size_t i = 0; i < attributes; ++i) {
        AttributeDefinition attribute;
        attribute.number = in.u32();
        attribute.name = takeText(in);
        const std::uint8_t kind = in.u8();
        // Kinds 4 to 255 are refused, so every decoded attribute kind is one of the four ValueKind
        // values.
        if (kind > static_cast<std::uint8_t>(ValueKind::Reference)) {
            throw TagFileError(fmt::format("attribute {} of definition {} has unknown kind {}",
                                           attribute.number, definition.identifier, kind));
        }
        attribute.kind = static_cast<ValueKind>(kind);
        attribute.type = in.u32();
        attribute.textLength = in.u32();
        attribute.target = in.u32();
        definition.attributes.push_back(std::move(attribute));
    }
    const std::size_t scenario = takeCount(in, in.u16(), 4, "scenario entries");
    for (std::size_t i = 0; i < scenario; ++i) {
        definition.scenario.push_back(in.u32());
    }
    return definition;
}

void putObject(le::Writer& out, const TagObject& object) {
    out.u32(object.identifier).u32(object.definition);
    putCount16(out, object.attributes.size());
    for (const ObjectAttribute& attribute : object.attributes) {
        out.u32(attribute.number);
        putValue(out, attribute.value);
    }
    // Unlike the 16-bit attribute count, the vertex count is 32 bits, and takeObject reads it with
    // u32.
    out.u32(static_cast<std::uint32_t>(object.vertices.size()));
    for (const VertexRecord& vertex : object.vertices) {
        out.u8(vertex.kind);
        out.bytes(vertex.point.bytes());
    }
}

TagObject takeObject(le::Reader& in) {
    TagObject object;
    object.identifier = in.u32();
    object.definition = in.u32();
    const std::size_t attributes = takeCount(in, in.u16(), kMinValueSize, "attribute values");
    for (std::size_t i = 0; i < attributes; ++i) {
        ObjectAttribute attribute;
        attribute.number = in.u32();
        attribute.value = takeValue(in);
        object.attributes.push_back(std::move(attribute));
    }
    const std::size_t vertices = takeCount(in, in.u32(), kVertexSize, "vertex records");
    for (std::size_t i = 0; i < vertices; ++i) {
        VertexRecord vertex;
        vertex.kind = in.u8();
        vertex.point = TagPoint::read(in.bytes(kTagPointSize), 0);
        object.vertices.push_back(vertex);
    }
    return object;
}

// Linear search giving the first item with that identifier, or null. The pointer points into the
// vector and stays valid only until the vector changes.
template <typename Item>
const Item* findByIdentifier(const std::vector<Item>& items, std::uint32_t identifier) {
    const auto found = std::find_if(items.begin(), items.end(), [identifier](const Item& item) {
        return item.identifier == identifier;
    });
    return found == items.end() ? nullptr : &*found;
}

}  // namespace

const AttributeDefinition* ObjectDefinition::attribute(std::uint32_t number) const {
    const auto found =
        std::find_if(attributes.begin(), attributes.end(),
                     [number](const AttributeDefinition& a) { return a.number == number; });
    return found == attributes.end() ? nullptr : &*found;
}

const ObjectDefinition* TagFile::definition(std::uint32_t identifier) const {
    return findByIdentifier(definitions, identifier);
}

const TagObject* TagFile::object(std::uint32_t identifier) const {
    return findByIdentifier(objects, identifier);
}

// The header space is zero-filled, then FileHeader fills it for a new tag file using currentYear;
// the two lists follow with 32-bit counts.
std::vector<std::uint8_t> EncodeTagFile(const TagFile& file, int currentYear) {
    std::vector<std::uint8_t> bytes(kFileHeaderSize, 0);
    FileHeader::ForNewFile(kTagFileType, true, currentYear).write(bytes);
    le::Writer out(bytes);
    out.u32(static_cast<std::uint32_t>(file.definitions.size()));
    for (const ObjectDefinition& definition : file.definitions) {
        putDefinition(out, definition);
    }
    out.u32(static_cast<std::uint32_t>(file.objects.size()));
    for (const TagObject& object : file.objects) {
        putObject(out, object);
    }
    return bytes;
}

TagFile DecodeTagFile(le::Bytes bytes) {
    if (!FileHeader::read(bytes, kTagFileType)) {
        throw TagFileError("not a tag file: no data-file header of type 12");
    }
    le::Reader in(bytes.subspan(kFileHeaderSize));
    TagFile file;
    // Only le::RangeError is translated here; a TagFileError from the count or kind checks passes
    // through with its own message.
    try {
        const std::size_t definitions = takeCount(in, in.u32(), kMinDefinitionSize, "definitions");
        for (std::size_t i = 0; i < definitions; ++i) {
            file.definitions.push_back(takeDefinition(in));
        }
        const std::size_t objects = takeCount(in, in.u32(), kMinObjectSize, "objects");
        for (std::size_t i = 0; i < objects; ++i) {
            file.objects.push_back(takeObject(in));
        }
    } catch (const le::RangeError&) {
        throw TagFileError("tag file cut short");
    }
    // Bytes after the object list mean the counts do not describe the file.
    if (in.remaining() != 0) {
        throw TagFileError(fmt::format("{} bytes after the last object", in.remaining()));
    }
    return file;
}

TagFile ReadTagFile(const std::filesystem::path& path) {
    const std::optional<std::vector<std::uint8_t>> bytes = platform::readWholeFile(path);
    if (!bytes) {
        throw TagFileError(fmt::format("cannot read {}", path.string()));
    }
    return DecodeTagFile(*bytes);
}

}  // namespace zev::suite
