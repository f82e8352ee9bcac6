// The report as text for a terminal (80 columns), and the times it shows.
#pragma once

#include <string>

#include "qc/report.h"

namespace zev::qc {

// "2026-03-14 10:00:00.0" for GPS seconds since 1980-01-06 (GPS time, no leap seconds).
std::string gpsTimeText(double gpsSeconds);

// "1 h 05 min 30 s", "45 s".
std::string durationText(double seconds);

// The summary: session, satellites, signal, ephemerides, positions and the verdict.
std::string textReport(const Report& report);

}  // namespace zev::qc
