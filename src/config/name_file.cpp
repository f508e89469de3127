#include "config/name_file.h"

#include "common/failure.h"
#include "common/text_file.h"

namespace morvex {
namespace {

constexpr char kNameFileRole[] = "NameFile";

}  // namespace

StartupFiles ReadNameFile(FileSystem& file_system) {
  FileError error;
  std::unique_ptr<File> file =
      file_system.Open(kNameFileName, OpenStatus::kOld, Access::kRead, &error);
  if (!file) {
    FailInput({kNameFileRole, kNameFileName, 0}, 0, 0,
              "CANNOT BE OPENED (" + UpperCase(error.reason) + ")");
  }
  TextInput input(kNameFileRole, kNameFileName, std::move(file));
  StartupFiles startup;
  for (int line = 1; line <= kNameFileLines; ++line) {
    std::string_view text;
    if (!input.ReadLine(&text)) {
      FailInput(
          {kNameFileRole, kNameFileName, line}, 0, 0,
          "THE FILE ENDS HERE; " + std::to_string(kNameFileLines) + " LINES OF PATHS ARE EXPECTED");
    }
    text = text.substr(0, kNameLength);
    size_t last = text.find_last_not_of(' ');
    startup.names.set_name(line, std::string(text.substr(0, last == text.npos ? 0 : last + 1)));
  }
  input.Close();

  const std::string& run_path = startup.names.name(1);
  startup.run_file = file_system.Open(run_path, OpenStatus::kUnknown, Access::kReadWrite, &error);
  if (!startup.run_file) {
    FailInput({"RunFile", run_path + " (" + kNameFileName + " LINE 1)", 0}, 0, 0,
              "CANNOT BE OPENED OR CREATED (" + UpperCase(error.reason) + ")");
  }
  return startup;
}

}  // namespace morvex
