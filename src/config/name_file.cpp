#include "config/name_file.h"

#include "common/failure.h"
#include "common/text_file.h"

namespace morvex {
namespace {

constexpr char kNameFileRole[] = "NameFile";

}  // namespace

NameFile ReadNames(FileSystem& file_system, const std::string& path) {
  FileError error;
  std::unique_ptr<File> file = file_system.Open(path, OpenStatus::kOld, Access::kRead, &error);
  if (!file) {
    FailInput({kNameFileRole, path, 0}, 0, 0, "CANNOT BE OPENED (" + UpperCase(error.reason) + ")");
  }
  TextInput input(kNameFileRole, path, std::move(file));
  NameFile names;
  // Lines after the 47th are never read, so extra ones pass without a report.
  for (int line = 1; line <= kNameFileLines; ++line) {
    std::string_view text;
    if (!input.ReadLine(&text)) {
      FailInput(
          {kNameFileRole, path, line}, 0, 0,
          "THE FILE ENDS HERE; " + std::to_string(kNameFileLines) + " LINES OF PATHS ARE EXPECTED");
    }
    // Tested before the cut below, so that the warning can give the line's full length.
    if (text.size() > kNameLength) {
      names.add_warning(" WARNING: " + std::string(kNameFileRole) + " " + path + " LINE " +
                        std::to_string(line) + ": THE LINE HAS " + std::to_string(text.size()) +
                        " CHARACTERS; ONLY THE FIRST " + std::to_string(kNameLength) +
                        " FORM THE PATH");
    }
    // Cutting first means a NUL byte past column 255 is not refused.
    text = text.substr(0, kNameLength);
    const size_t nul = text.find('\0');
    if (nul != text.npos) {
      const int column = static_cast<int>(nul) + 1;
      FailInput({kNameFileRole, path, line}, column, column,
                "THE PATH HOLDS A NUL BYTE; NO FILE CAN BE NAMED WITH ONE");
    }
    // Only trailing blanks go: "A.DAT  " gives last = 4 and keeps 5 characters. An empty or
    // all-blank line gives npos and is stored as an empty path.
    size_t last = text.find_last_not_of(' ');
    names.set_name(line, std::string(text.substr(0, last == text.npos ? 0 : last + 1)));
  }
  input.Close();
  return names;
}

StartupFiles ReadNameFile(FileSystem& file_system) {
  StartupFiles startup;
  startup.names = ReadNames(file_system, kNameFileName);
  FileError error;

  const std::string& run_path = startup.names.name(1);
  startup.run_file = file_system.Open(run_path, OpenStatus::kUnknown, Access::kReadWrite, &error);
  if (!startup.run_file) {
    FailInput({"RunFile", run_path + " (" + kNameFileName + " LINE 1)", 0}, 0, 0,
              "CANNOT BE OPENED OR CREATED (" + UpperCase(error.reason) + ")");
  }
  return startup;
}

}  // namespace morvex
