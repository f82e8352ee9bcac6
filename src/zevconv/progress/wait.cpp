/*
 * The base class checks the arguments and passes only valid values to the private show hooks.
 * Begin and End go through SetProgress with 0 and 100, so they get the same checks, and every
 * method returns true.
 */
#include "zevconv/progress/wait.h"

#include "zevconv/errors/errors.h"

namespace zev::conv {

bool VWaitAbstract::SetTitle(const char* text, std::uint32_t flags) {
    AssertNotNull(text);
    AssertThat(flags == 0);
    showTitle(text);
    return true;
}

bool VWaitAbstract::Begin(std::uint32_t flags) {
    return SetProgress(0, flags);
}

bool VWaitAbstract::End(std::uint32_t flags) {
    return SetProgress(100, flags);
}

bool VWaitAbstract::SetProgress(std::int32_t percent, std::uint32_t flags) {
    AssertThat(flags == 0);
    AssertThat(percent >= 0 && percent <= 100);
    showProgress(percent);
    return true;
}

}  // namespace zev::conv
