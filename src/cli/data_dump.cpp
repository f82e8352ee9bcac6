/*
 * Turns one file into a JSON document of its fields, or into indented text. dumpFile reads the
 * bytes and tries a tag file header first, then a data file header area, then project-file text.
 * It merges the matching builder's fields after the file name, and throws DumpError when none
 * matches. Data files list positions, observation epochs or broadcast ephemerides record by
 * record; tag files give either their definitions and objects or the printer's listing.
 * indentedText renders any such document as nested "key: value" lines.
 */
#include "cli/data_dump.h"

#include <fmt/format.h>

#include <array>
#include <fstream>
#include <iterator>
#include <variant>
#include <vector>

#include "format/gps.h"
#include "suite/files/data_file.h"
#include "suite/files/gps_point.h"
#include "suite/files/project_file.h"
#include "suite/project/data_records.h"
#include "suite/tags/tag_file.h"
#include "suite/tags/tag_print.h"

namespace zev::cli {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

// Angles are held in radians and shown in degrees.
constexpr double kDegreesPerRadian = 180.0 / gps::kPi;

json epochTimeJson(const suite::EpochTime& t) {
    return {{"week", t.week}, {"tow_s", t.timeOfWeek}};
}

json satelliteList(std::uint64_t mask) {
    json satellites = json::array();
    for (int prn = suite::kFirstSatellite; prn <= suite::kLastSatellite; ++prn) {
        // >> binds tighter than &, so bit prn - 1 of the mask is tested. For example, mask 5 (bits
        // 0 and 2) lists PRNs 1 and 3, when these lie between kFirstSatellite and kLastSatellite.
        if (mask >> (prn - 1) & 1u) {
            satellites.push_back(prn);
        }
    }
    return satellites;
}

// The position, precisions and satellites of a position record or a tag vertex (GpsPoint and
// TagPoint name them alike).
template <typename Point>
void addPositionFields(json& entry, const Point& p) {
    entry["latitude_deg"] = p.latitude * kDegreesPerRadian;
    entry["longitude_deg"] = p.longitude * kDegreesPerRadian;
    entry["height_m"] = p.height;
    entry["precision_1"] = p.precision1;
    entry["precision_2"] = p.precision2;
    entry["satellites"] = satelliteList(p.satellites);
}

json pointJson(const suite::GpsPoint& p) {
    // Time of week is divided by 100 to give seconds; for example, 12345 becomes 123.45 s.
    json entry = {{"week", p.time.week}, {"tow_s", p.time.timeOfWeek / 100.0}};
    addPositionFields(entry, p);
    entry["flags"] = p.flags;
    return entry;
}

json ephemerisJson(const suite::BroadcastEphemeris& b) {
    const nav::Ephemeris& e = b.ephemeris;
    return {{"prn", b.prn},      {"week", b.week}, {"toe_s", e.toe},      {"toc_s", e.toc},
            {"iode", e.iode},    {"iodc", e.iodc}, {"health", e.health},  {"ura_index", e.uraIndex},
            {"af0", e.af0},      {"af1", e.af1},   {"af2", e.af2},        {"tgd", e.tgd},
            {"sqrt_a", e.sqrtA}, {"e", e.e},       {"i0", e.i0},          {"omega0", e.omega0},
            {"omega", e.omega},  {"m0", e.m0},     {"delta_n", e.deltaN}, {"omega_dot", e.omegaDot},
            {"idot", e.idot},    {"cuc", e.cuc},   {"cus", e.cus},        {"crc", e.crc},
            {"crs", e.crs},      {"cic", e.cic},   {"cis", e.cis}};
}

// The records of a data file of a known type, and how many bytes behind them hold no whole one.
json recordsJson(const suite::HeaderArea& area, le::Bytes records, json& document) {
    json list = json::array();
    std::size_t at = 0;
    switch (area.file.fileType) {
        case suite::kPositionsFileType:
            // The loop takes only records that fit whole, and at grows only by sizes that fitted,
            // so records.size() - at never wraps.
            for (; records.size() - at >= suite::kGpsPointSize; at += suite::kGpsPointSize) {
                list.push_back(pointJson(suite::GpsPoint::read(records, at)));
            }
            break;
        case suite::kObservationsFileType: {
            // The observation header's times and antenna height go into the document itself,
            // beside the records.
            const auto header = suite::ObservationHeader::read(area.dataHeaderImage);
            document["start"] = epochTimeJson(header.start);
            document["first_epoch"] = epochTimeJson(header.firstEpoch);
            document["last_epoch"] = epochTimeJson(header.lastEpoch);
            document["antenna_height_m"] = header.antennaHeight;
            // readEpochRecord advances at and gives nothing once no whole epoch remains.
            while (const auto epoch = suite::readEpochRecord(records, at)) {
                json satellites = json::array();
                for (const suite::SatelliteObservation& s : epoch->satellites) {
                    satellites.push_back(
                        {{"prn", s.prn}, {"c1_m", s.pseudorange}, {"l1_cycles", s.carrierPhase}});
                }
                json entry = epochTimeJson(epoch->time);
                entry["satellites"] = satellites;
                list.push_back(entry);
            }
            break;
        }
        case suite::kOrbitsFileType:
            for (; records.size() - at >= suite::EphemerisRecord::kSize;
                 at += suite::EphemerisRecord::kSize) {
                list.push_back(
                    ephemerisJson(suite::EphemerisRecord::fromBytes(records.subspan(at)).decode()));
            }
            break;
        default:
            // An unknown file type yields null records and no trailing_bytes entry.
            return nullptr;
    }
    // Bytes left over after the last whole record are counted; for example, 5 bytes past the last
    // fitting record give trailing_bytes = 5.
    if (at < records.size()) {
        document["trailing_bytes"] = records.size() - at;
    }
    return list;
}

json dataFileJson(const suite::HeaderArea& area, le::Bytes bytes) {
    const suite::FileHeader& h = area.file;
    json document = {
        {"kind", "data file"},
        {"description", suite::FileTypeName(h.fileType)},
        {"file_type", h.fileType},
        {"version", fmt::format("{}.{}", h.versionMajor, h.versionMinor)},
        {"year", h.year},
        {"flags", h.flags},
        {"datum",
         {{"name", area.datum.name},
          {"semi_major_axis_m", area.datum.semiMajorAxis},
          {"semi_minor_axis_m", area.datum.semiMinorAxis}}},
        {"record_count", area.data.recordCount},
    };
    // Records start right after the fixed-size header area. recordsJson may add header fields to
    // the document as it goes.
    document["records"] = recordsJson(area, bytes.subspan(suite::kHeaderAreaSize), document);
    return document;
}

json projectJson(const fs::path& path) {
    // Project files are loaded again from their path rather than from the bytes already read; a
    // failed load throws.
    suite::TGerantFichierProjet project(path);
    if (!project.Load()) {
        throw DumpError("cannot read " + path.string());
    }
    const suite::FieldData& f = project.fields();
    json files = json::object();
    const std::pair<const char*, const std::string&> names[] = {
        {"OBS_FILE", f.observationFile}, {"ORB_FILE", f.orbitFile},
        {"POS_FILE", f.positionFile},    {"TAG_FILE", f.tagFile},
        {"AUX_FILE", f.auxiliaryFile},   {"DICTNAME", f.dictionary}};
    for (const auto& [key, value] : names) {
        // Only the file entries the project names appear under "files".
        if (!value.empty()) {
            files[key] = value;
        }
    }
    return {{"kind", "project file"},
            {"project_lines", project.projectLines()},
            {"session_lines", project.sessionLines()},
            {"files", files},
            {"OBSLEVEL", f.observationLevel},
            {"POSLEVEL", f.positionLevel},
            {"INTERVAL", f.interval},
            {"ANTENNAH", f.antennaHeight}};
}

bool isTagFile(le::Bytes bytes) {
    // The header is read only when the bytes hold a whole one, and it must carry the tag file
    // type.
    return bytes.size() >= suite::kFileHeaderSize &&
           suite::FileHeader::read(bytes.first(suite::kFileHeaderSize), suite::kTagFileType);
}

json attributeDefinitionJson(const suite::AttributeDefinition& a) {
    json entry = {{"number", a.number},
                  {"name", a.name},
                  {"value_kind", suite::ValueKindName(a.kind)},
                  {"type", a.type}};
    // text_length appears only for text attributes, and target only for references.
    if (a.kind == suite::ValueKind::Text) {
        entry["text_length"] = a.textLength;
    }
    if (a.kind == suite::ValueKind::Reference) {
        entry["target"] = a.target;
    }
    return entry;
}

json definitionJson(const suite::ObjectDefinition& d) {
    json attributes = json::array();
    for (const suite::AttributeDefinition& a : d.attributes) {
        attributes.push_back(attributeDefinitionJson(a));
    }
    return {{"identifier", d.identifier},
            {"name", d.name},
            {"kind", d.kind},
            {"category", d.category},
            {"site_attribute", d.siteAttribute},
            {"attributes", attributes},
            {"scenario", d.scenario}};
}

// The value's kind follows from the variant's alternative (they are in the order of ValueKind).
json attributeValueJson(const suite::AttributeValue& value) {
    return std::visit(
        [](const auto& v) -> json {
            using V = std::decay_t<decltype(v)>;
            // Numbers and strings become JSON scalars; site information becomes an object; the
            // remaining alternative gives {"object": ...}.
            if constexpr (std::is_same_v<V, double> || std::is_same_v<V, std::string>) {
                return v;
            } else if constexpr (std::is_same_v<V, suite::SiteInformation>) {
                return {
                    {"name", v.name}, {"number", v.number}, {"antenna_height_m", v.antennaHeight}};
            } else {
                return {{"object", v.object}};
            }
        },
        value);
}

std::string uuidText(const std::array<std::uint8_t, 16>& bytes) {
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // 16 bytes become 32 hex digits with hyphens before bytes 4, 6, 8 and 10, grouped
        // 8-4-4-4-12.
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            text += '-';
        }
        text += fmt::format("{:02x}", bytes[i]);
    }
    return text;
}

