// ConvertZEVtoPloten: converts one receiver log into a post-processing project.
#include <cstdint>

#include "platform/path_text.h"
#include "zevconv/driver/conversion.h"
#include "zevconv/driver/convert_entry.h"

ZEV_EXPORT std::int32_t ConvertZEVtoPloten(const char* logPath, const char* outputPath) {
    try {
        if (logPath == nullptr || outputPath == nullptr) {
            return zev::conv::ConvertLog(logPath, outputPath);  // its answer to a missing path
        }
        // The caller's paths are in the system's code page (ANSI on Windows); inside, UTF-8.
        using zev::platform::textFromSystemCodePage;
        return zev::conv::ConvertLog(textFromSystemCodePage(logPath).c_str(),
                                     textFromSystemCodePage(outputPath).c_str());
    } catch (...) {
        return zev::conv::ResultFromCurrentError();
    }
}
