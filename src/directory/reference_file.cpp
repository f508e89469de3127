/*
 * Announces the rebuild on the console, has RebuildEntryFile write the records from the open
 * export, then reports success and closes both files.
 */
#include "directory/reference_file.h"

#include <string>

#include "config/file_set.h"

namespace morvex {

// Stops the compilation if the layout's widths and the length of the file's records drift apart.
static_assert(kReferenceFileLayout.record_length() == kReferenceRecordLength);

void BuildReferenceFile(BuildContext& context) {
  BankFileSet& files = context.files;
  files.RequireOpen({FileRole::kReferenceFile, FileRole::kReferenceInputFile});
  TextInput& input = files.Input(FileRole::kReferenceInputFile);
  RecordFile& reference_file = files.Records(FileRole::kReferenceFile);

  context.console.Line("");
  context.console.Line(" CREATING THE " + std::string(BankCode(files.plan.kind)) +
                       " REFERENCE FILE...");
  RebuildEntryFile(context.pool, kReferenceFileLayout, input, reference_file);
  context.console.Line("     THE REFERENCE FILE HAS BEEN CREATED");
  reference_file.Close();
  input.Close();
}

}  // namespace morvex
