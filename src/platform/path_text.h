// Paths as texts. Inside the programs and libraries a path held as a text is UTF-8 on every
// system (std::filesystem::path::string() gives that on Windows too); texts that come in
// from outside in the system's code page (the exported entries' arguments, which are ANSI on
// Windows) are converted once where they enter.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace zev::platform {

// The path named by a UTF-8 text. A plain std::filesystem::path(std::string) would read the
// text in the C library's code page on Windows and lose every accented letter.
std::filesystem::path pathFromText(std::string_view utf8);

// `text` in the system's code page (ANSI on Windows) as UTF-8; unchanged where the code page
// is UTF-8 already. nullptr gives an empty text.
std::string textFromSystemCodePage(const char* text);

// The program's arguments as UTF-8: on Windows read from the wide command line (`argv` is in the
// ANSI code page there and loses what it lacks), elsewhere `argv` itself.
std::vector<std::string> commandLineArguments(int argc, char** argv);

}  // namespace zev::platform
