#include "util/firmware/firmware_image.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace zev::firmware {

ImageKind imageKind(const std::filesystem::path& image) {
    const std::string name = image.filename().string();
    if (name.empty()) {
        return ImageKind::None;
    }
    switch (name.front()) {
        case '1':
            return ImageKind::Zev1;
        case '2':
            return ImageKind::ZevA;
        default:
            return ImageKind::None;
    }
}

std::vector<std::uint8_t> loadImage(const std::filesystem::path& image, ImageKind kind) {
    std::ifstream in(image, std::ios::binary);
    if (!in) {
        throw std::runtime_error(image.string() + ": the file cannot be read");
    }
    std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    switch (kind) {
        case ImageKind::Zev1:
            if (bytes.size() < kZev1ImageSize) {
                throw InvalidImage();
            }
            bytes.resize(kZev1ImageSize);
            break;
        case ImageKind::ZevA:
            // A larger image would run into the loader's own memory; an empty one would
            // leave the receiver without firmware.
            if (bytes.empty() || bytes.size() > kZevAImageSize) {
                throw InvalidImage();
            }
            // Padded with the complement of the erased byte: complemented below with the rest.
            bytes.resize(kZevAImageSize, static_cast<std::uint8_t>(~kErasedByte));
            break;
        case ImageKind::None:
            throw InvalidImage();
    }
    std::transform(bytes.begin(), bytes.end(), bytes.begin(),
                   [](std::uint8_t byte) { return static_cast<std::uint8_t>(~byte); });
    return bytes;
}

}  // namespace zev::firmware
