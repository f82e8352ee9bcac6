// An update host that records what the update reports and sleeps through its pauses (the
// simulated target's writes take time), with a hook for what the user does while events are
// handled.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "util/firmware/update_host.h"

namespace zev::firmware::test {

class RecordingHost : public UpdateHost {
  public:
    void beep() override { ++beeps; }
    void showStatus(std::string_view text) override { statuses.emplace_back(text); }
    void showProgress(int percent) override { progress.push_back(percent); }
    void showMessage(std::string_view message) override { messages.emplace_back(message); }
    void pumpEvents() override {
        if (onEvents) {
            onEvents();
        }
    }
    void pause(std::chrono::milliseconds duration) override {
        pauses.push_back(duration);
        std::this_thread::sleep_for(duration);
    }

    // Progress never went back and ended full.
    bool progressRanToFull() const {
        return !progress.empty() && progress.back() == 100 &&
               std::is_sorted(progress.begin(), progress.end());
    }

    int beeps = 0;
    std::vector<std::string> statuses;
    std::vector<int> progress;
    std::vector<std::string> messages;
    std::vector<std::chrono::milliseconds> pauses;
    std::function<void()> onEvents;
};

}  // namespace zev::firmware::test
