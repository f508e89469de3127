// The literature journal file JOURNAL.DAT: an entry file (entry_file.h) of
// 72-character records with a 2-column code and 70 characters of text,
// rebuilt from the JournalInputFile at every run (entry lines: code in
// columns 5-6, text in 7-76).
#ifndef MORVEX_DIRECTORY_JOURNAL_FILE_H_
#define MORVEX_DIRECTORY_JOURNAL_FILE_H_

#include "config/build_context.h"
#include "directory/entry_file.h"

namespace morvex {

inline constexpr EntryFileLayout kJournalFileLayout{2, 70};

// Rebuilds JOURNAL.DAT from the JournalInputFile with the console lines of
// the build. An export that cannot be read leaves JOURNAL.DAT as it was.
// Either file not open ends the program with status 2 before anything is
// shown. Both files are left open: the dialogue closes them.
void BuildJournalFile(BuildContext& context);

}  // namespace morvex

#endif  // MORVEX_DIRECTORY_JOURNAL_FILE_H_