json vertexJson(const suite::VertexRecord& vertex) {
    const suite::TagPoint& p = vertex.point;
    json stamps = json::array();
    for (const suite::GpsTimeMs& stamp : p.stamps) {
        // These stamps hold milliseconds; dividing by 1000 gives seconds.
        stamps.push_back({{"week", stamp.week}, {"tow_s", stamp.timeOfWeek / 1000.0}});
    }
    json entry = {
        {"kind", vertex.kind}, {"identifier", uuidText(p.identifier)}, {"stamps", stamps}};
    addPositionFields(entry, p);
    entry["solution_kind"] = p.solutionKind;
    return entry;
}

json objectJson(const suite::TagFile& file, const suite::TagObject& object) {
    // The definition may not be found. The definition's name and each attribute's declared name
    // are then null, while the numbers are still shown.
    const suite::ObjectDefinition* definition = file.definition(object.definition);
    json attributes = json::array();
    for (const suite::ObjectAttribute& attribute : object.attributes) {
        const suite::AttributeDefinition* declared =
            definition ? definition->attribute(attribute.number) : nullptr;
        attributes.push_back({{"number", attribute.number},
                              {"name", declared ? json(declared->name) : json(nullptr)},
                              {"value_kind", suite::ValueKindName(static_cast<suite::ValueKind>(
                                                 attribute.value.index()))},
                              {"value", attributeValueJson(attribute.value)}});
    }
    json vertices = json::array();
    for (const suite::VertexRecord& vertex : object.vertices) {
        vertices.push_back(vertexJson(vertex));
    }
    return {{"identifier", object.identifier},
            {"definition", object.definition},
            {"definition_name", definition ? json(definition->name) : json(nullptr)},
            {"attributes", attributes},
            {"vertices", vertices}};
}

