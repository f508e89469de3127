#include "inspect/inspect_files.h"

#include <filesystem>
#include <memory>
#include <system_error>

#include "common/failure.h"
#include "common/file.h"
#include "common/record_file.h"

namespace morvex::inspect {
namespace {

// Two paths name the same file: the same file where both exist, the same
// place where they do not.
bool SamePlace(const std::string& first, const std::string& second) {
  namespace fs = std::filesystem;
  std::error_code code;
  if (fs::equivalent(first, second, code)) return true;
  const fs::path one = fs::weakly_canonical(fs::absolute(first, code), code);
  if (code) return false;
  const fs::path other = fs::weakly_canonical(fs::absolute(second, code), code);
  return !code && one == other;
}

// The files a build of morvex locks while it writes its kind.
bool LockedByBuilds(FileRole role) {
  switch (role) {
    case FileRole::kStoffDat:
    case FileRole::kJournalDat:
    case FileRole::kReferenceFile:
    case FileRole::kPointerFile:
    case FileRole::kPackedDataFile:
    case FileRole::kDataSetIndexFile:
      return true;
    default:
      return false;
  }
}

}  // namespace

BankFiles::BankFiles(const std::string& name_file) : name_file_(name_file) {
  std::error_code code;
  if (!std::filesystem::exists(name_file, code)) {
    throw ProgramEnd(ExitStatus::kInputError,
                     " CANNOT READ THE NAME FILE " + name_file + ": IT DOES NOT EXIST");
  }
  names_ = ReadNames(RealFileSystem(), name_file);
}

std::string BankFiles::Resolved(const std::string& path) const {
  return PathFrom(std::filesystem::path(name_file_).parent_path().string(), path);
}

std::optional<NamedFile> BankFiles::NamedFileAt(
    const std::string& path, const std::function<bool(const NamedFile&)>& counted) const {
  for (const NamedFile& file : NamedFiles(names_)) {
    if (file.path.empty() || !counted(file)) continue;
    const std::string real = file.line == 0 ? name_file_ : Resolved(file.path);
    if (SamePlace(path, real)) return file;
  }
  return std::nullopt;
}

const FileState& BankFiles::State(const std::string& path) const {
  static const FileState kNeverOpened;
  auto found = states_.find(path);
  return found == states_.end() ? kNeverOpened : found->second;
}

BankFileSet& BankFiles::Set(BankKind kind) {
  auto found = sets_.find(kind);
  if (found != sets_.end()) return found->second;
  BankFileSet& set = sets_.emplace(kind, BankFileSet(PlanFileSet(kind, names_))).first->second;
  bool noted = false;
  for (const PlannedFile& planned : set.plan.files) {
    FileState& state = states_[planned.path];
    const std::string real_path = Resolved(planned.path);
    std::error_code code;
    state.exists = std::filesystem::exists(real_path, code);
    if (!state.exists) continue;
    FileError error;
    std::unique_ptr<File> file =
        RealFileSystem().Open(real_path, OpenStatus::kOld, Access::kRead, &error);
    state.readable = file != nullptr && file->Size(&state.size, &error);
    if (!state.readable) {
      state.error = error.reason;
      continue;
    }
    // A build of the kind is running where it holds a lock; the lock is
    // only looked at, never waited for or taken.
    int64_t holder = 0;
    if (notes_ != nullptr && !noted && LockedByBuilds(planned.role) &&
        RealFileSystem().LockHeld(real_path, &holder)) {
      noted = true;
      *notes_ << "morvex-inspect: NOTE: A BUILD IS RUNNING ON " << planned.label << " "
              << planned.NamedPath()
              << (holder > 0 ? " (PROCESS " + std::to_string(holder) + ")" : std::string())
              << "; WHAT IS SHOWN IS THAT BUILD'S LAST COMMIT\n";
    }
    if (planned.form != FileForm::kRecords) continue;
    auto records = std::make_unique<RecordFile>(planned.label, planned.path, std::move(file),
                                                planned.record_length, planned.fill);
    records->set_where(planned.Where());
    set.Put(planned.role, std::move(records));
  }
  return set;
}

}  // namespace morvex::inspect
