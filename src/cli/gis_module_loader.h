// Loads the GIS writer's module (export/gis_module.h) from the running program's folder, once.
#pragma once

#include "export/gis_module.h"

namespace zev::cli {

// The module's table; loaded at the first call and kept for the process's life. Throws
// exporter::ExportError "cannot load libzev_gis.so: WHY" when the module is missing or broken.
const exporter::GisModule& gisModule();

}  // namespace zev::cli