// The tag file as its tree of fields for programs, or as its printer lists it for people.
json tagFileJson(le::Bytes bytes, TagFileForm form) {
    const suite::TagFile file = suite::DecodeTagFile(bytes);
    json document = {{"kind", "tag file"},
                     {"description", suite::FileTypeName(suite::kTagFileType)},
                     {"definition_count", file.definitions.size()},
                     {"object_count", file.objects.size()}};
    if (form == TagFileForm::Listing) {
        json listing = json::array();
        const std::string text = suite::FormatTagFile(file);
        // find gives npos after the last newline, and min turns that into the end. For example,
        // "a\nb\n" gives ["a", "b"] with no empty last entry, and an empty text gives [].
        for (std::size_t start = 0; start < text.size();) {
            const std::size_t end = std::min(text.find('\n', start), text.size());
            listing.push_back(text.substr(start, end - start));
            start = end + 1;
        }
        document["listing"] = listing;
        // The listing form stops here, without definitions or objects.
        return document;
    }
    json definitions = json::array();
    for (const suite::ObjectDefinition& definition : file.definitions) {
        definitions.push_back(definitionJson(definition));
    }
    json objects = json::array();
    for (const suite::TagObject& object : file.objects) {
        objects.push_back(objectJson(file, object));
    }
    document["definitions"] = definitions;
    document["objects"] = objects;
    return document;
}

