#include "zevconv/driver/log_header.h"

#include <fstream>
#include <memory>
#include <system_error>

#include "platform/path_text.h"
#include "zevconv/parser/log_parser.h"

namespace zev::conv {

namespace fs = std::filesystem;
namespace identification = zev::log::identification;

Result CheckLogAccess(const fs::path& logPath) {
    std::error_code error;
    const fs::file_status status = fs::status(logPath, error);
    if (status.type() == fs::file_type::not_found) {
        return kStgEFileNotFound;
    }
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
        VLogParserZEV parser(log, kNoLimit);
        const std::unique_ptr<VLogData> first = parser.NextData();
        if (!first || first->type != kTypeIdentification) {
            return kNoIdentificationBlock;
        }
        const auto& block = static_cast<const VLogDataMarconiZEV12&>(*first);
        const std::uint8_t flags = block.image[identification::kContentFlags];
        const std::uint8_t mode = block.image[identification::kRecordingMode];
        if ((flags & (identification::kContentRaw | identification::kContentPositions)) == 0 ||
            mode > 1) {
            return kUnusableContentFlags;
        }
        *header = block.image;
        return kOk;
    } catch (...) {
        return ResultFromCurrentError();
    }
}

}  // namespace zev::conv
