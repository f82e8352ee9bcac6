// Error objects of the converter library. Everything that cannot go on raises one; each
// conversion pass catches them and turns them into a result code.
//
// Result codes are signed 32-bit values in the COM layout: bit 31 set means failure, bits 16
// to 27 the facility, bits 0 to 15 the code. Zero and small positive values are successes.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace zev::conv {

using Result = std::int32_t;

constexpr Result resultCode(std::uint32_t bits) {
    return static_cast<Result>(bits);
}

inline constexpr Result kOk = 0;
inline constexpr Result kEPointer = resultCode(0x80004003u);
inline constexpr Result kEFail = resultCode(0x80004005u);
inline constexpr Result kEOutOfMemory = resultCode(0x8007000Eu);
inline constexpr Result kStgEFileNotFound = resultCode(0x80030002u);
inline constexpr Result kStgEAccessDenied = resultCode(0x80030005u);
inline constexpr Result kStgEDiskIsWriteProtected = resultCode(0x80030013u);
inline constexpr Result kStgEWriteFault = resultCode(0x8003001Du);
inline constexpr Result kStgEMediumFull = resultCode(0x80030070u);

// Base of every error object of the library; carries its message text.
class VXBase : public std::runtime_error {
  public:
    explicit VXBase(const std::string& message) : std::runtime_error(message) {}
};

// Kinds of a failed assertion; the names appear in the assertion message.
enum class AssertKind : std::uint16_t {
    General = 0,
    Unknown = 1,
    NullPointer = 2,
    BadCast = 3,
    QueryInterfaceFailed = 4,
    NullPointerAfterCast = 5,
    NullPointerOrQueryInterfaceFailed = 6,
    InvalidPointer = 7,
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

// Something that may know better texts for result codes (the tag store, for one).
class ErrorInformation {
  public:
    virtual ~ErrorInformation() = default;
    virtual std::optional<std::string> Describe(Result result) const = 0;
};

// The text of a message number from the library's message table (English texts, each ending
// with a line break); a number found nowhere gives "(#R%ld) Internal Software Error." below
// 65536 and "(MC%ld%c%ld) Internal Software Error." above.
std::string LoadMessage(std::uint32_t number);

// The text of a result code: from `information` when it knows one (at most 4096 characters),
// else from the message table, else a short description of the standard codes, else the text
// of E_FAIL.
std::string DescribeResult(Result result, const ErrorInformation* information = nullptr);

}  // namespace zev::conv
