// An export held in memory whose reads fail from a given offset on, as a
// failing disk's would, for tests of what a reader does at a read failure.
#ifndef MORVEX_TESTS_SUPPORT_FAILING_FILE_H_
#define MORVEX_TESTS_SUPPORT_FAILING_FILE_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <utility>

#include "common/file.h"

namespace morvex::testing {

class FailingFile : public File {
 public:
  // Every read that reaches `fail_from` fails, with the reason "I/O ERROR".
  FailingFile(std::string contents, uint64_t fail_from)
      : contents_(std::move(contents)), fail_from_(fail_from) {}
  bool ReadAt(uint64_t offset, std::span<std::byte> out, size_t* done, FileError* error) override {
    if (offset + out.size() > fail_from_ && offset < contents_.size()) {
      error->reason = "I/O ERROR";
      return false;
    }
    *done = offset >= contents_.size() ? 0 : std::min(out.size(), contents_.size() - offset);
    std::memcpy(out.data(), contents_.data() + offset, *done);
    return true;
  }
  bool WriteAt(uint64_t, std::span<const std::byte>, FileError*) override { return false; }
  bool Size(uint64_t* size, FileError*) override {
    *size = contents_.size();
    return true;
  }
  bool Truncate(uint64_t, FileError*) override { return false; }
  bool Sync(FileError*) override { return true; }

 private:
  std::string contents_;
  uint64_t fail_from_;
};

}  // namespace morvex::testing

#endif  // MORVEX_TESTS_SUPPORT_FAILING_FILE_H_
