// One run at a time on a bank. Two runs that extend one bank side by side
// would each append after the data sets they found and write over the
// other's, so a pass claims every bank file it writes before it writes
// anything, and keeps the claims until its last kind is built:
//   - kind 1 STOFF.DAT, kind 2 JOURNAL.DAT;
//   - a mixture bank's ReferenceFile, PointerFile, PackedDataFile and
//     DataSetIndexFile (the ACT bank's too; its work files must not exist).
// A claim is a lock the system holds for the open file and lets go when the
// run ends, however it ends, so a killed run leaves nothing that stops the
// next. A file that is missing is created to be locked (a PointerFile
// excepted: its opening writes the records of a new bank), and removed
// again where the pass ends before its kind is built, so that a pass leaves
// the files its builds leave.
#ifndef MORVEX_CONFIG_PASS_LOCKS_H_
#define MORVEX_CONFIG_PASS_LOCKS_H_

#include <memory>
#include <vector>

#include "common/file.h"
#include "config/name_file.h"
#include "config/pass_check.h"

namespace morvex {

class PassLocks {
 public:
  PassLocks() = default;
  PassLocks(PassLocks&&) = default;
  PassLocks& operator=(PassLocks&&) = default;
  // Removes the files it created for kinds that were not built, then lets
  // every lock go.
  ~PassLocks();

  // The kind's build begins: the files locked for it stay, whatever follows.
  void Reach(BankKind kind);

 private:
  friend PassLocks LockPass(const NameFile&, FileSystem&, const KindSelection&);
  struct Held {
    BankKind kind;
    bool created;
    std::unique_ptr<FileLock> lock;
  };
  void Release();

  std::vector<Held> held_;
  KindSelection reached_{};
};

// Locks the bank files that the pass building `kinds` writes, in name-file
// order. A file that another run holds ends the program with status 2 and a
// report naming the file (and the other run's process id where the system
// tells it), after everything this call took was let go and removed. A
// file that cannot be opened for writing is not locked: no run can write it,
// and its build reports it as it opens it.
PassLocks LockPass(const NameFile& names, FileSystem& file_system, const KindSelection& kinds);

}  // namespace morvex

#endif  // MORVEX_CONFIG_PASS_LOCKS_H_
