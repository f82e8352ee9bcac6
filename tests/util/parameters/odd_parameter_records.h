// Parameter records holding values that no entry of the utility produces, each as the utility
// leaves a record it writes (cleared bytes zero, commands composed from its settings), for the
// tests that expect such values back from the receiver as they were read.
#pragma once

#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include "format/le.h"
#include "format/parameter_layout.h"
#include "sim/receiver/receiver.h"
#include "util/parameters/parameter_record.h"

namespace zev::test {

struct OddParameterRecord {
    std::string name;
    sim::ParameterRecord record;
};

inline std::vector<OddParameterRecord> oddParameterRecords() {
    namespace layout = parameter_layout;
    using Record = sim::ParameterRecord;
    const auto changed = [](void (*change)(Record&)) {
        Record record = sim::plausibleParameterRecord();
        change(record);
        util::parameters::writeFields(util::parameters::readFields(record), record);
        return record;
    };
    return {
        {"differential settings beyond their entries, flags of 2 and 7", changed([](Record& r) {
             r[layout::kCorrectionSpeed] = 9;
             r[layout::kCorrectionRate] = 150;
             le::putU16(r, layout::kBaseStationId, 2000);
             le::putF64(r, layout::kBaseLatitude, 1e10);
             le::putF64(r, layout::kBaseLongitude, -200e6);
             le::putF64(r, layout::kBaseAltitude, -5000.5);
             le::putF64(r, layout::kAveragingTime, 1234.25);
             r[layout::kGenerateRtcm] = 2;
             r[layout::kBaseAutomatic] = 7;
         })},
        {"averaged base over a fractional time", changed([](Record& r) {
             r[layout::kCorrectionSpeed] = 3;
             r[layout::kCorrectionRate] = 99;
             le::putU16(r, layout::kBaseStationId, 1023);
             le::putF64(r, layout::kAveragingTime, 15.5);
             r[layout::kGenerateRtcm] = 1;
             r[layout::kBaseAutomatic] = 1;
         })},
        {"typed base of NaN and negatives", changed([](Record& r) {
             r[layout::kCorrectionRate] = 0;
             le::putF64(r, layout::kBaseLatitude, NAN);
             le::putF64(r, layout::kBaseLongitude, -45123456.5);
             le::putF64(r, layout::kBaseAltitude, -812345);
             r[layout::kGenerateRtcm] = 1;
             r[layout::kBaseAutomatic] = 0;
         })},
        {"durations the fields cannot show, other values beyond their entries",
         changed([](Record& r) {
             r[layout::kInterval] = 60;
             le::putU16(r, layout::kLongPressEpochs, 60000);  // 1000 h
             le::putU16(r, layout::kShortPressEpochs, 0);
             le::putU16(r, layout::kMaximumPdop, 255);
             r[layout::kElevationCutoff] = 0;
             r[layout::kRecordingSound] = 2;
             r[layout::kFeatureFlags] = 0xAA;  // point kinds of bits 10, bits 3 and 1
             r[layout::kAlarm] = 9;
             le::putText(r, layout::kLinePrefix, layout::kPrefixWidth, "Li", ' ');
         })},
    };
}

// Offsets at which two records differ, for a failure that names them.
inline std::vector<std::size_t> differingOffsets(const sim::ParameterRecord& actual,
                                                 const sim::ParameterRecord& expected) {
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < actual.size(); ++i) {
        if (actual[i] != expected[i]) {
            offsets.push_back(i);
        }
    }
    return offsets;
}

}  // namespace zev::test
