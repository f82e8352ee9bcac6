// The project file (".GPS") of the post-processing suite: a small text file with sections
// and KEY=value lines that names a conversion's data files.
//
//   [GPS Project File]          (older files: [Farel GPS File])
//   <project lines>
//
//   [Last Recording Session]    (only when it has lines)
//   <session lines>
//
//   [Field data]
//   OBS_FILE= ORB_FILE= POS_FILE= TAG_FILE= AUX_FILE= DICTNAME=   (each only when set)
//   OBSLEVEL=%d  POSLEVEL=%d  INTERVAL=%.6f  ANTENNAH=%.6f
//   AUXPARAM=%d,%d,%d  AUXCOMMP=%d,%lu,%d,%d,%d,%d  TIMEZONE=%.6f   (only with an aux device)
//
// A "[Processing results]" section of an older file, and everything after it, is not kept.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace zev::suite {

inline constexpr std::string_view kProjectSection = "[GPS Project File]";
inline constexpr std::string_view kOlderProjectSection = "[Farel GPS File]";
inline constexpr std::string_view kSessionSection = "[Last Recording Session]";
inline constexpr std::string_view kFieldDataSection = "[Field data]";
inline constexpr std::string_view kProcessingResultsSection = "[Processing results]";

// Lines longer than this are cut; the rest of such a line is skipped.
inline constexpr std::size_t kMaxProjectLine = 273;

// The auxiliary device's serial settings as the suite stores them.
struct AuxiliaryPort {
    std::uint8_t port = 2;
    std::uint32_t baudRate = 9600;
    std::uint8_t dataBits = 8;
    std::int32_t parity = 0;
    std::uint8_t stopBits = 1;
    std::int32_t handshake = 0;

    friend bool operator==(const AuxiliaryPort&, const AuxiliaryPort&) = default;
};

// The values of the "[Field data]" section.
struct FieldData {
    std::string observationFile;
    std::string orbitFile;
    std::string tagFile;
    std::string positionFile;
    std::string auxiliaryFile;
    std::string dictionary;
    double interval = 0;
    double antennaHeight = 0;
    double timeZone = 0;
    int observationLevel = 0;
    int positionLevel = 0;
    // The first is also the auxiliary device flag: the auxiliary values are written only when
    // it is not 0.
    std::array<int, 3> auxiliaryParameters = {0, 1, 1};
    AuxiliaryPort auxiliaryPort;

    friend bool operator==(const FieldData&, const FieldData&) = default;
};

class TGerantFichierProjet {
  public:
    explicit TGerantFichierProjet(std::filesystem::path path);
    virtual ~TGerantFichierProjet() = default;

    // Reads the existing file into the object; false when it cannot be opened, else the read
    // hook's result. A file without any known section loads nothing and keeps the defaults.
    bool Load();

    // Writes the file, then calls the write hook; false when the file cannot be written, else
    // the hook's result.
    bool Save();

    // In the section's lines (the project lines for "[GPS Project File]" or "[Farel GPS File]",
    // the session lines for any other) removes the first line that begins with `key` (or with
    // `otherKey` when given) and appends key + value.
    void SetKeyLine(std::string_view key, std::string_view value, std::string_view section,
                    std::string_view otherKey = {});

    // Appends `line` to the project lines when `section` names the project section; returns
    // whether it did.
    bool AddLine(std::string_view line, std::string_view section);

    void SetObservationFile(std::string_view path) { m_fields.observationFile = path; }
    void SetOrbitFile(std::string_view path) { m_fields.orbitFile = path; }
    void SetObservationLevel(int level) { m_fields.observationLevel = level; }
    void SetInterval(double seconds) { m_fields.interval = seconds; }
    void SetAntennaHeight(double metres) { m_fields.antennaHeight = metres; }
    void SetPositionFile(std::string_view path) { m_fields.positionFile = path; }
    void SetTagFile(std::string_view path) { m_fields.tagFile = path; }
    // 0 to 2; another value raises std::out_of_range.
    void SetPositionLevel(int level);

    const std::filesystem::path& path() const { return m_path; }
    const std::vector<std::string>& projectLines() const { return m_projectLines; }
    const std::vector<std::string>& sessionLines() const { return m_sessionLines; }
    const FieldData& fields() const { return m_fields; }

  protected:
    // Let a derived project read and write sections of its own after "[Field data]".
    virtual bool ReadOwnSections(std::istream& in);
    virtual bool WriteOwnSections(std::ostream& out);

  private:
    void readFieldLine(std::string_view line);
    void writeFieldData(std::ostream& out) const;
    std::vector<std::string>& linesOf(std::string_view section);

    std::filesystem::path m_path;
    std::vector<std::string> m_projectLines;
    std::vector<std::string> m_sessionLines;
    FieldData m_fields;
};

// How a data file's path is written in a project file: name and extension only when it lies
// in the project file's folder (drive and directories compared ignoring case), else as given.
std::string ProjectRelativeName(std::string_view file, std::string_view projectPath);

}  // namespace zev::suite
