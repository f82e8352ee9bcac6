// Erasing the receiver's file memory. The receiver's replies to H do not show that anything was
// erased, so the allocation table is read back: only an empty table is a done erase.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "util/link/session.h"

namespace zev::util {

inline constexpr std::string_view kErasedStatus = "Memória apagada.";

// Erases the memory over a connected session and reads the allocation table back. The number of
// files the receiver still holds (0: erased), or nothing when the connection ended (a lost
// receiver has been reported by the link).
std::optional<unsigned> eraseMemory(link::Session& session);

// The message for an erase that left `filesLeft` files in the memory.
std::string notErasedMessage(unsigned filesLeft);

}  // namespace zev::util
