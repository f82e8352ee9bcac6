// Older files in the place of a conversion's outputs. The platform the converter was made for
// refuses to delete a read-only file; the converter keeps that rule everywhere, so a read-only
// older output is never replaced nor deleted, whoever runs the conversion.
#pragma once

#include <filesystem>

namespace zev::conv {

// Whether `path` exists and its owner may not write it.
bool IsReadOnlyFile(const std::filesystem::path& path);

// Removes an older output so that it can be made anew; false when it stays (read-only, or the
// removal failed). A missing file is no obstacle.
bool RemoveOlderOutput(const std::filesystem::path& path);

}  // namespace zev::conv
