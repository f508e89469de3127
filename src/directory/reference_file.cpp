#include "directory/reference_file.h"

#include <string>

#include "config/file_set.h"

namespace morvex {

static_assert(kReferenceFileLayout.record_length() == kReferenceRecordLength);

void BuildReferenceFile(BuildContext& context) {
  BankFileSet& files = context.files;
  if (!files.reference_file) files.FailNotOpen(FileRole::kReferenceFile);
  if (!files.reference_input) files.FailNotOpen(FileRole::kReferenceInputFile);

  context.console.Line("");
  context.console.Line(" CREATING THE " + std::string(BankCode(files.kind)) + " REFERENCE FILE...");
  RebuildEntryFile(kReferenceFileLayout, *files.reference_input, *files.reference_file);
  context.console.Line("     THE REFERENCE FILE HAS BEEN CREATED");
  files.reference_file->Close();
  files.reference_input->Close();
}

}  // namespace morvex
