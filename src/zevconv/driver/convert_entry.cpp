// ConvertZEVtoPloten: converts one receiver log into a post-processing project.
#include <cstdint>

#include "platform/export.h"

namespace {
constexpr std::int32_t kNotImplemented = static_cast<std::int32_t>(0x80004001u);  // E_NOTIMPL
}

// The conversion passes arrive with the driver; until then every call reports E_NOTIMPL.
ZEV_EXPORT std::int32_t ConvertZEVtoPloten(const char* /*logPath*/, const char* /*outputPath*/) {
    return kNotImplemented;
}
