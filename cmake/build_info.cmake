# Writes the source file that tells the programs their version and the commit
# they were built from. Run at every build (cmake -P), it rewrites OUTPUT only
# when what it holds changes, so an unchanged tree rebuilds nothing.
#   VERSION     the project's version
#   COMMIT      the commit, when the builder names it (a source tarball has no
#               repository); empty: asked of git in SOURCE_DIR, where there is one
#   SOURCE_DIR  the top of the source tree
#   OUTPUT      the source file to write
if(NOT COMMIT)
  find_package(Git QUIET)
  if(GIT_FOUND AND EXISTS ${SOURCE_DIR}/.git)
    execute_process(COMMAND ${GIT_EXECUTABLE} -C ${SOURCE_DIR} rev-parse --short=12 HEAD
                    OUTPUT_VARIABLE COMMIT OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE git_status ERROR_QUIET)
    if(NOT git_status EQUAL 0)
      set(COMMIT "")
    else()
      # Sources changed since that commit are part of the build too.
      execute_process(COMMAND ${GIT_EXECUTABLE} -C ${SOURCE_DIR} diff --quiet HEAD -- src
                      RESULT_VARIABLE dirty ERROR_QUIET)
      if(NOT dirty EQUAL 0)
        string(APPEND COMMIT "-modified")
      endif()
    endif()
  endif()
endif()
set(text "// Written by cmake/build_info.cmake at build time; do not edit.
#include \"common/build_info.h\"

namespace morvex {

std::string_view ProjectVersion() { return \"${VERSION}\"; }
std::string_view BuildCommit() { return \"${COMMIT}\"; }

}  // namespace morvex
")
set(old "")
if(EXISTS ${OUTPUT})
  file(READ ${OUTPUT} old)
endif()
if(NOT old STREQUAL text)
  file(WRITE ${OUTPUT} "${text}")
endif()
