// ConvertZEVtoPloten: converts one receiver log into a post-processing project.
#include <cstdint>

#include "zevconv/driver/conversion.h"
#include "zevconv/driver/convert_entry.h"

ZEV_EXPORT std::int32_t ConvertZEVtoPloten(const char* logPath, const char* outputPath) {
    try {
        return zev::conv::ConvertLog(logPath, outputPath);
    } catch (...) {
        return zev::conv::ResultFromCurrentError();
    }
}
