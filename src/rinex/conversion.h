// Conversion of one receiver log file into a RINEX observation file (L1, C1, D1) and a GPS
// navigation file, in RINEX 2.11 or 3.04. The exported entry, the progress window and
// `zev rinex` all call `convert`; options, progress and cancel are passed in.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>

#include "gnss/geodesy.h"
#include "platform/local_time.h"
#include "rinex/epoch_calendar.h"

namespace zev::rinex {

// Local calendar date and clock time of the conversion: the output names take its year, the
// "PGM / RUN BY / DATE" lines its date and time.
using platform::LocalDateTime;
using platform::localNow;

// Geodetic coordinates of a base station on the receiver's reference ellipsoid.
using GeodeticPosition = gnss::Geodetic;

// Degrees, minutes and seconds to radians; `positive` for north or east.
double radiansFromDms(double degrees, double minutes, double seconds, bool positive);

// Header texts. Fields marked "from the log" are completed from the receiver identification
// blocks when blank; receiver number and antenna type get each block's text appended.
struct HeaderTexts {
    std::string program;          // PGM
    std::string runBy;            // RUN BY
    std::string markerName;       // MARKER NAME columns 1-20; marker of a base-station segment
    std::string markerNumber;     // MARKER NAME columns 21-40
    std::string observer;         // from the log
    std::string agency;           // from the log
    std::string receiverNumber;   // from the log, appended
    std::string receiverVersion;  // from the log
    std::string antennaNumber;
    std::string antennaType;  // from the log, appended
};

enum class RinexVersion { V2, V3 };  // 2.11 or 3.04

// The station part of RINEX 3 long names: four characters of marker, monument and receiver
// numbers, and the ISO 3166 country code.
struct StationName {
    std::string marker;  // blank: from the receiver's serial, file identification or log name
    int monument = 0;    // 0-9
    int receiver = 0;    // 0-9
    std::string country = "XXX";
};

struct OutputPaths {
    std::filesystem::path observation;
    std::filesystem::path navigation;
};

struct Options {
    RinexVersion version = RinexVersion::V2;
    // RINEX 3: the names NAME.yyO and NAME.yyN of RINEX 2 instead of the long names.
    bool shortNames = false;
    StationName station;
    bool rawOnly = false;        // event blocks ignored: no static-segment records
    bool minimalHeader = false;  // a single "WAVELENGTH FACT L1/2" line without satellites
    // Set for a base-station conversion: the whole log is one static segment at this position.
    std::optional<GeodeticPosition> baseStation;
    HeaderTexts header;
    std::optional<double> antennaHeightMm;  // unset: from the identification block
    double antennaEast = 0.0;               // [m]
    double antennaNorth = 0.0;              // [m]
    double antennaFourth = 0.0;             // fourth number of "ANTENNA: DELTA H/E/N"
    std::filesystem::path outputDir;        // empty: beside the log
    LocalDateTime conversionTime;
    // Refuse a file that holds no receiver block at all, before any output is written. The
    // exported entry leaves it off: such a file converts to two RINEX files without records.
    bool refuseWithoutReceiverBlocks = false;
    // Long names only: the finished files stay under work names (Summary::pending) for the
    // caller to give them their names (giveLongNames) or to drop (dropPending). A campaign does
    // that in input order, so that of two logs whose names come out the same the first keeps
    // them, whichever finishes first.
    bool leaveLongNamesPending = false;
};

// Whether the conversion names its files by the RINEX 3 long names (which follow the epochs).
bool usesLongNames(const Options& options);

// Progress and cancel of a running conversion. Called on the converting thread.
class Progress {
  public:
    virtual ~Progress() = default;
    virtual void percentDone(int /*percent*/) {}
    // Measurement blocks handled since the start or since the last point start.
    virtual void epochCounted(std::uint32_t /*count*/) {}
    // Asked between blocks; true stops the scan and the files are completed with what was read.
    virtual bool cancelRequested() { return false; }
};

// NAME.ZEV gives NAME.yyO and NAME.yyN, yy being `year`'s last two digits; a name without a
// three-letter extension keeps its whole name and gets ".yyO" and ".yyN". RINEX 2 always uses
// these names, RINEX 3 with `shortNames`; the long names (long_names.h) depend on the epochs.
OutputPaths outputPathsFor(const std::filesystem::path& log, const std::filesystem::path& outputDir,
                           int year);

struct Summary {
    OutputPaths paths;
    std::uint64_t epochs = 0;
    int satellites = 0;
    std::uint64_t ephemerides = 0;
    std::optional<EpochTime> firstEpoch;
    std::optional<EpochTime> lastEpoch;
    // Where the dates come from: position blocks, else the ephemerides' week; none when the log
    // has neither, and its first epoch is dated 2000-01-01.
    std::optional<rawlog::DateSource> dateSource;
    bool cancelled = false;
    // With `leaveLongNamesPending`: the finished files under their work names, beside `paths`.
    std::optional<OutputPaths> pending;
};

// A file that cannot be read, created or written.
class ConversionError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Converts `log`; the 10-bit week of a log without position blocks is resolved in the 1024 weeks
// that end at the week of the conversion time. Both output files are complete RINEX files also when
// cancelled. Throws ConversionError; output written so far stays on disk.
Summary convert(const std::filesystem::path& log, const Options& options, Progress& progress);

// Gives the pending files of `summary` their names, replacing files of those names. Throws
// ConversionError; what is still pending then goes.
void giveLongNames(const Summary& summary);
// Removes the pending files of `summary`.
void dropPending(const Summary& summary);

struct ConvertedTexts {
    Summary summary;  // the paths the files get from `convert`
    std::string observation;
    std::string navigation;
};

// The same conversion of a log held in memory, leaving the disk alone: the texts of both files.
// For tests and the fuzzer; files are converted by `convert`. Throws ConversionError.
ConvertedTexts convertInMemory(const std::filesystem::path& log,
                               std::span<const std::uint8_t> bytes, const Options& options,
                               Progress& progress);

}  // namespace zev::rinex
