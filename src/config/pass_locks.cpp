#include "config/pass_locks.h"

#include <algorithm>
#include <string>

#include "common/failure.h"

namespace morvex {
namespace {

// The roles whose files a pass locks; the other files a build writes belong
// to the same file set as one of them.
bool Locked(const NamedFile& file) {
  switch (file.role) {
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

std::string HeldReport(const NamedFile& file, int64_t holder) {
  const std::string who =
      holder > 0 ? "ANOTHER RUN (PROCESS " + std::to_string(holder) + ")" : "ANOTHER RUN";
  return " REFUSED: " + who + " IS BUILDING " + file.Text() +
         "; NOTHING OF THIS PASS IS WRITTEN; RUN IT AGAIN ONCE THAT RUN HAS ENDED";
}

}  // namespace

PassLocks::~PassLocks() { Release(); }

void PassLocks::Release() {
  for (Held& held : held_) {
    const bool reached = reached_[static_cast<size_t>(static_cast<int>(held.kind) - 1)];
    if (held.created && !reached) held.lock->RemoveFile();
  }
  held_.clear();
}

void PassLocks::Reach(BankKind kind) {
  reached_[static_cast<size_t>(static_cast<int>(kind) - 1)] = true;
}

PassLocks LockPass(const NameFile& names, FileSystem& file_system, const KindSelection& kinds) {
  PassLocks locks;
  std::vector<std::string> resolved;  // of the files locked, so that a shared file is locked once
  for (const NamedFile& file : NamedFiles(names)) {
    if (!file.has_role || !file.written || !Locked(file)) continue;
    if (!kinds[static_cast<size_t>(static_cast<int>(file.kind) - 1)]) continue;
    const std::string where = file_system.Resolve(file.path);
    if (std::find(resolved.begin(), resolved.end(), where) != resolved.end()) continue;
    const bool create = file.role != FileRole::kPointerFile;
    bool created = false;
    LockRefusal refusal;
    std::unique_ptr<FileLock> lock = file_system.Lock(file.path, create, &created, &refusal);
    if (!lock) {
      if (!refusal.held) continue;
      // A second name of a file this pass holds already (a hard link the
      // pass check let through: two banks' one ReferenceFile).
      FileIdentity identity;
      FileError error;
      const bool ours =
          file_system.Identify(file.path, &identity, &error) &&
          std::any_of(locks.held_.begin(), locks.held_.end(), [&](const PassLocks::Held& held) {
            return held.lock->identity() == identity;
          });
      if (ours) continue;
      locks.Release();
      throw ProgramEnd(ExitStatus::kInputError, HeldReport(file, refusal.holder));
    }
    resolved.push_back(where);
    locks.held_.push_back({file.kind, created, std::move(lock)});
  }
  return locks;
}

}  // namespace morvex
