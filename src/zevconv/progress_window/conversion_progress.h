// The progress a conversion shows, as its driver makes it; plain C++ over the window.
#pragma once

#include <memory>
#include <string_view>

#include "zevconv/progress/wait.h"

namespace zev::conv {

// The progress of a conversion: the window, showing `textLine`, when the calling thread runs
// the process's QApplication, otherwise a progress that shows nothing. Raises
// VXProgressBarZEVException when the window cannot be made.
std::unique_ptr<VWaitAbstract> CreateConversionProgress(std::string_view textLine = {});

}  // namespace zev::conv
