// One call that exports logs (or converted projects) into a GIS or CAD file, for a program
// that shows its own progress (the utility's "Exportar para GIS..." can call it as it is).
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "export/features.h"
#include "export/gis_writer.h"

namespace zev::exporter {

struct ExportReport {
    WrittenCounts written;
    // One line for each log that could not be read and each feature left out (for want of a
    // position, or dropped for inconsistent events), in the order of the logs; the export goes
    // on without them.
    std::vector<std::string> problems;
    std::size_t failedLogs = 0;
};

// Hears the whole export's progress, 0 to 100, on the calling thread.
using ExportProgress = std::function<void(int percent)>;

// Exports `paths` (receiver logs, or ".GPS" projects) into `target`, one after the other on the
// calling thread: reading them is 0 to 90 %, writing the rest. The target is checked before
// any log is read; an unknown format or coordinate system, or an existing target without
// `options.overwrite`, throws ExportError and nothing is written, as does a failure of the
// writing itself (an older target is then kept). A log that cannot be read is left out and
// named in the report; when none can be read nothing is written (`written` stays empty).
ExportReport exportLogs(const std::vector<std::filesystem::path>& paths,
                        const std::filesystem::path& target, const ExportOptions& options,
                        const ExportProgress& progress = {});

}  // namespace zev::exporter
