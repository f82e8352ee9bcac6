// The progress that a conversion reports, seen by the conversion passes through VWaitAbstract.
// The checks of the arguments are the interface's own; implementations only show the values.
#pragma once

#include <cstdint>
#include <string_view>

namespace zev::conv {

class VWaitAbstract {
  public:
    virtual ~VWaitAbstract() = default;

    // Sets the caption; `text` is required, `flags` must be 0.
    bool SetTitle(const char* text, std::uint32_t flags = 0);
    // Bar to 0; `flags` must be 0.
    bool Begin(std::uint32_t flags = 0);
    // Bar to 100; `flags` must be 0.
    bool End(std::uint32_t flags = 0);
    // Bar to `percent`, which must lie from 0 to 100; `flags` must be 0.
    bool SetProgress(std::int32_t percent, std::uint32_t flags = 0);

  private:
    virtual void showTitle(std::string_view text) = 0;
    virtual void showProgress(int percent) = 0;
};

// A progress that shows nothing: for callers without a user interface of their own.
class VWaitSilent : public VWaitAbstract {
  private:
    void showTitle(std::string_view) override {}
    void showProgress(int) override {}
};

}  // namespace zev::conv
