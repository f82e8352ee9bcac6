// Parses arbitrary bytes as a data file's header area; a header that parses is written back
// and must parse to the same values.
#include <cstdint>
#include <cstdlib>

#include "suite/files/data_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto area = zev::suite::ReadHeaderArea({data, size}, std::nullopt);
    if (!area) {
        return 0;
    }
    std::array<std::uint8_t, zev::suite::kFileHeaderSize> header{};
    area->file.write(header);
    const auto again = zev::suite::FileHeader::read(header, area->file.fileType);
    if (!again || again->year != area->file.year || again->flags != area->file.flags) {
        std::abort();
    }
    return 0;
}
