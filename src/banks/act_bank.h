// The ACT bank's builder. Unlike the other mixture banks the ACT bank has no
// packed store and no appending: every build rebuilds it from empty, in
// create and in update mode alike. Its export and its records are laid out
// in act_layout.h.
//
// The work files, created new by the opening step and left on disk:
//   ActWorkFile1  65-character records without line ends: record k is data
//                 line k with its two numbers right-justified in columns 1-10
//                 and its columns 11-65 as they stand
//   ActWorkFile2  lines: L and S (I5 each), then the stored lines as their
//                 ActWorkFile1 records, by set number, sequence number and
//                 export order
//   ActWorkFile3  lines: set number (I7) and k (I7) of every data line whose
//                 set number lies in 1..S, by set number and k
//
// The whole export is read and checked while it is sorted, before any file
// of the bank is touched: a bad export ends the run and leaves the previous
// bank as it was.
#ifndef MORVEX_BANKS_ACT_BANK_H_
#define MORVEX_BANKS_ACT_BANK_H_

#include "config/build_context.h"

namespace morvex {

// Builds the ACT bank from its export (menu item 6); the run mode plays no
// part. Closes all seven of its files before it returns.
void BuildActBank(BuildContext& context);
// Starts the pass over the export before the bank's reference file is built.
void StartActBank(BuildContext& context);

}  // namespace morvex

#endif  // MORVEX_BANKS_ACT_BANK_H_
