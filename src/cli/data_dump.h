// What `zev dump` shows of the files a conversion writes: the suite's data files (".POS",
// ".OBS", ".ORB"; other types with their header only), tag files (".TAG", as their printer
// lists them) and project files (".GPS"), as one JSON document, and that document as indented
// text.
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

// The fields in the order of the file.
nlohmann::ordered_json dumpFile(const std::filesystem::path& path);

// Objects as "key: value" lines, nested ones indented, array items led by "- ".
std::string indentedText(const nlohmann::ordered_json& document);

}  // namespace zev::cli
