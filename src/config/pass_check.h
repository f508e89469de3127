// The check of a whole pass before anything of it is written. A name file
// with a line too many or too few names an export where a bank file is
// expected, and a build would write over that export; a pass that stopped
// after some of its kinds were built would, run again, store their data sets
// a second time. So every file of every kind the pass builds is looked at
// first, and the first thing wrong ends the run with nothing of the pass
// written or created:
//   - every export the pass reads exists and reads as text (no zero byte in
//     its first 64 KiB);
//   - no file the pass writes is the same file as another file the name
//     file names (the same path once normalised, or the same file on disk),
//     except a ReferenceFile shared by banks that also share its export;
//   - an existing file in a written role looks like that role: a
//     fixed-record text file holds no line end (in its first 64 KiB), a
//     binary file is empty or holds a zero byte in its first 4 KiB, a
//     STOFF.AS* file is empty or begins with its count line;
//   - the ACT work files an earlier ACT build left are gone.
// morvex-inspect uses the same-file check on the whole name file.
#ifndef MORVEX_CONFIG_PASS_CHECK_H_
#define MORVEX_CONFIG_PASS_CHECK_H_

#include <array>
#include <string>
#include <vector>

#include "common/file.h"
#include "config/file_set.h"
#include "config/name_file.h"

namespace morvex {

// One flag per kind, [0] for kind 1.
using KindSelection = std::array<bool, kKindCount>;

// A file the name file names, as the checks see it.
struct NamedFile {
  int line = 0;  // of the name file; 0 for the name file itself
  BankKind kind = BankKind::kComponentDirectory;
  FileRole role = FileRole::kComponentInputFile;
  bool has_role = false;  // false for the RunFile and the name file
  bool written = false;   // written or created by a build of its kind
  std::string label;      // "LLE ReferenceFile", "RunFile"
  std::string path;
  // How its kind's plan opens it (PlannedFile).
  FileForm form = FileForm::kTextInput;
  OpenStatus status = OpenStatus::kOld;
  std::byte fill{0};

  // "LLE ReferenceFile lleref.txt (MORVEX.NAM LINE 17)".
  std::string Text() const;
};

// The name file itself, its 47 lines in order.
std::vector<NamedFile> NamedFiles(const NameFile& names);

// A file written by a build that another line names too.
struct SharedFile {
  NamedFile written;
  NamedFile other;

  // "<written> IS THE SAME FILE AS <other>, WHICH THE RUN READS".
  std::string Text() const;
  // The same without the written file and "IS".
  std::string Sharing() const;
};

// The files written by the kinds in `kinds` that another line of the name
// file names too, in name-file order; each pair once. `name_file` is where
// the name file lies; the paths on its lines are taken from its folder.
std::vector<SharedFile> FindSharedFiles(const NameFile& names, FileSystem& file_system,
                                        const KindSelection& kinds,
                                        const std::string& name_file = kNameFileName);

// Checks the pass that builds `kinds`; the first failure ends the program
// with status 2 (InputError) and a report naming the name-file line, the
// role, the path and what is wrong.
void CheckPass(const NameFile& names, FileSystem& file_system, const KindSelection& kinds);

}  // namespace morvex

#endif  // MORVEX_CONFIG_PASS_CHECK_H_
