// What a program built from this tree says of itself: the project's version
// and the commit it was built from. The build writes the two functions below
// (cmake/build_info.cmake).
#ifndef MORVEX_COMMON_BUILD_INFO_H_
#define MORVEX_COMMON_BUILD_INFO_H_

#include <string>
#include <string_view>

namespace morvex {

// The project's version, as CMakeLists.txt sets it ("1.0.0").
std::string_view ProjectVersion();

// The commit the program was built from, "-modified" after it when sources
// under src/ differed from it; empty where that is not known.
std::string_view BuildCommit();

// The line `--version` prints for `program`: "morvex 1.0.0 (commit 0123abcd)",
// or "morvex 1.0.0" where the commit is not known; without a line end.
std::string VersionLine(std::string_view program);

}  // namespace morvex

#endif  // MORVEX_COMMON_BUILD_INFO_H_
