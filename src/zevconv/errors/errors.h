// Error objects of the converter library. Everything that cannot go on raises one; each
// conversion pass catches them and turns them into a result code (suite/results/results.h).
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "suite/results/results.h"

namespace zev::conv {

// The suite's result codes, which the converter returns as they are.
using suite::kEFail;
using suite::kEOutOfMemory;
using suite::kEPointer;
using suite::kOk;
using suite::kStgEAccessDenied;
using suite::kStgEDiskIsWriteProtected;
using suite::kStgEFileNotFound;
using suite::kStgEMediumFull;
using suite::kStgEWriteFault;
using suite::Result;
using suite::resultCode;

// Base of every error object of the library; carries its message text.
class VXBase : public std::runtime_error {
  public:
    explicit VXBase(const std::string& message) : std::runtime_error(message) {}
};

// The kinds of a failed assertion that the library raises; AssertionMessage names every kind
// from 0 to 7.
enum class AssertKind : std::uint16_t {
    General = 0,
    NullPointer = 2,
};

// Set in the kind given to AssertPointer: build the message only, raise nothing.
inline constexpr std::uint16_t kAssertBuildMessageOnly = 0x8000;

// "Assertion Failed: " + kind name + source file + " - line " + line. Kinds outside 0 to 7
// (bit 15 ignored) are named "Unknown".
std::string AssertionMessage(std::uint16_t kind, const char* file, long line);

// A programming error: a value outside its allowed range.
class VXAssert : public VXBase {
  public:
    VXAssert(const char* file, long line, std::uint16_t kind);

    const std::string& file() const { return m_file; }
    long line() const { return m_line; }
    std::uint16_t kind() const { return m_kind; }

  private:
    std::string m_file;
    long m_line;
    std::uint16_t m_kind;
};

// A required pointer or object that is missing.
class VXInvalidPtr : public VXAssert {
  public:
    using VXAssert::VXAssert;
};

// A failing result code turned into an error.
class VXCOMError : public VXBase {
  public:
    explicit VXCOMError(Result result);

    Result result() const { return m_result; }

  private:
    Result m_result;
};

// Raised when the progress window cannot be made.
class VXProgressBarZEVException : public VXBase {
  public:
    using VXBase::VXBase;
};

// Raised by the log parser while a block is being built; the parser absorbs it.
class VXLogData : public VXBase {
  public:
    using VXBase::VXBase;
};

// Raises a VXAssert of kind General.
[[noreturn]] void Assert(const char* file, long line);

// Raises Assert at the caller's place when `condition` is false. (The builtins name the
// caller's place with every compiler we build with, where std::source_location does not.)
inline void AssertThat(bool condition, const char* file = __builtin_FILE(),
                       long line = __builtin_LINE()) {
    if (!condition) {
        Assert(file, line);
    }
}

// Raises a VXInvalidPtr of `kind`; with kAssertBuildMessageOnly set in `kind` it only returns
// the message.
std::string AssertPointer(const char* file, long line, std::uint16_t kind);

// Raises AssertPointer (kind NullPointer) at the caller's place when `pointer` is null.
template <typename T>
void AssertNotNull(const T* pointer, const char* file = __builtin_FILE(),
                   long line = __builtin_LINE()) {
    if (pointer == nullptr) {
        AssertPointer(file, line, static_cast<std::uint16_t>(AssertKind::NullPointer));
    }
}

// Raises a VXCOMError carrying `result`.
[[noreturn]] void RaiseResult(Result result);

// The result code that stands for the error being handled; call it inside a catch block.
// A VXCOMError gives its code, memory exhaustion E_OUTOFMEMORY; anything else E_FAIL, and then
// the floating-point environment is reset (a processor fault may have left it changed).
Result ResultFromCurrentError();

}  // namespace zev::conv
