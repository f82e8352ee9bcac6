/*
 * Redraws one stderr line in place with a carriage return, skips a repeat of the percentage
 * already drawn, and erases that line on clear().
 */
#include "cli/progress_bar.h"

#include <fmt/core.h>

#include <cstdio>

namespace zev::cli {

void ProgressBar::show(int percent) {
    if (percent == m_percent && m_drawn) {
        return;
    }
    m_percent = percent;
    constexpr int kWidth = 30;
    // Integer division: 47% fills 47*30/100 = 14 of the 30 cells.
    const int filled = percent * kWidth / 100;
    fmt::print(stderr, "\r[{:#<{}}{:<{}}] {:3}%  {}", "", filled, "", kWidth - filled, percent,
               m_label);
    std::fflush(stderr);
    m_drawn = true;
}

void ProgressBar::clear() {
    if (m_drawn) {
        std::fputs("\r\033[K", stderr);
        std::fflush(stderr);
        m_drawn = false;
    }
}

}  // namespace zev::cli
