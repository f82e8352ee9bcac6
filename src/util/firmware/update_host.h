// What a firmware update needs from its caller, the window or the command-line tool: its
// abort flag, its user interface kept alive, its pauses, and where its reports go (texts in
// UTF-8).
#pragma once

#include <chrono>
#include <string_view>

namespace zev::firmware {

class UpdateHost {
  public:
    virtual ~UpdateHost() = default;

    // The window's abort flag: raised by "Sair", by closing the window and by an update that
    // failed (the window then closes); cleared each time the window is shown.
    bool aborted() const { return m_aborted; }
    void raiseAbort() { m_aborted = true; }
    void clearAbort() { m_aborted = false; }

    // From the erase of the receiver's program until the new one is verified: stopping then
    // leaves the receiver without a working firmware.
    bool withoutFirmware() const { return m_withoutFirmware; }
    void setWithoutFirmware(bool without) { m_withoutFirmware = without; }

    virtual void beep() {}
    virtual void showStatus(std::string_view /*text*/) {}
    // 0 to 100.
    virtual void showProgress(int /*percent*/) {}
    // Shows `percent` when it differs from the last one shown.
    void setProgress(int percent);
    // A modal message with an OK button.
    virtual void showMessage(std::string_view message) = 0;
    // Lets the user interface handle its pending events ("Sair" clicks, timer ticks).
    virtual void pumpEvents() {}
    // Waits `duration` while events go on; ends early once the abort flag is up.
    virtual void pause(std::chrono::milliseconds duration);

  private:
    bool m_aborted = false;
    bool m_withoutFirmware = false;
    int m_percent = -1;
};

}  // namespace zev::firmware
