// The RINEX header texts the utility passes to the library: its program name, and its agency
// as the run-by agency and the marker name.
#pragma once

#include "rinex/conversion.h"

namespace zev::cli {

inline rinex::Options utilityRinexOptions() {
    rinex::Options options;
    options.header.program = "Util Norvath ZEV";
    options.header.runBy = "Norvath";
    options.header.markerName = "Norvath";
    return options;
}

}  // namespace zev::cli
