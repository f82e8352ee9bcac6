/*
 * Builds the texts of the library's error objects, raises them, and maps the error being handled
 * back to a result code. Assertion kinds index a name table with the message-only bit masked off.
 */
#include "zevconv/errors/errors.h"

#include <fmt/format.h>

#include <array>
#include <cfenv>
#include <exception>
#include <new>
#include <string_view>

namespace zev::conv {
namespace {

constexpr std::array<std::string_view, 8> kAssertKindNames = {
    "General",
    "Unknown",
    "Null Pointer",
    "Bad Cast",
    "QueryInterface failed",
    "Null Pointer (after cast)",
    "Null Ptr or QI failed",
    "Invalid pointer",
};

}  // namespace

std::string AssertionMessage(std::uint16_t kind, const char* file, long line) {
    // Bit 15 only selects message-only mode, so it is cleared: kind 0x8002 gives index 2, "Null
    // Pointer", while index 9 falls back to "Unknown".
    const std::size_t index = kind & ~kAssertBuildMessageOnly;
    const std::string_view name =
        index < kAssertKindNames.size() ? kAssertKindNames[index] : kAssertKindNames[1];
    // Name and file are joined with no separator; a null file adds nothing.
    return fmt::format("Assertion Failed: {}{} - line {}", name, file ? file : "", line);
}

VXAssert::VXAssert(const char* file, long line, std::uint16_t kind)
    : VXBase(AssertionMessage(kind, file, line)),
      m_file(file ? file : ""),
      m_line(line),
      m_kind(kind) {}

VXCOMError::VXCOMError(Result result) : VXBase(suite::DescribeResult(result)), m_result(result) {}

void Assert(const char* file, long line) {
    throw VXAssert(file, line, static_cast<std::uint16_t>(AssertKind::General));
}

std::string AssertPointer(const char* file, long line, std::uint16_t kind) {
    if (kind & kAssertBuildMessageOnly) {
        return AssertionMessage(kind, file, line);
    }
    throw VXInvalidPtr(file, line, kind);
}

void RaiseResult(Result result) {
    throw VXCOMError(result);
}

Result ResultFromCurrentError() {
    const std::exception_ptr current = std::current_exception();
    // With no exception in flight the pointer is null, and the result is E_FAIL.
    if (current) {
        try {
            std::rethrow_exception(current);
        } catch (const VXCOMError& error) {
            return error.result();
        } catch (const std::bad_alloc&) {
            return kEOutOfMemory;
        } catch (...) {
        }
    }
    // Reached for any other exception, or none at all; the flags and environment are reset before
    // E_FAIL is returned.
    std::feclearexcept(FE_ALL_EXCEPT);
    std::fesetenv(FE_DFL_ENV);
    return kEFail;
}

}  // namespace zev::conv
