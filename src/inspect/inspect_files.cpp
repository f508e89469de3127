#include "inspect/inspect_files.h"

#include <cstring>
#include <filesystem>
#include <system_error>

#include "common/failure.h"

namespace morvex::inspect {
namespace {

// A file opened for reading; writes are refused, so that nothing the
// inspector runs can change a bank.
class ReadOnlyFile final : public File {
 public:
  explicit ReadOnlyFile(std::unique_ptr<File> file) : file_(std::move(file)) {}

  bool ReadAt(uint64_t offset, std::span<std::byte> out, size_t* done, FileError* error) override {
    return file_->ReadAt(offset, out, done, error);
  }
  bool WriteAt(uint64_t, std::span<const std::byte>, FileError* error) override {
    *error = {FileErrorKind::kRefused, "morvex-inspect writes no file"};
    return false;
  }
  bool Size(uint64_t* size, FileError* error) override { return file_->Size(size, error); }
  bool Truncate(uint64_t, FileError* error) override {
    *error = {FileErrorKind::kRefused, "morvex-inspect writes no file"};
    return false;
  }
  bool Sync(FileError*) override { return true; }

 private:
  std::unique_ptr<File> file_;
};

// What a missing file reads as: nothing.
class AbsentFile final : public File {
 public:
  bool ReadAt(uint64_t, std::span<std::byte>, size_t* done, FileError*) override {
    *done = 0;
    return true;
  }
  bool WriteAt(uint64_t, std::span<const std::byte>, FileError* error) override {
    *error = {FileErrorKind::kRefused, "morvex-inspect writes no file"};
    return false;
  }
  bool Size(uint64_t* size, FileError*) override {
    *size = 0;
    return true;
  }
  bool Truncate(uint64_t, FileError* error) override {
    *error = {FileErrorKind::kRefused, "morvex-inspect writes no file"};
    return false;
  }
  bool Sync(FileError*) override { return true; }
};

}  // namespace

InspectFileSystem::InspectFileSystem(std::string name_file) : name_file_(std::move(name_file)) {}

std::unique_ptr<File> InspectFileSystem::Open(const std::string& path, OpenStatus, Access,
                                              FileError* error) {
  const bool is_name_file = path == kNameFileName;
  const std::string real_path = is_name_file ? name_file_ : Resolved(path);
  FileState& state = states_[path];
  std::error_code code;
  state.exists = std::filesystem::exists(real_path, code);
  std::unique_ptr<File> file =
      state.exists ? RealFileSystem().Open(real_path, OpenStatus::kOld, Access::kRead, error)
                   : nullptr;
  state.readable = file != nullptr;
  if (file) {
    if (!file->Size(&state.size, error)) state.readable = false;
    return std::make_unique<ReadOnlyFile>(std::move(file));
  }
  if (state.exists) state.error = error->reason;
  if (is_name_file) {
    if (!state.exists) *error = {FileErrorKind::kNotFound, "no such file"};
    return nullptr;
  }
  return std::make_unique<AbsentFile>();
}

bool InspectFileSystem::Identify(const std::string& path, FileIdentity* identity,
                                 FileError* error) {
  return RealFileSystem().Identify(path == kNameFileName ? name_file_ : Resolved(path), identity,
                                   error);
}

std::string InspectFileSystem::Resolved(const std::string& path) const {
  const std::filesystem::path as_given(path);
  const std::filesystem::path folder = std::filesystem::path(name_file_).parent_path();
  if (as_given.is_absolute() || as_given.has_root_name() || folder.empty()) return path;
  return (folder / as_given).string();
}

const FileState& InspectFileSystem::State(const std::string& path) const {
  static const FileState kNeverOpened;
  auto found = states_.find(path);
  return found == states_.end() ? kNeverOpened : found->second;
}

BankFiles::BankFiles(const std::string& name_file)
    : file_system_(name_file), console_(no_input_, discarded_, discarded_) {
  std::error_code code;
  if (!std::filesystem::exists(name_file, code)) {
    throw ProgramEnd(ExitStatus::kInputError,
                     " CANNOT READ THE NAME FILE " + name_file + ": IT DOES NOT EXIST");
  }
  StartupFiles startup;
  try {
    startup = ReadNameFile(file_system_);
  } catch (const ProgramEnd& end) {
    // The report names the file as the builder knows it.
    std::string report(end.report());
    const size_t at = report.find(kNameFileName);
    if (at != std::string::npos) report.replace(at, std::strlen(kNameFileName), name_file);
    throw ProgramEnd(end.status(), report);
  }
  names_ = startup.names;
  run_file_ = std::move(startup.run_file);
}

BankFileSet& BankFiles::Set(BankKind kind) {
  auto found = sets_.find(kind);
  if (found != sets_.end()) return found->second;
  return sets_.emplace(kind, SelectFileSet(kind, names_, file_system_, console_)).first->second;
}

}  // namespace morvex::inspect
