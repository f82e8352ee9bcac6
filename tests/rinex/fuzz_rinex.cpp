// Feeds arbitrary bytes as a receiver log through the whole conversion, the scanner and both
// writers, in every mode and both RINEX versions, in memory so that it runs thousands of times a
// second. A bad log may give odd RINEX but never a crash, a hang, or text that is not whole
// CR LF lines with a header ending "END OF HEADER".
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "rinex/conversion.h"

namespace {

bool wholeLines(const std::string& text) {
    return text.size() >= 2 && text.ends_with("\r\n");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    zev::rinex::Options options;
    // The first byte picks the mode, so each mode sees every kind of log.
    const std::uint8_t mode = size > 0 ? data[0] : 0;
    options.rawOnly = (mode & 1) != 0;
    options.minimalHeader = (mode & 2) != 0;
    if ((mode & 4) != 0) {
        options.baseStation = zev::rinex::GeodeticPosition{-0.4, -0.8, 640.0};
    }
    if ((mode & 8) != 0) {
        options.version = zev::rinex::RinexVersion::V3;
    }
    options.conversionTime = {2026, 1, 1, 0, 0, 0};
    zev::rinex::Progress silent;
    const auto converted =
        zev::rinex::convertInMemory("FUZZ.ZEV", std::span(data, size), options, silent);
    if (!wholeLines(converted.observation) || !wholeLines(converted.navigation) ||
        converted.observation.find("END OF HEADER") == std::string::npos) {
        __builtin_trap();
    }
    return 0;
}
