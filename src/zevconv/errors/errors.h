// Error objects of the converter library. Everything that cannot go on raises one; each
// conversion pass catches them and turns them into a result code.
#pragma once

#include <stdexcept>
#include <string>

namespace zevconv {

// Base of every error object of the library; carries its message text.
class VXBase : public std::runtime_error {
public:
    explicit VXBase(const std::string& message) : std::runtime_error(message) {}
};

// Raised by the log parser while a block is being built; the parser absorbs it.
class VXLogData : public VXBase {
public:
    using VXBase::VXBase;
};

}  // namespace zevconv
