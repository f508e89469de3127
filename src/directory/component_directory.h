// The pure component directory: STOFF.DAT, one binary record per component,
// and its three companion lists STOFF.AS1 to STOFF.AS3, all rebuilt from the
// ComponentInputFile at every run.
//
// The export: comment lines (SkipCommentLines), a count line with N in
// columns 1-5, the number of the last component, then component blocks of
// three lines, up to and with the first block whose number NR is N or more;
// the component numbers end the blocks, not a count, and nothing after that
// block is read.
//   line 1  I4,A48,1X,F10.6,2F10.3,2I4,F8.2,F8.4,F6.1,2F8.4,2I4
//           NR T1 R1 R2 R3 J1 J2 D1 D2 D3 D4 D5 J3 J4
//   line 2  F10.6,2F10.3,A12,A48,7F10.4
//           R4 R5 R6 T2 T3 E1 E2 E3 E4 E5 E6 E7
//   line 3  16I6,3X,A11
//           K1 to K16, T4
//
// STOFF.DAT, records of 1056 bytes: record 1 holds N+1 as an i64 in bytes
// 0-7 (then a table of 130 i16 and the rest of the record, all zero); the
// component NR goes to record NR+1, its fields packed without gaps in an
// order of their own:
//   OFFSET SIZE TYPE       FIELD
//      0    48  text       T1
//     48    48  text       T3
//     96    12  text       T2
//    108    12  3 x f32    R1 R2 R3
//    120     4  2 x i16    J1 J2
//    124    40  5 x f64    D1 to D5
//    164    64  8 x i64    K1 to K8
//    228    24  3 x f64    E1 E2 E3
//    252    12  3 x f32    E4 E6 E7
//    264    12  3 x f32    R4 R5 R6
//    276     4  2 x i16    J3 J4
//    280     8  f64        E5
//    288    11  text       T4
//    299    64  8 x i64    K9 to K16
//    363   693             zero
// Blocks may come in any order and numbers may be left out: the records of
// numbers the export does not hold keep their bytes. Of two blocks with the
// same number the later one is stored.
//
// STOFF.AS1 to AS3, rewritten from their first line: N right-justified in
// columns 1-5, then for every block in the order read its identification
// line (NR I4, T3 A48, a blank, T2 A12, a blank, T4 A11); STOFF.AS2 follows
// it with D2 (F8.4) and D3 (F8.2) on a line, STOFF.AS3 with D4 and D5 (F8.4).
#ifndef MORVEX_DIRECTORY_COMPONENT_DIRECTORY_H_
#define MORVEX_DIRECTORY_COMPONENT_DIRECTORY_H_

#include "config/build_context.h"

namespace morvex {

// Rebuilds STOFF.DAT and STOFF.AS1 to AS3 from the ComponentInputFile, with
// the console lines of the build. The whole export is read and checked
// before anything is written, so an export that cannot be read (a field
// that is no number, an end before the block that ends it, a component
// number below 1, or a count that no four-digit number can reach) ends the
// program with an input error report and leaves the four files as they
// were. A file not open ends the program with status 2 before anything is
// shown. The five files are left open: the dialogue closes them.
void BuildComponentDirectory(BuildContext& context);

}  // namespace morvex

#endif  // MORVEX_DIRECTORY_COMPONENT_DIRECTORY_H_
