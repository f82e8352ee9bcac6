// The result codes that the suite's components return and the converter passes on, with their
// texts. Result codes are signed 32-bit values in the COM layout: bit 31 set means failure, bits
// 16 to 27 the facility, bits 0 to 15 the code. Zero and small positive values are successes.
#pragma once

#include <cstdint>
#include <new>
#include <string>

namespace zev::suite {

using Result = std::int32_t;

constexpr Result resultCode(std::uint32_t bits) {
    return static_cast<Result>(bits);
}

// The platform's codes.
inline constexpr Result kOk = 0;
inline constexpr Result kEndOfSequence = 1;  // S_FALSE
inline constexpr Result kEPointer = resultCode(0x80004003u);
inline constexpr Result kEFail = resultCode(0x80004005u);
inline constexpr Result kEOutOfMemory = resultCode(0x8007000Eu);
inline constexpr Result kInvalidArgument = resultCode(0x80070057u);
inline constexpr Result kStgEFileNotFound = resultCode(0x80030002u);
inline constexpr Result kStgEAccessDenied = resultCode(0x80030005u);
inline constexpr Result kStgEDiskIsWriteProtected = resultCode(0x80030013u);
inline constexpr Result kStgEWriteFault = resultCode(0x8003001Du);
inline constexpr Result kStgEMediumFull = resultCode(0x80030070u);

// The observation sink's refusals: "Invalid data found." and "Can only add data in a forward
// moving time way."
inline constexpr Result kInvalidData = resultCode(0x81260073u);
inline constexpr Result kTimeNotForward = resultCode(0x81260077u);

// The tag store's codes; the message table has their texts.
inline constexpr Result kTagFileNotOpened = resultCode(0x8004025Bu);
inline constexpr Result kTagNoSuchFile = resultCode(0x8004025Du);
inline constexpr Result kTagNotATagFile = resultCode(0x800402C4u);
inline constexpr Result kTagCannotAddFeature = resultCode(0x8004032Eu);

constexpr bool failed(Result result) {
    return result < 0;
}

// Runs a component operation, turning what it throws into a result code: nothing thrown leaves
// a component.
template <typename Operation>
Result guarded(Operation operation) {
    try {
        return operation();
    } catch (const std::bad_alloc&) {
        return kEOutOfMemory;
    } catch (...) {
        return kEFail;
    }
}

// The text of a message number from the suite's message table (English texts, each ending
// with a line break); a number found nowhere gives "(#R%ld) Internal Software Error." below
// 65536 and "(MC%ld%c%ld) Internal Software Error." above.
std::string LoadMessage(std::uint32_t number);

// The text of a result code: from the message table, else a short description of the standard
// codes, else the text of E_FAIL.
std::string DescribeResult(Result result);

}  // namespace zev::suite
