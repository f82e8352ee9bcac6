// Built without Qt: conversions show no window, and never fail for the lack of one.
#include "zevconv/progress_window/conversion_progress.h"

namespace zev::conv {

std::unique_ptr<VWaitAbstract> CreateConversionProgress(std::string_view /*textLine*/) {
    return std::make_unique<VWaitSilent>();
}

}  // namespace zev::conv
