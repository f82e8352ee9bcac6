// RINEX 3 long file names: SSSSMRCCC_R_YYYYDDDHHMM_PPU_FFU_GO.rnx for the observation file and
// SSSSMRCCC_R_YYYYDDDHHMM_PPU_GN.rnx for the navigation file. "R": data from the receiver;
// "GO"/"GN": GPS observations and GPS navigation.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "rinex/conversion.h"
#include "rinex/epoch_calendar.h"

namespace zev::rinex {

// SSSSMRCCC. The four marker characters are the letters and digits of `station.marker`, else the
// last four of the receiver's `serialNumber`, else the first four of its `fileIdentification` (both
// from the log's first identification block), else of the log's file name; upper case, completed
// with "0". The serial comes before the file identification, which names the receiver model on
// every receiver: a base and a rover started in the same minute must not get one file name.
std::string stationId(const StationName& station, std::string_view serialNumber,
                      std::string_view fileIdentification, const std::filesystem::path& logPath);

// PPU, the period the file covers [s], rounded up: "10M", "01H", "02D"; "00U" when unknown.
std::string periodField(std::optional<double> seconds);
// FFU, the data frequency from the interval [s]: "01S", "05M", "10Z" (10 Hz); "00U" when unknown.
std::string frequencyField(std::optional<double> interval);

struct LongNameParts {
    std::string stationId;           // SSSSMRCCC
    EpochTime start;                 // the first epoch
    std::optional<double> period;    // [s], first to last epoch plus one interval
    std::optional<double> interval;  // [s]
};

OutputPaths longOutputPaths(const std::filesystem::path& folder, const LongNameParts& parts);

// Seconds from `from` to `to`.
double secondsBetween(const EpochTime& from, const EpochTime& to);

}  // namespace zev::rinex
