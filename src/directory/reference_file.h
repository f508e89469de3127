// The reference file of a mixture bank: an entry file (entry_file.h) of
// 76-character records, rebuilt from the bank's ReferenceInputFile at every
// run.
#ifndef MORVEX_DIRECTORY_REFERENCE_FILE_H_
#define MORVEX_DIRECTORY_REFERENCE_FILE_H_

#include "config/build_context.h"
#include "directory/entry_file.h"

namespace morvex {

// A mixture bank's ReferenceFile: 76-character records, a 3-column code and
// 73 characters of text (entry lines: code in columns 5-7, text in 8-80).
inline constexpr EntryFileLayout kReferenceFileLayout{3, 73};

// Rebuilds the current mixture bank's ReferenceFile from its
// ReferenceInputFile, with the console lines of the build, and closes both
// files, the ReferenceFile first. Either file not open ends the program with
// status 2 before anything is shown.
void BuildReferenceFile(BuildContext& context);

}  // namespace morvex

#endif  // MORVEX_DIRECTORY_REFERENCE_FILE_H_
