/*
 * Opens what a bank kind's plan lists for reading only, and remembers what was found at each path.
 * The constructor loads the name file once; Set then plans a kind from those names on its first
 * request, probes each planned path and keeps open only the record files. What it learns goes into
 * a state map keyed by the path as the name file spells it, which State reads back, so Set has to
 * run before State can tell anything. The free functions serve files read outside a set, and they
 * report trouble as UsageError or an empty result instead of a stored state.
 */
#include "inspect/inspect_files.h"

#include <filesystem>
#include <memory>

#include "common/failure.h"
#include "common/file.h"
#include "common/record_file.h"
#include "inspect/inspector.h"

namespace morvex::inspect {
namespace {

// Two paths lead to one file: the same path once resolved (also where
// neither exists yet), or the same file on the disk (a hard link).
bool SameFile(FileSystem& file_system, const std::string& first, const std::string& second) {
  // Comparing resolved paths comes first because it also works for a file about to be created,
  // which has no identity yet. If either Identify fails, the paths count as different.
  if (file_system.Resolve(first) == file_system.Resolve(second)) return true;
  FileIdentity one, other;
  FileError error;
  return file_system.Identify(first, &one, &error) &&
         file_system.Identify(second, &other, &error) && one == other;
}

// The files a build of morvex locks while it writes its kind.
bool LockedByBuilds(FileRole role) {
  // Roles that fall to the default, exports among them, are not asked for a lock in Set.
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

FileRole ExportRoleOf(BankKind kind, bool reference) {
  // The reference flag outranks the kind: kJournal with reference set gives kReferenceInputFile,
  // not kJournalInputFile.
  if (reference) return FileRole::kReferenceInputFile;
  switch (kind) {
    case BankKind::kComponentDirectory:
      return FileRole::kComponentInputFile;
    case BankKind::kJournal:
      return FileRole::kJournalInputFile;
    default:
      return FileRole::kMixtureInputFile;
  }
}

std::string FileTypeWords(FileType type) {
  switch (type) {
    case FileType::kMissing:
      return "nothing";
    case FileType::kRegular:
      return "a regular file";
    case FileType::kDirectory:
      return "a folder";
    case FileType::kFifo:
      return "a FIFO (named pipe)";
    case FileType::kCharacterDevice:
      return "a character device";
    case FileType::kBlockDevice:
      return "a block device";
    case FileType::kSocket:
      return "a socket";
    case FileType::kOther:
      break;
  }
  return "no regular file";
}

void RequireRegularFile(FileSystem& file_system, const std::string& label,
                        const std::string& path) {
  const FileType type = file_system.TypeOf(path);
  if (type == FileType::kMissing || type == FileType::kRegular) return;
  throw UsageError("cannot read " + label + " " + path + ": it is " + FileTypeWords(type) +
                   ", not a regular file; only regular files are read");
}

std::unique_ptr<File> OpenForReading(FileSystem& file_system, const std::string& label,
                                     const std::string& path) {
  RequireRegularFile(file_system, label, path);
  FileError error;
  // A missing file skips the open, so error.reason stays empty and the message below falls back to
  // "no such file"; a failed open brings its own reason.
  std::unique_ptr<File> file = file_system.TypeOf(path) != FileType::kMissing
                                   ? file_system.Open(path, OpenStatus::kOld, Access::kRead, &error)
                                   : nullptr;
  if (!file) {
    throw UsageError("cannot read " + label + " " + path + ": " +
                     (error.reason.empty() ? "no such file" : error.reason));
  }
  return file;
}

std::optional<std::string> ReadAll(FileSystem& file_system, const std::string& path) {
  constexpr size_t kPieceBytes = size_t{1} << 16;
  FileError error;
  std::unique_ptr<File> file = file_system.Open(path, OpenStatus::kOld, Access::kRead, &error);
  if (!file) return std::nullopt;
  std::string bytes;
  // Starting done at a full piece lets the loop in, and a short piece ends it. For 70000 bytes the
  // first read gives 65536, the second 4464, and the string is trimmed to 70000. A file of exactly
  // 65536 bytes takes a second read that yields 0.
  for (size_t done = kPieceBytes; done == kPieceBytes;) {
    const size_t at = bytes.size();
    bytes.resize(at + kPieceBytes);
    if (!file->ReadAt(at, std::as_writable_bytes(std::span(bytes).subspan(at)), &done, &error)) {
      return std::nullopt;
    }
    bytes.resize(at + done);
  }
  return bytes;
}

BankFiles::BankFiles(FileSystem& file_system, const std::string& name_file, std::ostream* notes)
    : file_system_(&file_system), name_file_(name_file), notes_(notes) {
  // The type is settled before ReadNames touches the path, so a FIFO given as name file ends the
  // program with a report instead of being read.
  const FileType type = file_system.TypeOf(name_file);
  if (type == FileType::kMissing) {
    throw ProgramEnd(ExitStatus::kInputError,
                     " CANNOT READ THE NAME FILE " + name_file + ": IT DOES NOT EXIST");
  }
  if (type != FileType::kRegular) {
    throw ProgramEnd(ExitStatus::kInputError, " CANNOT READ THE NAME FILE " + name_file +
                                                  ": IT IS " + std::string(FileTypeText(type)) +
                                                  ", NOT A REGULAR FILE");
  }
  names_ = ReadNames(file_system, name_file);
}

std::string BankFiles::Resolved(const std::string& path) const {
  return PathFrom(std::filesystem::path(name_file_).parent_path().string(), path);
}

void BankFiles::DropReadCaches() {
  for (auto& [kind, set] : sets_) {
    for (const PlannedFile& planned : set.plan.files) {
      // FindRecords gives null for a planned file that has no open record file, such as an export
      // or a missing file.
      if (RecordFile* file = set.FindRecords(planned.role)) file->DropReadCache();
    }
  }
}

std::vector<NamedFile> BankFiles::NamedFilesAt(const std::string& path) const {
  std::vector<NamedFile> named;
  for (const NamedFile& file : NamedFiles(names_)) {
    if (file.path.empty()) continue;
    if (SameFile(*file_system_, path, file.line == 0 ? name_file_ : Resolved(file.path)))
      named.push_back(file);
  }
  return named;
}

const FileState& BankFiles::State(const std::string& path) const {
  // A reference is returned, so the answer for an unknown path must outlive the call. Using find
  // keeps the lookup from adding an entry.
  static const FileState kNeverOpened;
  auto found = states_.find(path);
  return found == states_.end() ? kNeverOpened : found->second;
}

BankFileSet& BankFiles::Set(BankKind kind) {
  auto found = sets_.find(kind);
  // Later calls return the set as first opened: a file created since then is not picked up.
  // References handed out stay valid when other kinds are added, since map nodes do not move.
  if (found != sets_.end()) return found->second;
  BankFileSet& set = sets_.emplace(kind, BankFileSet(PlanFileSet(kind, names_))).first->second;
  bool noted = false;
  for (const PlannedFile& planned : set.plan.files) {
    FileState& state = states_[planned.path];
    const std::string real_path = Resolved(planned.path);
    const FileType type = file_system_->TypeOf(real_path);
    state.exists = type != FileType::kMissing;
    if (!state.exists) continue;
    if (type != FileType::kRegular) {
      // Not opened: the open of a FIFO would wait for a writer. A record
      // file is reported where it is read; nothing else reads an export.
      state.error =
          "it is " + FileTypeWords(type) + ", not a regular file; only regular files are read";
      if (notes_ != nullptr && planned.form != FileForm::kRecords) {
        *notes_ << "morvex-inspect: NOTE: " << planned.label << " " << planned.NamedPath() << " IS "
                << FileTypeText(type) << ", NOT A REGULAR FILE; IT IS NOT OPENED\n";
      }
      continue;
    }
    FileError error;
    std::unique_ptr<File> file =
        file_system_->Open(real_path, OpenStatus::kOld, Access::kRead, &error);
    // Readable means both opened and measured; a file whose size cannot be had is recorded with
    // the error and left out of the set.
    state.readable = file != nullptr && file->Size(&state.size, &error);
    if (!state.readable) {
      state.error = error.reason;
      continue;
    }
    // A build of the kind is running where it holds a lock; the lock is
    // only looked at, never waited for or taken.
    int64_t holder = 0;
    // Once noted is set, further locked files of this kind are not looked at, which keeps it to
    // one line per kind. A holder of 4242 adds "(PROCESS 4242)"; a holder left at 0 adds nothing.
    if (notes_ != nullptr && !noted && LockedByBuilds(planned.role) &&
        file_system_->LockHeld(real_path, &holder)) {
      noted = true;
      *notes_ << "morvex-inspect: NOTE: A BUILD IS RUNNING ON " << planned.label << " "
              << planned.NamedPath()
              << (holder > 0 ? " (PROCESS " + std::to_string(holder) + ")" : std::string())
              << "; WHAT IS SHOWN IS THAT BUILD'S LAST COMMIT\n";
    }
    // Other forms were opened just to learn their size and readability; their handle closes here
    // as file goes out of scope.
    if (planned.form != FileForm::kRecords) continue;
    auto records = std::make_unique<RecordFile>(planned.label, planned.path, std::move(file),
                                                planned.record_length, planned.fill);
    records->set_where(planned.Where());
    set.Put(planned.role, std::move(records));
  }
  return set;
}

}  // namespace morvex::inspect
