// The GIS writer (gis_writer.h) as a module loaded at run time, libzev_gis.so beside the program:
// GDAL and the hundred libraries it pulls in are then loaded only by a program that exports, not
// at every start of zev.
#pragma once

#include <filesystem>
#include <vector>

#include "export/features.h"
#include "export/gis_writer.h"

namespace zev::exporter {

// What the module offers; each call does what its namesake in gis_writer.h does and throws as it
// does. Module and program come from the same build, so C++ types cross between them.
struct GisModule {
    ExportTarget (*prepareTarget)(const std::filesystem::path& target,
                                  const ExportOptions& options);
    WrittenCounts (*countsOf)(const LogFeatures& log);
    WrittenCounts (*writeFeatures)(const ExportTarget& target,
                                   const std::vector<LogFeatures>& logs);
};

inline constexpr const char* kGisModuleFile = "libzev_gis.so";
// The module's one C entry: `const GisModule* zevGisModule()`, never null.
inline constexpr const char* kGisModuleEntry = "zevGisModule";
using GisModuleEntry = const GisModule* (*)();

}  // namespace zev::exporter
