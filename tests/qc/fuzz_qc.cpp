// Feeds arbitrary bytes through the quality check's input path in memory: as a receiver log, and
// as a RINEX observation file whose second half is its navigation file; every report (text, JSON,
// HTML) is made from the result. A bad file may give odd figures but never a crash or a hang.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "qc/log_input.h"
#include "qc/report_html.h"
#include "qc/report_json.h"
#include "qc/report_text.h"
#include "qc/rinex_input.h"

namespace {

void report(const zev::qc::Observations& observations) {
    const zev::qc::Report report = zev::qc::analyse(observations, {});
    (void)zev::qc::textReport(report);
    (void)zev::qc::jsonReport(report).dump();
    (void)zev::qc::htmlReport(report, "fuzz");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    if (const auto observations = zev::qc::readLog(bytes, 2400)) {
        report(*observations);
    }
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        report(zev::qc::readRinex(text.substr(0, size / 2), text.substr(size / 2)));
    } catch (const zev::qc::RinexError&) {
        // Not RINEX 2 with C1 and L1: the check says so and stops.
    }
    return 0;
}
