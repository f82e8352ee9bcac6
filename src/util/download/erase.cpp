#include "util/download/erase.h"

#include <fmt/format.h>

namespace zev::util {

std::optional<unsigned> eraseMemory(link::Link& link) {
    // The replies do not decide: a receiver that erased and went quiet has an empty table.
    link.EraseMemory();
    while (!link.ReadAllocationTable()) {
        if (link.aborted()) {
            return std::nullopt;
        }
    }
    return link.allocation().fileCount;
}

std::string notErasedMessage(unsigned filesLeft) {
    return fmt::format("A memória não foi apagada: o receptor ainda guarda {} arquivo(s).",
                       filesLeft);
}

}  // namespace zev::util
