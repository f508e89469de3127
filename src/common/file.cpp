// What is the same on every platform in the file layer: the kind of a system
// error and the one spelling of a path.
#include "common/file.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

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

}  // namespace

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
