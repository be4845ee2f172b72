// The command line's arguments as UTF-8, which the options and the paths
// built from them take.
#ifndef SLIDE_RENDER_ARGUMENTS_H
#define SLIDE_RENDER_ARGUMENTS_H

#include <string>
#include <vector>

namespace render {

// The arguments after the program's name. On Windows they are read from the
// wide command line, since argv holds them in the ANSI code page, which
// cannot spell every file name; elsewhere they are argv as given.
std::vector<std::string> Utf8Arguments(int argc, char** argv);

} // namespace render

#endif
