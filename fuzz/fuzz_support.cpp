/*
 * Runs the whole program against in-memory files and judges how it ended. RunProgram wraps the
 * caller's file system in a capping layer, feeds the answers through string streams and collects
 * the status, both outputs and a flag for refused writes. That flag is shared by pointer between
 * the run record, the capping file system and every file opened through it, and IsOwnStatus reads
 * it afterwards. The checks report through Finding, which aborts, so code after a failed check is
 * not reached.
 */
#include "fuzz_support.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <span>
#include <sstream>
#include <utility>

#include "config/host_support.h"
#include "dialogue/main_loop.h"

namespace morvex::fuzz {
namespace {

// Subtracting instead of adding keeps a huge offset from wrapping around. With the limit at
// 16777216, offset 16777210 leaves room for 6 bytes: size 6 passes, size 7 is beyond.
bool Beyond(uint64_t offset, uint64_t size) {
  return offset > kMostFileBytes || size > kMostFileBytes - offset;
}

class CappedFile final : public File {
 public:
  CappedFile(std::unique_ptr<File> file, bool* refused)
      : file_(std::move(file)), refused_(refused) {}

  bool ReadAt(uint64_t offset, std::span<std::byte> out, size_t* done, FileError* error) override {
    return file_->ReadAt(offset, out, done, error);
  }
  bool WriteAt(uint64_t offset, std::span<const std::byte> data, FileError* error) override {
    // Tested before anything is forwarded, so a refused write leaves the file untouched instead of
    // partly written.
    if (Beyond(offset, data.size())) return Refuse(error);
    return file_->WriteAt(offset, data, error);
  }
  bool Size(uint64_t* size, FileError* error) override { return file_->Size(size, error); }
  bool Truncate(uint64_t size, FileError* error) override {
    if (Beyond(size, 0)) return Refuse(error);
    return file_->Truncate(size, error);
  }
  bool Sync(FileError* error) override { return file_->Sync(error); }
  bool SyncData(FileError* error) override { return file_->SyncData(error); }

 private:
  // The flag is only ever set here, so one refusal marks the whole run even if the program goes
  // on.
  bool Refuse(FileError* error) {
    *refused_ = true;
    *error = ErrnoError(EFBIG);
    return false;
  }

  std::unique_ptr<File> file_;
  bool* refused_;
};

class CappedFileSystem final : public FileSystem {
 public:
  CappedFileSystem(MemFileSystem& files, bool* refused) : files_(files), refused_(refused) {}

  std::unique_ptr<File> Open(const std::string& path, OpenStatus status, Access access,
                             FileError* error) override {
    std::unique_ptr<File> file = files_.Open(path, status, access, error);
    // A failed open must stay null: wrapped, it would look like an open file and its first use
    // would dereference null.
    if (!file) return nullptr;
    return std::make_unique<CappedFile>(std::move(file), refused_);
  }

  bool Identify(const std::string& path, FileIdentity* identity, FileError* error) override {
    return files_.Identify(path, identity, error);
  }

  std::unique_ptr<FileLock> Lock(const std::string& path, bool create, bool* created,
                                 LockRefusal* refusal) override {
    return files_.Lock(path, create, created, refusal);
  }

  bool LockHeld(const std::string& path, int64_t* holder) override {
    return files_.LockHeld(path, holder);
  }

 private:
  MemFileSystem& files_;
  bool* refused_;
};

}  // namespace

MemFileSystem StandardFileSystem() {
  MemFileSystem file_system;
  std::string names;
  for (std::string_view name : kNames) {
    names += name;
    names += '\n';
  }
  file_system.SetContents("MORVEX.NAM", names);
  file_system.SetContents("RUN.LOG", "");
  return file_system;
}

ProgramRun RunProgram(MemFileSystem& file_system, std::string_view answers) {
  std::istringstream in{std::string(answers)};
  std::ostringstream out;
  std::ostringstream error;
  LocalHostSupport host;
  ProgramRun run;
  // Keeps a pointer into `run`, which is declared first and so outlives it.
  CappedFileSystem capped(file_system, &run.write_refused);
  run.status = RunMorvex(in, out, error, capped, host);
  run.out = out.str();
  run.error = error.str();
  return run;
}

void Finding(std::string_view what, const ProgramRun* run) {
  // A string_view need not end in a NUL, hence the explicit length.
  std::fprintf(stderr, "\n==== FINDING: %.*s\n", static_cast<int>(what.size()), what.data());
  if (run != nullptr) {
    std::fprintf(stderr, "==== status %d\n==== standard output:\n%s\n==== standard error:\n%s\n",
                 run->status, run->out.c_str(), run->error.c_str());
  }
  std::abort();
}

bool IsOwnStatus(const ProgramRun& run) {
  return run.status == 0 || (run.status >= 2 && run.status <= 4) ||
         (run.status == 5 && run.write_refused);
}

void CheckEndMessage(const ProgramRun& run) {
  if (run.status == 0) {
    // Warnings (a blank header line stored as a data set) are all an
    // ordinary end may leave there.
    std::string_view error = run.error;
    while (!error.empty()) {
      const std::string_view line = error.substr(0, error.find('\n'));
      if (!line.starts_with(" WARNING: ")) {
        Finding("status 0 with a report on standard error", &run);
      }
      // The last line may lack its line feed; without the minimum, size + 1 would run past the end
      // of the view.
      error.remove_prefix(std::min(error.size(), line.size() + 1));
    }
    return;
  }
  if (!run.error.empty()) return;
  // The last console line must be a message: ended, and not blank.
  std::string_view out = run.out;
  if (out.empty() || out.back() != '\n') Finding("status without a message", &run);
  out.remove_suffix(1);
  // With a single line rfind gives npos, and npos + 1 wraps to 0, so the whole text is taken.
  std::string_view last = out.substr(out.rfind('\n') + 1);
  if (last.find_first_not_of(' ') == std::string_view::npos) {
    Finding("status without a message", &run);
  }
}

}  // namespace morvex::fuzz
