// The geometry of every file of the data bank in one place: the record
// lengths of the direct files, the PointerFile's fixed records, and where an
// element of a PackedDataFile lies. The opening of the file sets, the
// builders and morvex-inspect all take them from here; the fields inside a
// record are told by each file's own layout (record_layout.h tables beside
// its builder).
//
//   FILE                      RECORD LENGTH
//   STOFF.DAT                 1056 bytes
//   JOURNAL.DAT                 72 characters
//   ReferenceFile               76 characters
//   ActWorkFile1                65 characters
//   PointerFile                 16 bytes (two 8-byte integers)
//   PackedDataFile            2048 bytes (ACT: 16 bytes)
//   DataSetIndexFile          VLE 96, LLE 112, HE 128, ACT 80, GLE 160,
//                             CPE 128 bytes
//
// A new bank's PointerFile holds ten records: 1-8 zero, record 9 (the next
// data set number) and record 10 (the next free element) 1, each in bytes
// 0-7 with bytes 8-15 zero.
//
// The PackedDataFile is a sequence of 2-byte elements numbered from 1:
// element E lies in record (E-1) div 256 + 1 at byte 2*((E-1) mod 256), so a
// record carries one block of 256 elements in its bytes 0-511.
#ifndef MORVEX_COMMON_FILE_FORMATS_H_
#define MORVEX_COMMON_FILE_FORMATS_H_

#include <cstdint>

namespace morvex {

inline constexpr int64_t kStoffRecordLength = 1056;    // bytes
inline constexpr int64_t kJournalRecordLength = 72;    // characters
inline constexpr int64_t kReferenceRecordLength = 76;  // characters
inline constexpr int64_t kActWorkRecordLength = 65;    // characters
inline constexpr int64_t kPointerRecordLength = 16;    // bytes
inline constexpr int64_t kPackedRecordLength = 2048;   // bytes
inline constexpr int64_t kActKeyRecordLength = 16;     // bytes, the ACT PackedDataFile

// N on the count line of a directory export and of the STOFF.AS* files,
// and N+1 in an entry file's record 10: an integer of five columns.
inline constexpr int kCountLineWidth = 5;

// DataSetIndexFile records (bytes), by bank.
inline constexpr int64_t kVleIndexRecordLength = 96;
inline constexpr int64_t kLleIndexRecordLength = 112;
inline constexpr int64_t kHeIndexRecordLength = 128;
inline constexpr int64_t kActIndexRecordLength = 80;
inline constexpr int64_t kGleIndexRecordLength = 160;
inline constexpr int64_t kCpeIndexRecordLength = kHeIndexRecordLength;  // the HE layout

// The PointerFile's fixed records.
inline constexpr int64_t kNextNumberRecord = 9;
inline constexpr int64_t kNextPositionRecord = 10;
inline constexpr int64_t kFirstStartRecord = 11;  // record of data set 1
// A new bank's PointerFile: records 1 to kEmptyBankPointerRecords, the
// first integer of each being EmptyBankPointerValue(record).
inline constexpr int64_t kEmptyBankPointerRecords = kNextPositionRecord;
constexpr int64_t EmptyBankPointerValue(int64_t record) {
  return record >= kNextNumberRecord ? 1 : 0;
}

inline constexpr int64_t kElementsPerBlock = 256;
inline constexpr int64_t kBlockBytes = 2 * kElementsPerBlock;  // 512
static_assert(kBlockBytes <= kPackedRecordLength);

// The PackedDataFile record that holds `element` (from 1).
constexpr int64_t RecordOfElement(int64_t element) { return (element - 1) / kElementsPerBlock + 1; }
// The element's first byte in the PackedDataFile.
constexpr uint64_t ByteOfElement(int64_t element) {
  return static_cast<uint64_t>(RecordOfElement(element) - 1) * kPackedRecordLength +
         static_cast<uint64_t>(2 * ((element - 1) % kElementsPerBlock));
}
static_assert(ByteOfElement(1) == 0 && ByteOfElement(256) == 510 && ByteOfElement(257) == 2048);

}  // namespace morvex

#endif  // MORVEX_COMMON_FILE_FORMATS_H_
