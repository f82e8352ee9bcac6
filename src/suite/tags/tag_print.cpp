/*
 * Turns a TagFile into an indented text listing: each definition with its attribute definitions
 * and scenario, then each object with its attribute values and vertex records. An object's
 * definition is looked up by identifier only to show its name. Values are formatted by their
 * variant alternative, and vertex points are converted for reading.
 */
#include "suite/tags/tag_print.h"

#include <bit>
#include <iterator>

#include <fmt/format.h>

#include "format/gps.h"

namespace zev::suite {
namespace {

// Latitude and longitude are kept in radians; multiplying by this gives degrees, e.g. 0.5 rad
// times 57.2958 is 28.6479 degrees.
constexpr double kDegreesPerRadian = 180.0 / zev::gps::kPi;

// Numbers print in fmt's default form, texts in double quotes, site groups with their three
// fields, and links as an arrow to the object identifier.
std::string valueText(const AttributeValue& value) {
    return std::visit(
        [](const auto& v) -> std::string {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, double>) {
                return fmt::format("{}", v);
            } else if constexpr (std::is_same_v<V, std::string>) {
                return fmt::format("\"{}\"", v);
            } else if constexpr (std::is_same_v<V, SiteInformation>) {
                return fmt::format("site \"{}\" number \"{}\" antenna {} m", v.name, v.number,
                                   v.antennaHeight);
            } else {
                return fmt::format("-> object {}", v.object);
            }
        },
        value);
}

// The time of week is in milliseconds, so week 2000 with 345600500 prints as "2000 345600.500".
std::string stampText(const GpsTimeMs& stamp) {
    return fmt::format("{} {:.3f}", stamp.week, stamp.timeOfWeek / 1000.0);
}

}  // namespace

std::string_view ValueKindName(ValueKind kind) {
    switch (kind) {
        case ValueKind::Numeric:
            return "numeric";
        case ValueKind::Text:
            return "text";
        case ValueKind::SiteGroup:
            return "site group";
        case ValueKind::Reference:
            return "reference";
    }
    // Reached only for a value outside the four enumerators, which a cast can produce.
    return "?";
}

std::string FormatTagFile(const TagFile& file) {
    std::string out;
    auto line = std::back_inserter(out);
    fmt::format_to(line, "definitions: {}\n", file.definitions.size());
    for (const ObjectDefinition& definition : file.definitions) {
        fmt::format_to(line, "  definition {} \"{}\" kind {} category {}", definition.identifier,
                       definition.name, definition.kind, definition.category);
        // A site attribute of 0 means none, so it is left out of the line.
        if (definition.siteAttribute != 0) {
            fmt::format_to(line, " site attribute {}", definition.siteAttribute);
        }
        fmt::format_to(line, "\n");
        for (const AttributeDefinition& attribute : definition.attributes) {
            fmt::format_to(line, "    attribute {} \"{}\" {} type {}", attribute.number,
                           attribute.name, ValueKindName(attribute.kind), attribute.type);
            if (attribute.kind == ValueKind::Text) {
                fmt::format_to(line, " length {}", attribute.textLength);
            }
            if (attribute.kind == ValueKind::Reference) {
                fmt::format_to(line, " to definition {}", attribute.target);
            }
            fmt::format_to(line, "\n");
        }
        fmt::format_to(line, "    scenario {}\n", fmt::join(definition.scenario, " "));
    }
    fmt::format_to(line, "objects: {}\n", file.objects.size());
    for (const TagObject& object : file.objects) {
        // An object whose definition identifier is not in the file is still listed, with
        // "(missing)" as the name.
        const ObjectDefinition* definition = file.definition(object.definition);
        fmt::format_to(line, "  object {} of definition {} \"{}\"\n", object.identifier,
                       object.definition, definition ? definition->name : "(missing)");
        for (const ObjectAttribute& attribute : object.attributes) {
            fmt::format_to(line, "    {} = {}\n", attribute.number, valueText(attribute.value));
        }
        for (const VertexRecord& vertex : object.vertices) {
            const TagPoint& p = vertex.point;
            // The satellite count is the number of set bits in the satellites mask, e.g. 0b1011
            // gives 3.
            fmt::format_to(line,
                           "    vertex kind {}: {} to {}, lat {:.8f} lon {:.8f} h {:.3f} m, "
                           "{} satellites\n",
                           vertex.kind, stampText(p.stamps[0]), stampText(p.stamps[1]),
                           p.latitude * kDegreesPerRadian, p.longitude * kDegreesPerRadian,
                           p.height, std::popcount(p.satellites));
        }
    }
    return out;
}

}  // namespace zev::suite
