// Firmware image files (".ZEF"): the first character of the name says which receiver family
// the image is for, and so which programming path installs it; every byte in the file is the
// complement of the byte programmed. In both families a 16-bit program word w is stored as
// the high byte at offset 2w and the low byte at offset 2w + 1.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "format/loader_protocol.h"

namespace zev::firmware {

enum class ImageKind {
    None,  // any other first character: nothing is installed
    Zev1,  // "1": in-system programming over the parallel-port cable
    ZevA,  // "2": the receiver's serial loader
};

inline constexpr std::string_view kImageExtension = ".ZEF";
// "ZEV-1": exactly this many bytes are programmed; a shorter file is refused, the rest of a
// longer one ignored.
inline constexpr std::size_t kZev1ImageSize = 8192;
// "ZEV-A": the loader's whole program memory; a shorter file is padded with erased bytes.
inline constexpr std::size_t kZevAImageSize = loader::kMemorySize;
inline constexpr std::uint8_t kErasedByte = 0xFF;

inline constexpr std::string_view kInvalidImageStatus = "Arquivo inválido !!!";

// Thrown for an image that does not fit its receiver; what() is kInvalidImageStatus.
class InvalidImage : public std::runtime_error {
  public:
    InvalidImage() : std::runtime_error(std::string(kInvalidImageStatus)) {}
};

ImageKind imageKind(const std::filesystem::path& image);

// The bytes to program, complemented back from the file: kZev1ImageSize bytes for "ZEV-1",
// kZevAImageSize (padded with kErasedByte) for "ZEV-A". Throws InvalidImage for a "ZEV-1"
// file shorter than its image, and for a "ZEV-A" file that is empty or larger than the
// receiver's program memory; std::runtime_error when the file cannot be read.
std::vector<std::uint8_t> loadImage(const std::filesystem::path& image, ImageKind kind);

}  // namespace zev::firmware
