// A progress that keeps every percentage shown, for the tests of what drives it.
#pragma once

#include <string_view>
#include <vector>

#include "zevconv/progress/wait.h"

namespace zev::conv {

class RecordingProgress : public VWaitAbstract {
  public:
    RecordingProgress() = default;
    // Records into `into`, which outlives this progress.
    explicit RecordingProgress(std::vector<int>& into) : m_into(&into) {}

    std::vector<int> percents;  // when recording into no other list

  private:
    void showTitle(std::string_view) override {}
    void showProgress(int percent) override { (m_into ? *m_into : percents).push_back(percent); }

    std::vector<int>* m_into = nullptr;
};

}  // namespace zev::conv
