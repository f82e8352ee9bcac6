// Built without Qt: the entry has no window and converts silently.
#include "rinex/entry_window.h"

namespace zev::rinex {

std::unique_ptr<EntryWindow> openEntryWindow() {
    return nullptr;
}

}  // namespace zev::rinex
