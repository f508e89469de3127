// The PointerFile of a mixture bank: 16-byte records of two signed 8-byte
// integers (little-endian).
//
//   RECORD   BYTES 0-7                                   BYTES 8-15
//   1-8      0                                           0
//   9        next DataSetNumber (data sets stored + 1)   0
//   10       P, next free element of the PackedDataFile  0
//   10+N     start element of data set N                 0
//
// Records 9 and 10 lie side by side (bytes 128 to 159), so that one write of
// both is the moment at which a data set becomes part of the bank.
//
// The ACT bank's PointerFile has the same records with other contents:
//   9        DataSetIndexFile records stored + 1          0
//   10       the largest set number stored + 1            0
//   10+s     first DataSetIndexFile record of set s       last record of set s
#ifndef MORVEX_BANKS_POINTER_FILE_H_
#define MORVEX_BANKS_POINTER_FILE_H_

#include <cstdint>

#include "common/file_formats.h"
#include "common/record_file.h"
#include "common/record_layout.h"

namespace morvex {

// The two integers of a record, named for what they hold in a record of that
// number (for the ACT bank's PointerFile or the other banks').
struct PointerRecordLayout {
  RecordField first;
  RecordField second;
};
PointerRecordLayout PointerRecordFields(bool act_bank, int64_t record);

// The first integer of `record`; a record beyond the end of the file reads as 0.
int64_t ReadPointerValue(RecordFile& pointer_file, int64_t record);
// Writes `record` with `first` and `second`.
void WritePointerRecord(RecordFile& pointer_file, int64_t record, int64_t first,
                        int64_t second = 0);
// Writes records 9 and 10 together, in one write handed straight to the
// system after everything written before it.
void CommitPointerCounters(RecordFile& pointer_file, int64_t next_number, int64_t next_position);

}  // namespace morvex

#endif  // MORVEX_BANKS_POINTER_FILE_H_
