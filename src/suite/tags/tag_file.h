// The feature tag file (".TAG") of the tag store: a dictionary of object definitions and a data
// part of objects with their attributes and vertex records. docs/formats.md gives the bytes:
// the data-file container's 128-byte file header with type 12, then the two parts as counted
// lists of little-endian fields.
#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "format/le.h"
#include "suite/files/tag_point.h"

namespace zev::suite {

// The data-file type of a tag file ("GPS Features"); the store's open mode names it.
inline constexpr std::uint8_t kTagFileType = 12;

enum class ValueKind : std::uint8_t {
    Numeric = 0,    // f64; `type` tells the suite how to show it (0 counter, 3 length)
    Text = 1,       // at most `textLength` characters
    SiteGroup = 2,  // site information: name, number text and antenna height; `type` 12
    Reference = 3,  // links objects of the definition `target`; `type` is the reference kind
};

struct AttributeDefinition {
    std::uint32_t number = 0;
    std::string name;
    ValueKind kind = ValueKind::Numeric;
    std::uint32_t type = 0;
    std::uint32_t textLength = 0;
    std::uint32_t target = 0;

    friend bool operator==(const AttributeDefinition&, const AttributeDefinition&) = default;
};

struct ObjectDefinition {
    std::uint32_t identifier = 0;  // given by the store
    std::uint32_t kind = 0;
    std::uint32_t category = 0;
    std::string name;
    std::vector<AttributeDefinition> attributes;
    std::vector<std::uint32_t> scenario;  // attribute numbers in the order the suite shows them
    std::uint32_t siteAttribute = 0;      // 0: none

    const AttributeDefinition* attribute(std::uint32_t number) const;

    friend bool operator==(const ObjectDefinition&, const ObjectDefinition&) = default;
};

struct SiteInformation {
    std::string name;
    std::string number;
    double antennaHeight = 0;  // [m]

    friend bool operator==(const SiteInformation&, const SiteInformation&) = default;
};

struct ObjectLink {
    std::uint32_t object = 0;

    friend bool operator==(const ObjectLink&, const ObjectLink&) = default;
};

// The alternatives in the order of ValueKind.
using AttributeValue = std::variant<double, std::string, SiteInformation, ObjectLink>;

struct ObjectAttribute {
    std::uint32_t number = 0;
    AttributeValue value;

    friend bool operator==(const ObjectAttribute&, const ObjectAttribute&) = default;
};

struct VertexRecord {
    std::uint8_t kind = 0;  // 0 a point's position; in a line 1 start, 2 end, 3 segment start
    TagPoint point;

    friend bool operator==(const VertexRecord&, const VertexRecord&) = default;
};

struct TagObject {
    std::uint32_t identifier = 0;  // given by the store
    std::uint32_t definition = 0;
    std::vector<ObjectAttribute> attributes;
    std::vector<VertexRecord> vertices;

    friend bool operator==(const TagObject&, const TagObject&) = default;
};

struct TagFile {
    std::vector<ObjectDefinition> definitions;
    std::vector<TagObject> objects;

    const ObjectDefinition* definition(std::uint32_t identifier) const;
    const TagObject* object(std::uint32_t identifier) const;

    friend bool operator==(const TagFile&, const TagFile&) = default;
};

// A tag file that cannot be read: missing, not a tag file, cut short or inconsistent.
class TagFileError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

std::vector<std::uint8_t> EncodeTagFile(const TagFile& file, int currentYear);
// Throws TagFileError with what is wrong.
TagFile DecodeTagFile(le::Bytes bytes);

// Reads a ".TAG" file; throws TagFileError.
TagFile ReadTagFile(const std::filesystem::path& path);

}  // namespace zev::suite
