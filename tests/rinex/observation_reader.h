// A reader of the observation records of RINEX 2.11 and 3.04 files as this library writes them,
// to compare the two versions of one log record by record.
#pragma once

#include <string>
#include <vector>

namespace zev::rinex::test {

struct ObservationRecord {
    // "yyyy mm dd hh mm ss.sssssss"; empty for an event written without its epoch.
    std::string time;
    int flag = 0;
    // An epoch: "Gnn C1 L1 LLI D1" for each satellite, the field texts trimmed; an event: its
    // header records, whole.
    std::vector<std::string> lines;

    bool operator==(const ObservationRecord&) const = default;
};

// The records after "END OF HEADER"; the version is read from the first line. Throws
// std::runtime_error on a line that does not read as expected.
std::vector<ObservationRecord> readObservationRecords(const std::string& observationFile);

}  // namespace zev::rinex::test
