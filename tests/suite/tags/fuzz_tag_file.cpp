// Any bytes given as a tag file either decode into a tree or raise TagFileError; a decoded
// tree encodes and decodes to itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "suite/tags/tag_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    zev::suite::TagFile file;
    try {
        file = zev::suite::DecodeTagFile({data, size});
    } catch (const zev::suite::TagFileError&) {
        return 0;
    }
    // NaN values compare unequal; the bytes must still come back the same.
    const auto bytes = zev::suite::EncodeTagFile(file, 2026);
    if (zev::suite::EncodeTagFile(zev::suite::DecodeTagFile(bytes), 2026) != bytes) {
        std::abort();
    }
    return 0;
}
