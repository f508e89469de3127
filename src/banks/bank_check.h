// The check of the packed banks a pass updates, made before anything of the
// pass is written. An update appends after the data sets that PointerFile
// records 9 and 10 count, trusting the PackedDataFile and the
// DataSetIndexFile to hold them. A name file whose PackedDataFile and
// DataSetIndexFile lines are swapped, or that names another bank's files,
// would let the update write over the data sets stored; a PackedDataFile or
// DataSetIndexFile that is missing or cut short would get the new data sets
// after a hole. So, for every VLE, LLE, HE, GLE and CPE bank an update pass
// extends, a few reads show that its files hold what its counters count:
//   - the PointerFile holds whole the records 11 to 10+N that record 9
//     counts (N data sets);
//   - the PackedDataFile holds every element before P, the next free
//     position in record 10;
//   - the DataSetIndexFile holds whole the N index records, in records of
//     the bank's length;
//   - data set N starts (record 10+N) where its packed header lies before P,
//     and that header's component and point counts are those of its index
//     record.
// Records beyond these are what an interrupted run left (whole or cut
// short) and are allowed: the next build writes over them. A bank that the
// build itself stops on before it writes a data set is left to the build,
// which reports it where it always has: record 9 below 1, record 10 not a
// position of the PackedDataFile, record 9 beyond the PointerFile's
// records. A new bank (no PointerFile yet) and an empty one (record 9 says
// 0 data sets) have nothing to check; nor has a create, which the build
// refuses on a bank that holds data sets. The ACT bank is rebuilt at every
// build and not checked.
#ifndef MORVEX_BANKS_BANK_CHECK_H_
#define MORVEX_BANKS_BANK_CHECK_H_

#include "common/file.h"
#include "config/build_context.h"
#include "config/name_file.h"
#include "config/pass_check.h"

namespace morvex {

// Checks the banks of `kinds` that a pass in `mode` extends, in menu order;
// the first bank whose files do not hold what its counters count ends the
// program (ProgramEnd, status 3) with a report on standard error naming the
// file's role, its path, its name-file line, the record, the value found and
// what was expected. Reads only.
void CheckBanksToExtend(const NameFile& names, FileSystem& file_system, const KindSelection& kinds,
                        RunMode mode);

}  // namespace morvex

#endif  // MORVEX_BANKS_BANK_CHECK_H_
