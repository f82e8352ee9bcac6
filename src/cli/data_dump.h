// What `zev dump` shows of the files a conversion writes: the suite's data files (".POS",
// ".OBS", ".ORB"; other types with their header only), tag files (".TAG") and project files
// (".GPS"), as one JSON document, and that document as indented text.
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

namespace zev::cli {

// A file that is neither a data file nor a project file, or cannot be read.
class DumpError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A tag file for programs, as its tree of definitions and objects with their fields, or for
// people, as the lines its printer lists.
enum class TagFileForm { Tree, Listing };

// The fields in the order of the file.
nlohmann::ordered_json dumpFile(const std::filesystem::path& path,
                                TagFileForm tagForm = TagFileForm::Tree);

// Objects as "key: value" lines, nested ones indented, array items led by "- ".
std::string indentedText(const nlohmann::ordered_json& document);

}  // namespace zev::cli
