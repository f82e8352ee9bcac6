/*
 * Holds the host's two shared helpers: progress that is shown only when it changes, and a pause
 * that keeps events flowing.
 */
#include "util/firmware/update_host.h"

#include <algorithm>
#include <thread>

namespace zev::firmware {

void UpdateHost::setProgress(int percent) {
    // m_percent starts at -1, so even a first 0 is shown.
    if (percent != m_percent) {
        m_percent = percent;
        showProgress(percent);
    }
}

void UpdateHost::pause(std::chrono::milliseconds duration) {
    // Short enough slices to keep the user interface responsive while waiting.
    constexpr auto kSlice = std::chrono::milliseconds(5);
    const auto deadline = std::chrono::steady_clock::now() + duration;
    for (;;) {
        pumpEvents();
        const auto remaining = deadline - std::chrono::steady_clock::now();
        if (aborted() || remaining <= std::chrono::steady_clock::duration::zero()) {
            return;
        }
        // A 12 ms pause sleeps 5, 5 and 2 ms, pumping events before each slice.
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(remaining, kSlice));
    }
}

}  // namespace zev::firmware
