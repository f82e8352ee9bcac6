// The module's entry: the writer's functions as one table.
#include "export/gis_module.h"

#include "platform/export.h"

ZEV_EXPORT const zev::exporter::GisModule* zevGisModule() noexcept {
    static constexpr zev::exporter::GisModule kModule{
        .prepareTarget = zev::exporter::prepareTarget,
        .countsOf = zev::exporter::countsOf,
        .writeFeatures = zev::exporter::writeFeatures,
    };
    return &kModule;
}
