// Small receiver logs built block by block for the RINEX tests, and a helper that converts one
// in a scratch folder and hands back the two output files' text.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "format/log_format.h"
#include "format/nav_words.h"
#include "rinex/conversion.h"

namespace zev::rinex::test {

struct SatelliteRecord {
    int prn = 1;
    std::uint32_t codePhase = 0;  // 1/2048 chip
    std::uint32_t carrier = 0;    // bits 12..31 cycles, 2..11 1/1024 cycle
};

struct IdentificationTexts {
    std::string serialNumber = "SN000042";
    std::string antennaType = "ANT-TYPE";
    std::uint16_t antennaHeightMm = 1234;
    std::string project = "PROJECT";
    std::string operatorName = "OPERATOR";
    std::uint8_t versionMinor = 40;
};

// Appends blocks to a log. Check words hold the byte sum unless `badChecksum`.
class LogBuilder {
  public:
    LogBuilder& identification(const IdentificationTexts& texts = {}, bool badChecksum = false);
    LogBuilder& position(int week, double timeOfWeek, double x = 4000000.0, double y = 3000000.0,
                         double z = 3500000.0, bool badChecksum = false);
    LogBuilder& measurements(double receiveTime, std::span<const SatelliteRecord> satellites,
                             bool badChecksum = false);
    LogBuilder& event(std::uint8_t code, std::uint16_t feature, std::uint16_t heightMm = 0,
                      const std::string& name = {}, bool badChecksum = false);
    LogBuilder& ephemeris(int prn, const nav::Words& words);
    LogBuilder& raw(std::span<const std::uint8_t> bytes);

    const std::vector<std::uint8_t>& bytes() const { return m_bytes; }

  private:
    LogBuilder& add(std::uint8_t id, const std::vector<std::uint8_t>& payload, bool badChecksum);
    std::vector<std::uint8_t> m_bytes;
};

// Options with fixed header texts and conversion time 2026-03-04 05:06:07.
Options testOptions();

struct Converted {
    Summary summary;
    std::string observation;
    std::string navigation;
};

// Writes `log` as NAME.ZEV in `dir` and converts it.
Converted convertLog(const std::vector<std::uint8_t>& log, const std::filesystem::path& dir,
                     const Options& options = testOptions(), Progress* progress = nullptr);

// The CR LF terminated lines of a text, without their line ends.
std::vector<std::string> lines(const std::string& text);
// The body lines: those after "END OF HEADER".
std::vector<std::string> bodyLines(const std::string& observation);
// The first header line with this label, or empty.
std::string headerLine(const std::string& observation, const std::string& label);

// Satellites 1..count with simple readings.
std::vector<SatelliteRecord> satellites(int count);

}  // namespace zev::rinex::test

namespace zev::rinex::test {

// Checks that the body reads as RINEX 2.11: each epoch line's satellite count matches its
// continuation lines and observation lines, and each event announces exactly the header records
// that follow it. Returns a description of the first fault, or empty.
std::string bodyStructureFault(const std::vector<std::string>& body);

}  // namespace zev::rinex::test
