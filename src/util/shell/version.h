// The program's version text, shown in the main window's caption and in the about box.
#pragma once

#include <QString>

namespace zev::util {

// On Windows the "FileVersion" of the program file's own version resource, read from the
// string table of the first language and code page its translation list names, or empty when
// the program has no such resource. Elsewhere the version the program was built with.
QString programVersion();

}  // namespace zev::util
