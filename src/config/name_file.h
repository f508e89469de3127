// The name file "MORVEX.NAM": 47 positional lines, one path each, read once
// at start-up. Line n always names the same file:
//   1 RunFile, 2-6 the pure component directory, 7-8 the journal file,
//   9-14 VLE, 15-20 LLE, 21-26 HE, 27-35 ACT (with its work files on
//   29-31), 36-41 GLE, 42-47 CPE.
#ifndef MORVEX_CONFIG_NAME_FILE_H_
#define MORVEX_CONFIG_NAME_FILE_H_

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "common/file.h"

namespace morvex {

inline constexpr char kNameFileName[] = "MORVEX.NAM";
inline constexpr int kNameFileLines = 47;
inline constexpr size_t kNameLength = 255;  // characters of a path

class NameFile {
 public:
  // The path on line `line` (1 to 47): the line's first 255 characters
  // without their trailing blanks.
  const std::string& name(int line) const { return names_.at(static_cast<size_t>(line)); }
  void set_name(int line, std::string path) {
    names_.at(static_cast<size_t>(line)) = std::move(path);
  }
  // What reading the file found probably wrong, one report a line ("
  // WARNING: ..."), for standard error.
  const std::vector<std::string>& warnings() const { return warnings_; }
  void add_warning(std::string warning) { warnings_.push_back(std::move(warning)); }

 private:
  std::array<std::string, kNameFileLines + 1> names_;  // [0] unused
  std::vector<std::string> warnings_;
};

// What start-up keeps for the whole run: the 47 names and the RunFile, which
// is held open (and never written) until the program ends.
struct StartupFiles {
  NameFile names;
  std::unique_ptr<File> run_file;
};

// Reads the 47 names from the name file at `path`, which the reports name
// as it is given. A name file that is missing, unreadable or shorter than 47
// lines, or whose path on a line holds a NUL byte (no file has such a name:
// the system would take the path cut short at it), ends the program with
// status 2. A line longer than a path is read as its first 255 characters
// and warned of.
NameFile ReadNames(FileSystem& file_system, const std::string& path);

// Reads "MORVEX.NAM" from the working directory and opens the RunFile,
// creating it empty when it is missing. A name file that is missing,
// unreadable or shorter than 47 lines, and a RunFile that cannot be opened,
// end the program with status 2.
StartupFiles ReadNameFile(FileSystem& file_system);

}  // namespace morvex

#endif  // MORVEX_CONFIG_NAME_FILE_H_
