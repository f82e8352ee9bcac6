/*
 * Loads and saves the project text file that TGerantFichierProjet holds. Load reads one line at a
 * time and switches section at each header line. Project and session lines are kept as text, and
 * field data lines are parsed into FieldData. Reading stops at "[Processing results]" found inside
 * the field data, and the derived ReadOwnSections hook then gets the stream. Save rebuilds the
 * whole file from the kept lines and fields, then calls WriteOwnSections; SetKeyLine and AddLine
 * change the kept lines in between. Parsing is lenient: unknown keys are ignored, and a number
 * list changes its fields only when every number parses.
 */
#include "suite/files/project_file.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <limits>
#include <optional>
#include <stdexcept>
#include <utility>

#include "format/text.h"

namespace zev::suite {
namespace {

enum class Section { None, Project, Session, FieldData, End };

constexpr int kMaxPositionLevel = 2;

// Only ASCII letters are folded, whatever the locale.
char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The four-iterator std::equal also requires equal lengths, so a prefix of a section name never
// matches.
bool equalIgnoringCase(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return lowerAscii(x) == lowerAscii(y); });
}

bool isProjectSection(std::string_view name) {
    return equalIgnoringCase(name, kProjectSection) ||
           equalIgnoringCase(name, kOlderProjectSection);
}

constexpr std::string_view kLineBlanks = " \t\r";

// Trailing blanks and CR are ignored but leading ones are not, so " [Field data]" is an ordinary
// line.
Section sectionOf(std::string_view line) {
    line = zev::text::trimmedRight(line, kLineBlanks);
    if (isProjectSection(line)) {
        return Section::Project;
    }
    if (equalIgnoringCase(line, kSessionSection)) {
        return Section::Session;
    }
    if (equalIgnoringCase(line, kFieldDataSection)) {
        return Section::FieldData;
    }
    if (equalIgnoringCase(line, kProcessingResultsSection)) {
        return Section::End;
    }
    return Section::None;
}

// The section that `line` opens when read in `current`, or None. The field data run to the end
// of the file or to "[Processing results]", which counts nowhere else.
Section sectionOpenedBy(std::string_view line, Section current) {
    // Inside the field data only "[Processing results]" counts, so another header there is read as
    // an unknown field line. Elsewhere "[Processing results]" is an ordinary line and is kept as a
    // project or session line.
    const Section named = sectionOf(line);
    if (current == Section::FieldData) {
        return named == Section::End ? named : Section::None;
    }
    return named == Section::End ? Section::None : named;
}

// Reads one line of at most kMaxProjectLine characters without its line end (LF or CR LF);
// the rest of a longer line is skipped.
bool readLine(std::istream& in, std::string& line) {
    line.clear();
    bool any = false;
    // Reading continues to the newline past the limit, so the next call starts on the following
    // line. `any` tells a blank line or an unterminated last line apart from end of file.
    for (int c = in.get(); c != std::char_traits<char>::eof(); c = in.get()) {
        any = true;
        if (c == '\n') {
            break;
        }
        if (line.size() < kMaxProjectLine) {
            line.push_back(static_cast<char>(c));
        }
    }
    // Removes every trailing CR left after truncation, not just one.
    while (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return any;
}

void skipBlanks(std::string_view& text) {
    // find_first_not_of gives npos for text made only of blanks; min clamps it to the size, so the
    // whole view is dropped.
    text.remove_prefix(std::min(text.find_first_not_of(" \t"), text.size()));
}

// Takes one number from the front of `text` as the C library's scanf would: blanks, an
// optional plus sign, the digits; nullopt when there is none or it does not fit in T.
template <typename T>
std::optional<T> takeNumber(std::string_view& text) {
    // from_chars takes neither leading blanks nor a plus sign, so both are removed here first.
    skipBlanks(text);
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    using Wide = std::conditional_t<std::is_floating_point_v<T>, double, long long>;
    // The number is parsed into long long or double, so a value too large for T (300 for a uint8_t
    // port) is rejected instead of wrapped. A value beyond long long fails inside from_chars.
    Wide value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{}) {
        return std::nullopt;
    }
    if constexpr (std::is_integral_v<T>) {
        if (value < std::numeric_limits<T>::min() || value > std::numeric_limits<T>::max()) {
            return std::nullopt;
        }
    }
    // Only the number's characters are consumed. "1.5abc" yields 1.5, and an integral field given
    // "2.5" takes 2 and leaves ".5".
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    return static_cast<T>(value);
}

bool takeComma(std::string_view& text) {
    if (text.empty() || text.front() != ',') {
        return false;
    }
    text.remove_prefix(1);
    return true;
}

