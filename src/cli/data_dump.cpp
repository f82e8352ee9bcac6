#include "cli/data_dump.h"

#include <fmt/format.h>

#include <fstream>
#include <iterator>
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

constexpr double kDegreesPerRadian = 180.0 / gps::kPi;

json epochTimeJson(const suite::EpochTime& t) {
    return {{"week", t.week}, {"tow_s", t.timeOfWeek}};
}

json pointJson(const suite::GpsPoint& p) {
    json satellites = json::array();
    for (int prn = suite::kFirstSatellite; prn <= suite::kLastSatellite; ++prn) {
        if (p.satellites >> (prn - 1) & 1u) {
            satellites.push_back(prn);
        }
    }
    return {{"week", p.time.week},
            {"tow_s", p.time.timeOfWeek / 100.0},
            {"latitude_deg", p.latitude * kDegreesPerRadian},
            {"longitude_deg", p.longitude * kDegreesPerRadian},
            {"height_m", p.height},
            {"precision_1", p.precision1},
            {"precision_2", p.precision2},
            {"satellites", satellites},
            {"flags", p.flags}};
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
            for (; records.size() - at >= suite::kGpsPointSize; at += suite::kGpsPointSize) {
                list.push_back(pointJson(suite::GpsPoint::read(records, at)));
            }
            break;
        case suite::kObservationsFileType: {
            const auto header = suite::ObservationHeader::read(area.dataHeaderImage);
            document["start"] = epochTimeJson(header.start);
            document["first_epoch"] = epochTimeJson(header.firstEpoch);
            document["last_epoch"] = epochTimeJson(header.lastEpoch);
            document["antenna_height_m"] = header.antennaHeight;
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
            return nullptr;
    }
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
    document["records"] = recordsJson(area, bytes.subspan(suite::kHeaderAreaSize), document);
    return document;
}

json projectJson(const fs::path& path) {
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
    return bytes.size() >= suite::kFileHeaderSize &&
           suite::FileHeader::read(bytes.first(suite::kFileHeaderSize), suite::kTagFileType);
}

// The tag file's tree as its printer lists it, one line per item.
json tagFileJson(le::Bytes bytes) {
    const suite::TagFile file = suite::DecodeTagFile(bytes);
    json listing = json::array();
    const std::string text = suite::FormatTagFile(file);
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        listing.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return {{"kind", "tag file"},
            {"description", suite::FileTypeName(suite::kTagFileType)},
            {"definition_count", file.definitions.size()},
            {"object_count", file.objects.size()},
            {"listing", listing}};
}

bool looksLikeProjectFile(const std::vector<std::uint8_t>& bytes) {
    const auto first = std::find_if(bytes.begin(), bytes.end(), [](std::uint8_t b) {
        return b != ' ' && b != '\r' && b != '\n';
    });
    return first != bytes.end() && *first == '[';
}

void appendIndented(std::string& out, const json& value, int depth) {
    const std::string indent(static_cast<std::size_t>(2 * depth), ' ');
    const auto appendMember = [&](const std::string& lead, const json& member) {
        if (member.is_structured() && !member.empty()) {
            out += indent + lead + "\n";
            appendIndented(out, member, depth + 1);
        } else {
            out += indent + lead + " " +
                   (member.is_string() ? member.get<std::string>() : member.dump()) + "\n";
        }
    };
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

json dumpFile(const fs::path& path) {
    std::error_code error;
    if (!fs::is_regular_file(path, error)) {
        throw DumpError(fs::exists(path, error) ? "not a regular file" : "no such file");
    }
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                          std::istreambuf_iterator<char>()};
    if (in.bad()) {
        throw DumpError("cannot read");
    }
    json document = {{"file", path.string()}};
    if (isTagFile(bytes)) {
        document.update(tagFileJson(bytes));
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
