// The main window's RINEX entries: "Rinex 2" and "Rinex 3", each complete or raw data only.
#pragma once

#include "util/converters/zev_to_rinex.h"
#include "util/shell/main_window.h"

namespace zev::util {

// Attaches the four entries; each converts the chosen log through `rinex` with its own switches
// and version. `rinex` must outlive `window`'s use of the entries.
void attachRinexExports(TFMain& window, TZevToRinex& rinex);

}  // namespace zev::util
