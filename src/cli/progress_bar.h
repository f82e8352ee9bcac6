// A progress bar on stderr for the commands that run long, redrawn when the percentage
// changes and wiped before other output and when it goes.
#pragma once

#include <string>

namespace zev::cli {

class ProgressBar {
  public:
    explicit ProgressBar(std::string label) : m_label(std::move(label)) {}
    ~ProgressBar() { clear(); }
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    void show(int percent);
    // Changes the text beside the bar; the next show() draws it.
    void setLabel(std::string label) {
        m_label = std::move(label);
        m_percent = -1;
    }
    // Wipes the bar, so that a line can be printed; the next show() draws it again.
    void clear();

  private:
    std::string m_label;
    int m_percent = -1;
    bool m_drawn = false;
};

}  // namespace zev::cli
