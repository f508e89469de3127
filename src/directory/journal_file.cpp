/*
 * Runs the shared entry file rebuild with the journal's layout, files and console lines.
 */
#include "directory/journal_file.h"

#include "config/file_set.h"

namespace morvex {

static_assert(kJournalFileLayout.record_length() == kJournalRecordLength);

void BuildJournalFile(BuildContext& context) {
  BankFileSet& files = context.files;
  files.RequireOpen({FileRole::kJournalInputFile, FileRole::kJournalDat});

  context.console.Line("");
  context.console.Line(" CREATING THE JOURNAL FILE...");
  // An unreadable export leaves through an exception here, so the closing line follows only a
  // finished rebuild.
  RebuildEntryFile(context.pool, kJournalFileLayout, files.Input(FileRole::kJournalInputFile),
                   files.Records(FileRole::kJournalDat));
  context.console.Line("     JOURNAL.DAT FILE HAS BEEN CREATED");
}

}  // namespace morvex
