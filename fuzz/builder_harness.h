// The builder targets: one kind built by the whole program from an arbitrary
// export, over arbitrary existing files, once or twice in a row.
//
// An input is a control line and then files, each introduced by a line
// "%%NAME" with NAME one of the paths of the name file (fuzz_support.h);
// the file's bytes run to the next "\n%%" or to the end of the input:
//
//   12                      control line
//   %%VLE.TXT               the export
//   ...
//   %%VLE.PTR               an existing PointerFile (binary bytes)
//   ...
//   %%2 VLE.TXT             put in place before the second run
//   ...
//
// Text before the first "%%" line is the kind's export. Control character 1
// is the run mode of the first run ("1" create, "2" update; any byte: odd
// create, even update); character 2, when present, asks for a second run in
// the same files ("0" none, "1" create, "2" update; any byte modulo 3). A
// mixture bank without a ReferenceInputFile gets one with no entries.
//
// Each run must end with one of the program's own statuses and a message,
// and must keep what the bank already holds:
//   - a pass refused before it is built (status 2, or 3 for a bank whose
//     files do not hold what its counters count) writes and creates nothing;
//   - a refused create leaves the bank's files as they were;
//   - the pure component directory, the journal file and the ACT bank are
//     left as they were by a run that does not end with status 0;
//   - the data sets a PointerFile says are stored keep their PointerFile and
//     DataSetIndexFile records whatever the run does, and, in a bank that
//     this program built, their packed elements too;
//   - a record file is never made shorter;
//   - the stored counts shown are those of the PointerFile;
//   - a bank built from nothing by this program is consistent after every
//     run (start positions odd and rising, every element from the next free
//     position on zero), and a later run never finds it inconsistent.
// The disk takes files of up to kMostFileBytes (fuzz_support.h); a write
// beyond may end the run with status 5.
#ifndef MORVEX_FUZZ_BUILDER_HARNESS_H_
#define MORVEX_FUZZ_BUILDER_HARNESS_H_

#include <cstddef>
#include <cstdint>

#include "config/file_set.h"

namespace morvex::fuzz {

int FuzzBuilder(BankKind kind, const uint8_t* data, size_t size);

}  // namespace morvex::fuzz

#endif  // MORVEX_FUZZ_BUILDER_HARNESS_H_
