// The commands of morvex-inspect. Each builds its report and writes it as
// plain text or JSON, and returns the exit status: 0 when all is well, 1
// when `check` found a violation; bad arguments and files that cannot be
// read end it with status 2 (UsageError, or InputError and ProgramEnd from the layers below).
#ifndef MORVEX_INSPECT_INSPECTOR_H_
#define MORVEX_INSPECT_INSPECTOR_H_

#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "config/file_set.h"
#include "inspect/inspect_files.h"
#include "inspect/report.h"

namespace morvex::inspect {

// Bad arguments, or a file the command needs that cannot be read: status 2.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Output {
  std::ostream& out;
  bool json = false;

  void Write(const Json& report) const;
};

// "VLE", "he", "6", "COMPONENT", "JOURNAL" (also "STOFF"): the kind it names.
// Throws UsageError for anything else.
BankKind ParseKind(const std::string& name);
// The kind's name as the inspector shows it: "COMPONENT", "JOURNAL", "VLE", ...
std::string KindName(BankKind kind);

class Profile;

int Summary(BankFiles& files, const Output& output);
// show BANK N, show COMPONENT NR, show JOURNAL K.
// With `profile`, the fields are shown with their quantities and units.
int Show(BankFiles& files, BankKind kind, int64_t number, const Output& output,
         const Profile* profile = nullptr);
// show REFERENCE BANK K.
int ShowReference(BankFiles& files, BankKind bank, int64_t number, const Output& output);
// Every record of the file at `path` on `file_system`, decoded as a file of `role`
// ("PointerFile", "PackedDataFile", "DataSetIndexFile", "ReferenceFile",
// "JOURNAL.DAT", "STOFF.DAT") of `bank` where the layout depends on it.
int Dump(FileSystem& file_system, const std::string& path, const std::string& role,
         std::optional<BankKind> bank, const Output& output);
// Checks the kinds named (all eight when none).
int Check(BankFiles& files, const std::vector<BankKind>& kinds, const Output& output);
// diff --with B [KIND...]: the banks of `a` and `b` compared, kind by kind
// (all eight when none is named); 1 when they differ. The first few
// differences of each kind are shown, all of them with `all`; reals within
// the relative `tolerance` of each other count as the same.
int Diff(BankFiles& a, BankFiles& b, const std::vector<BankKind>& kinds, bool all, double tolerance,
         const Output& output);
// check-export KIND [FILE], check-export REFERENCE BANK [FILE]: reads the
// export on `file_system` (the one the name file `names` gives where FILE
// is not named) as
// its build would, writing nothing; 1 when it holds an error. `quiet`: the
// count of each kind of warning in place of the warnings.
int CheckExport(FileSystem& file_system, const std::string& names,
                const std::vector<std::string>& arguments, const Output& output,
                bool quiet = false);

// The roles `dump --as` takes.
const std::vector<std::string>& DumpRoles();

}  // namespace morvex::inspect

#endif  // MORVEX_INSPECT_INSPECTOR_H_
