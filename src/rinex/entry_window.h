// The exported entry's window as the entry sees it: it chooses a log when none was passed and
// shows the conversion's progress with its cancel button. Where no window can be shown (no Qt,
// or a caller without a user interface) the entry runs without one.
#pragma once

#include <memory>
#include <string>

#include "rinex/conversion.h"

namespace zev::rinex {

class EntryWindow : public Progress {
  public:
    // The open-file dialog ("Arquivo a exportar para Rinex 2"): the chosen path as UTF-8, empty
    // when cancelled.
    virtual std::string chooseLog() = 0;
    // Shows the window with `logPath` (UTF-8), the progress reset and the cancel cleared.
    virtual void start(const std::string& logPath) = 0;
    virtual void finish() = 0;
};

// The window, when the calling thread can show one; nullptr otherwise.
std::unique_ptr<EntryWindow> openEntryWindow();

}  // namespace zev::rinex