// Reads "n1,n2,..." into `fields` only when every number is there.
template <typename... T>
void readNumberList(std::string_view text, T&... fields) {
    bool complete = true;
    bool first = true;
    auto take = [&](auto& field) {
        using Field = std::remove_reference_t<decltype(field)>;
        // Commas are only expected between numbers, and blanks before a comma are not skipped: "1,
        // 2" parses but "1 ,2" does not.
        if (!complete || (!first && !takeComma(text))) {
            complete = false;
            return std::optional<Field>{};
        }
        first = false;
        auto value = takeNumber<Field>(text);
        complete = value.has_value();
        return value;
    };
    // Braced initialisation runs each take left to right, which the comma order depends on.
    // Example: "2,9600,8" for the six port fields fails at the fourth, so all six keep their old
    // values.
    auto values = std::tuple{take(fields)...};
    if (complete) {
        std::apply([&](auto&... value) { ((fields = *value), ...); }, values);
    }
}

std::string_view fileNameOf(std::string_view path) {
    // Cuts after the last slash, backslash or colon: "C:\\DATA\\A.OBS" and "C:A.OBS" both give
    // "A.OBS".
    const auto cut = path.find_last_of("/\\:");
    return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

std::string folderOf(std::string_view path) {
    // The folder keeps the drive and the trailing separator. With backslashes turned into slashes,
    // "C:\\Data\\" and "c:/DATA/" compare equal in ProjectRelativeName.
    std::string folder(path.substr(0, path.size() - fileNameOf(path).size()));
    std::replace(folder.begin(), folder.end(), '\\', '/');
    return folder;
}

}  // namespace

std::string ProjectRelativeName(std::string_view file, std::string_view projectPath) {
    if (equalIgnoringCase(folderOf(file), folderOf(projectPath))) {
        return std::string(fileNameOf(file));
    }
    return std::string(file);
}

TGerantFichierProjet::TGerantFichierProjet(std::filesystem::path path) : m_path(std::move(path)) {
    constexpr std::size_t kInitialLines = 6;
    m_projectLines.reserve(kInitialLines);
    m_sessionLines.reserve(kInitialLines);
}

bool TGerantFichierProjet::Load() {
    std::ifstream in(m_path);
    if (!in) {
        return false;
    }
    Section section = Section::None;
    std::string line;
    // Ends at end of file, or right after "[Processing results]" has been read in the field data;
    // the lines after it are left for ReadOwnSections.
    while (section != Section::End && readLine(in, line)) {
        // Header lines are not stored. Save writes its own headers, so an older "[Farel GPS File]"
        // comes back as "[GPS Project File]".
        if (const Section named = sectionOpenedBy(line, section); named != Section::None) {
            section = named;
            continue;
        }
        // Only truly empty lines are dropped; a line of blanks is kept. Lines before any header
        // (section None) are dropped as well.
        if (line.empty()) {
            continue;
        }
        switch (section) {
            case Section::Project:
                m_projectLines.push_back(line);
                break;
            case Section::Session:
                m_sessionLines.push_back(line);
                break;
            case Section::FieldData:
                readFieldLine(line);
                break;
            case Section::None:
            case Section::End:
                break;
        }
    }
    // Reaching end of file sets eof and fail; clearing them lets the hook read or test the stream.
    in.clear();
    return ReadOwnSections(in);
}

void TGerantFichierProjet::readFieldLine(std::string_view line) {
    // Keys match case-sensitively and only at the very start of the line; the value is everything
    // after the "=".
    auto valueOf = [&line](std::string_view key) -> std::optional<std::string_view> {
        if (line.substr(0, key.size()) != key) {
            return std::nullopt;
        }
        return line.substr(key.size());
    };
    struct NameKey {
        std::string_view key;
        std::string FieldData::*field;
    };
    static constexpr NameKey kNames[] = {
        {"OBS_FILE=", &FieldData::observationFile}, {"ORB_FILE=", &FieldData::orbitFile},
        {"POS_FILE=", &FieldData::positionFile},    {"TAG_FILE=", &FieldData::tagFile},
        {"AUX_FILE=", &FieldData::auxiliaryFile},   {"DICTNAME=", &FieldData::dictionary},
    };
    for (const auto& [key, field] : kNames) {
        if (const auto value = valueOf(key)) {
            // File names keep leading blanks but lose trailing blanks and CR. The first key that
            // matches ends the line.
            m_fields.*field = zev::text::trimmedRight(*value, kLineBlanks);
            return;
        }
    }
    struct NumberKey {
        std::string_view key;
        double FieldData::*field;
    };
    static constexpr NumberKey kNumbers[] = {
        {"INTERVAL=", &FieldData::interval},
        {"ANTENNAH=", &FieldData::antennaHeight},
        {"TIMEZONE=", &FieldData::timeZone},
    };
    for (const auto& [key, field] : kNumbers) {
        if (const auto value = valueOf(key)) {
            // TIMEZONE is read whatever AUXPARAM holds, although Save writes it only when an
            // auxiliary device is set.
            readNumberList(*value, m_fields.*field);
            return;
        }
    }
    if (const auto value = valueOf("OBSLEVEL=")) {
        readNumberList(*value, m_fields.observationLevel);
    } else if (const auto value = valueOf("POSLEVEL=")) {
        readNumberList(*value, m_fields.positionLevel);
    } else if (const auto value = valueOf("AUXPARAM=")) {
        auto& [first, second, third] = m_fields.auxiliaryParameters;
        readNumberList(*value, first, second, third);
    } else if (const auto value = valueOf("AUXCOMMP=")) {
        auto& port = m_fields.auxiliaryPort;
        // The port, data bits and stop bits are checked against uint8_t, so a port of 300 leaves
        // the whole line unapplied.
        readNumberList(*value, port.port, port.baudRate, port.dataBits, port.parity, port.stopBits,
                       port.handshake);
    }
}

