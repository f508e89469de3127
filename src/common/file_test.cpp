// The kind each system error is given: the exit status and the report of a
// failing file hang on it, on both platforms.
#include "common/file.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace morvex {
namespace {

TEST(FileErrorTest, EachErrnoHasItsKind) {
  const struct {
    int error_number;
    FileErrorKind kind;
    bool refuses_writing;
  } cases[] = {
      {ENOENT, FileErrorKind::kNotFound, false}, {ENOTDIR, FileErrorKind::kNotFound, false},
      {EACCES, FileErrorKind::kRefused, true},   {EPERM, FileErrorKind::kRefused, true},
      {EROFS, FileErrorKind::kRefused, true},    {ENOSPC, FileErrorKind::kNoSpace, true},
      {EFBIG, FileErrorKind::kTooLarge, true},   {EIO, FileErrorKind::kOther, false},
      {EEXIST, FileErrorKind::kOther, false},    {EBADF, FileErrorKind::kOther, false},
  };
  for (const auto& c : cases) {
    const FileError error = ErrnoError(c.error_number);
    EXPECT_EQ(error.kind, c.kind) << c.error_number;
    EXPECT_EQ(error.RefusesWriting(), c.refuses_writing) << c.error_number;
    EXPECT_FALSE(error.reason.empty()) << c.error_number;
  }
}

}  // namespace
}  // namespace morvex
