// What is the same on every platform in the file layer: the kind of a system
// error, the one spelling of a path, and files written whole.
#include "common/file.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <random>

namespace morvex {
namespace {

FileErrorKind KindOfErrno(int error_number) {
  switch (error_number) {
    case ENOENT:
    case ENOTDIR:
      return FileErrorKind::kNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
      return FileErrorKind::kRefused;
    case ENOSPC:
#ifdef EDQUOT  // not every C runtime has a quota error
    case EDQUOT:
#endif
      return FileErrorKind::kNoSpace;
    case EFBIG:
      return FileErrorKind::kTooLarge;
    default:
      return FileErrorKind::kOther;
  }
}

// How many names a new file beside its target tries before it gives up: a
// name is taken only where a file of that name exists already.
constexpr int kReplacementNames = 64;

// Six letters of a name no other file in the folder has, as far as chance
// goes: the exclusive create tells where it has.
std::string UniqueLetters() {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  static std::mt19937_64 random = [] {
    // Seeded from the clock and this process's memory as well, as a random
    // device may give the same numbers in every run on some systems.
    std::random_device device;
    const int local = 0;
    std::seed_seq seed{
        static_cast<uint64_t>(device()),
        static_cast<uint64_t>(std::chrono::high_resolution_clock::now().time_since_epoch().count()),
        static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&local))};
    return std::mt19937_64(seed);
  }();
  std::string letters(6, ' ');
  for (char& c : letters) c = kLetters[random() % (sizeof(kLetters) - 1)];
  return letters;
}

class Replacement final : public FileReplacement {
 public:
  Replacement(FileSystem& files, std::string target, std::string path, std::unique_ptr<File> file)
      : files_(files), target_(std::move(target)), path_(std::move(path)), file_(std::move(file)) {}
  ~Replacement() override {
    if (!committed_) Remove();
  }

  File& file() override { return *file_; }
  const std::string& path() const override { return path_; }

  bool Commit(FileError* error) override {
    const bool synced = file_->Sync(error);
    file_.reset();
    if (!synced || !files_.RenameOver(path_, target_, error)) {
      Remove();
      return false;
    }
    committed_ = true;
    return true;
  }

 private:
  void Remove() {
    file_.reset();
    FileError ignored;  // a new file that cannot be removed is left behind
    files_.RemoveFile(path_, &ignored);
  }

  FileSystem& files_;
  std::string target_;
  std::string path_;
  std::unique_ptr<File> file_;
  bool committed_ = false;
};

}  // namespace

std::unique_ptr<FileReplacement> ReplaceWhole(FileSystem& files, const std::string& target,
                                              FileError* error) {
  const std::filesystem::path place(target);
  const std::string name = place.filename().string();
  if (name.empty() || name == "." || name == "..") {
    *error = ErrnoError(EISDIR);  // a folder's path
    return nullptr;
  }
  const std::filesystem::path folder = place.parent_path();
  for (int attempt = 0; attempt < kReplacementNames; ++attempt) {
    const std::string path = (folder / (name + "." + UniqueLetters() + ".part")).string();
    std::unique_ptr<File> file = files.Open(path, OpenStatus::kNew, Access::kReadWrite, error);
    if (file) return std::make_unique<Replacement>(files, target, path, std::move(file));
    if (!files.NameTaken(path)) return nullptr;
  }
  return nullptr;
}

bool FileSystem::RenameOver(const std::string&, const std::string&, FileError* error) {
  *error = ErrnoError(ENOSYS);
  return false;
}

bool FileSystem::RemoveFile(const std::string&, FileError* error) {
  *error = ErrnoError(ENOSYS);
  return false;
}

FileError ErrnoError(int error_number) {
  return {KindOfErrno(error_number), std::strerror(error_number)};
}

std::string_view FileTypeText(FileType type) {
  switch (type) {
    case FileType::kMissing:
      return "NOTHING";
    case FileType::kRegular:
      return "A REGULAR FILE";
    case FileType::kDirectory:
      return "A FOLDER";
    case FileType::kFifo:
      return "A FIFO (NAMED PIPE)";
    case FileType::kCharacterDevice:
      return "A CHARACTER DEVICE";
    case FileType::kBlockDevice:
      return "A BLOCK DEVICE";
    case FileType::kSocket:
      return "A SOCKET";
    case FileType::kOther:
      break;
  }
  return "NOT A REGULAR FILE";
}

std::string PathFrom(const std::string& folder, const std::string& path) {
  const std::filesystem::path as_given(path);
  if (as_given.is_absolute() || as_given.has_root_name() || folder.empty()) return path;
  return (std::filesystem::path(folder) / as_given).string();
}

std::string NormalisePath(std::string_view path) {
  std::filesystem::path normal = std::filesystem::path(path).lexically_normal();
  normal.make_preferred();
  std::string text = normal.string();
  // Where "\\" separates (Windows), the file system ignores letter case.
  if constexpr (std::filesystem::path::preferred_separator == '\\') {
    for (char& c : text) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
  }
  // "dir/" and "dir" name the same file.
  while (text.size() > 1 && (text.back() == '/' || text.back() == '\\') &&
         text[text.size() - 2] != ':') {
    text.pop_back();
  }
  return text;
}

}  // namespace morvex