bool TGerantFichierProjet::Save() {
    // trunc replaces the old file, so nothing survives that is not held in memory, such as a
    // "[Processing results]" section.
    std::ofstream out(m_path, std::ios::out | std::ios::trunc);
    if (!out) {
        return false;
    }
    out << kProjectSection << '\n';
    for (const auto& line : m_projectLines) {
        out << line << '\n';
    }
    if (!m_projectLines.empty()) {
        out << '\n';
    }
    if (!m_sessionLines.empty()) {
        out << kSessionSection << '\n';
        for (const auto& line : m_sessionLines) {
            out << line << '\n';
        }
        out << '\n';
    }
    writeFieldData(out);
    // The hook runs even after a failed write. close flushes, and a failure at any stage shows in
    // out.fail().
    const bool hookResult = WriteOwnSections(out);
    out.close();
    return !out.fail() && hookResult;
}

void TGerantFichierProjet::writeFieldData(std::ostream& out) const {
    const std::string project = m_path.string();
    out << kFieldDataSection << '\n';
    const std::pair<std::string_view, const std::string&> names[] = {
        {"OBS_FILE=", m_fields.observationFile}, {"ORB_FILE=", m_fields.orbitFile},
        {"POS_FILE=", m_fields.positionFile},    {"TAG_FILE=", m_fields.tagFile},
        {"AUX_FILE=", m_fields.auxiliaryFile},   {"DICTNAME=", m_fields.dictionary},
    };
    for (const auto& [key, value] : names) {
        // Empty names are left out, and Load leaves the field of an absent key unchanged, so an
        // empty name stays empty after a save and load.
        if (!value.empty()) {
            out << key << ProjectRelativeName(value, project) << '\n';
        }
    }
    // Six fixed decimals: 0.5 is written as "0.500000", and detail below 1e-6 is lost at the next
    // Load.
    out << fmt::format("OBSLEVEL={}\nPOSLEVEL={}\nINTERVAL={:.6f}\nANTENNAH={:.6f}\n",
                       m_fields.observationLevel, m_fields.positionLevel, m_fields.interval,
                       m_fields.antennaHeight);
    const auto& aux = m_fields.auxiliaryParameters;
    // A first parameter of 0 leaves out AUXPARAM, AUXCOMMP and TIMEZONE, so such a project does
    // not save its time zone.
    if (aux[0] != 0) {
        const auto& port = m_fields.auxiliaryPort;
        out << fmt::format("AUXPARAM={},{},{}\nAUXCOMMP={},{},{},{},{},{}\nTIMEZONE={:.6f}\n",
                           aux[0], aux[1], aux[2], port.port, port.baudRate, port.dataBits,
                           port.parity, port.stopBits, port.handshake, m_fields.timeZone);
    }
    out << '\n';
}

std::vector<std::string>& TGerantFichierProjet::linesOf(std::string_view section) {
    // Any name other than the two project headers selects the session lines, including a
    // misspelled one. Case is ignored, but trailing blanks are not.
    return isProjectSection(section) ? m_projectLines : m_sessionLines;
}

void TGerantFichierProjet::SetKeyLine(std::string_view key, std::string_view value,
                                      std::string_view section, std::string_view otherKey) {
    auto& lines = linesOf(section);
    const auto found = std::find_if(lines.begin(), lines.end(), [&](const std::string& line) {
        // Only the first match is removed, and the new line is appended at the end, so the line's
        // position changes. An empty key matches the first line, which starts with "".
        return line.starts_with(key) || (!otherKey.empty() && line.starts_with(otherKey));
    });
    if (found != lines.end()) {
        lines.erase(found);
    }
    lines.push_back(std::string(key) + std::string(value));
}

bool TGerantFichierProjet::AddLine(std::string_view line, std::string_view section) {
    if (!isProjectSection(section)) {
        return false;
    }
    m_projectLines.emplace_back(line);
    return true;
}

void TGerantFichierProjet::SetPositionLevel(int level) {
    // The check comes before the assignment, so a rejected level leaves the fields unchanged.
    if (level < 0 || level > kMaxPositionLevel) {
        throw std::out_of_range("position level outside 0 to 2");
    }
    m_fields.positionLevel = level;
}

// The base hooks read and write nothing and report success, so for a plain project Load and Save
// depend only on the file itself.
bool TGerantFichierProjet::ReadOwnSections(std::istream& /*in*/) {
    return true;
}

bool TGerantFichierProjet::WriteOwnSections(std::ostream& /*out*/) {
    return true;
}

}  // namespace zev::suite