bool looksLikeProjectFile(const std::vector<std::uint8_t>& bytes) {
    // Only spaces, CR and LF are skipped; the first other byte must be '['. Empty or blank input
    // is not a project file.
    const auto first = std::find_if(bytes.begin(), bytes.end(), [](std::uint8_t b) {
        return b != ' ' && b != '\r' && b != '\n';
    });
    return first != bytes.end() && *first == '[';
}

void appendIndented(std::string& out, const json& value, int depth) {
    // Two spaces for each level of depth.
    const std::string indent(static_cast<std::size_t>(2 * depth), ' ');
    const auto appendMember = [&](const std::string& lead, const json& member) {
        // A non-empty object or array puts its lead on its own line and its members one level
        // deeper. Scalars and empty containers share the lead's line.
        if (member.is_structured() && !member.empty()) {
            out += indent + lead + "\n";
            appendIndented(out, member, depth + 1);
        } else {
            out += indent + lead + " " +
                   (member.is_string() ? member.get<std::string>() : member.dump()) + "\n";
        }
    };
    // A scalar at the top produces no text.
    if (value.is_object()) {
        for (const auto& [key, member] : value.items()) {
            appendMember(key + ":", member);
        }
    } else if (value.is_array()) {
        for (const json& item : value) {
            appendMember("-", item);
        }
    }
}

}  // namespace

json dumpFile(const fs::path& path, TagFileForm tagForm) {
    std::error_code error;
    // Both checks use an error code, so a file that cannot be checked counts as missing or as not
    // regular instead of throwing.
    if (!fs::is_regular_file(path, error)) {
        throw DumpError(fs::exists(path, error) ? "not a regular file" : "no such file");
    }
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                          std::istreambuf_iterator<char>()};
    // Only a hard stream error counts as a read failure. Reaching the end of the file sets eof and
    // fail, and is normal.
    if (in.bad()) {
        throw DumpError("cannot read");
    }
    json document = {{"file", path.string()}};
    // A tag file is recognised by its own header before the general header area is tried.
    if (isTagFile(bytes)) {
        // update adds the builder's keys after "file".
        document.update(tagFileJson(bytes, tagForm));
    } else if (const auto area = suite::ReadHeaderArea(bytes, std::nullopt)) {
        document.update(dataFileJson(*area, bytes));
    } else if (looksLikeProjectFile(bytes)) {
        document.update(projectJson(path));
    } else {
        throw DumpError("neither a data file nor a project file");
    }
    return document;
}

std::string indentedText(const json& document) {
    std::string out;
    appendIndented(out, document, 0);
    return out;
}

}  // namespace zev::cli
