#include "directory/journal_file.h"

#include "config/file_set.h"

namespace morvex {

static_assert(kJournalFileLayout.record_length() == kJournalRecordLength);

void BuildJournalFile(BuildContext& context) {
  BankFileSet& files = context.files;
  if (!files.journal_input) files.FailNotOpen(FileRole::kJournalInputFile);
  if (!files.journal_dat) files.FailNotOpen(FileRole::kJournalDat);

  context.console.Line("");
  context.console.Line(" CREATING THE JOURNAL FILE...");
  RebuildEntryFile(kJournalFileLayout, *files.journal_input, *files.journal_dat);
  context.console.Line("     JOURNAL.DAT FILE HAS BEEN CREATED");
}

}  // namespace morvex
