/*
 * Checks a receiver log before its conversion. CheckLogAccess tells a missing file apart from one
 * that cannot be read. The path overload runs that check, opens the file and turns anything raised
 * into a result code. The stream overload parses the first data block and lets its errors reach
 * the caller.
 */
#include "zevconv/driver/log_header.h"

#include <fstream>
#include <optional>
#include <system_error>
#include <variant>

#include "platform/path_text.h"
#include "zevconv/parser/log_parser.h"

namespace zev::conv {

namespace fs = std::filesystem;
namespace identification = zev::log::identification;

Result CheckLogAccess(const fs::path& logPath) {
    std::error_code error;
    const fs::file_status status = fs::status(logPath, error);
    // Tested before `error`, so a missing file gives FileNotFound and not access denied.
    if (status.type() == fs::file_type::not_found) {
        return kStgEFileNotFound;
    }
    // The temporary stream proves the file opens for reading and is closed again at once.
    if (error || !fs::is_regular_file(status) || !std::ifstream(logPath, std::ios::binary)) {
        return kStgEAccessDenied;
    }
    return kOk;
}

Result ReadLogHeader(const char* logPath, LogHeader* header) {
    try {
        if (logPath == nullptr || header == nullptr) {
            return kEPointer;
        }
        const fs::path path = platform::pathFromText(logPath);
        if (const Result access = CheckLogAccess(path); access != kOk) {
            return access;
        }
        std::ifstream log(path, std::ios::binary);
        if (!log) {
            return kStgEAccessDenied;
        }
        return ReadLogHeader(log, *header);
    } catch (...) {
        return ResultFromCurrentError();
    }
}

Result ReadLogHeader(std::istream& log, LogHeader& header) {
    VLogParserZEV parser(log, kNoLimit);
    // Only the first data block is read; any other block kind, or none at all, counts as no
    // identification block.
    const std::optional<VLogBlock> first = parser.NextData();
    const auto* block = first ? std::get_if<VLogDataMarconiZEV12>(&*first) : nullptr;
    if (block == nullptr) {
        return kNoIdentificationBlock;
    }
    const rawlog::Identification fields = block->Fields();
    // A log naming neither raw data nor positions fails, and so does a recording mode of 2 or
    // more, even with good flags.
    if ((fields.contentFlags & (identification::kContentRaw | identification::kContentPositions)) ==
            0 ||
        fields.recordingMode > 1) {
        return kUnusableContentFlags;
    }
    header = block->image;
    return kOk;
}

}  // namespace zev::conv
