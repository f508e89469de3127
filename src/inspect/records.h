// Reading the bank's files back for morvex-inspect: whole records, elements
// of the packed store, and the data sets of the mixture banks decoded through
// the banks' own descriptions.
#ifndef MORVEX_INSPECT_RECORDS_H_
#define MORVEX_INSPECT_RECORDS_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "banks/mixture_codec.h"
#include "banks/packed_banks.h"
#include "common/file_formats.h"
#include "common/record_file.h"
#include "common/record_layout.h"
#include "config/file_set.h"
#include "inspect/inspect_files.h"
#include "inspect/report.h"

namespace morvex::inspect {

// A file of fixed-length records opened for reading, with its size.
struct RecordSource {
  RecordFile* file = nullptr;  // null where the file does not exist or is read by lines
  std::string label;           // "VLE PointerFile"
  std::string path;
  uint64_t size = 0;  // bytes
  bool exists = false;
  int64_t length = 0;                 // of a record, as the plan gives it; 0 for a file of lines
  std::string opened_path;            // the path it was opened by (a worker opens it again)
  FileSystem* file_system = nullptr;  // where it was opened

  int64_t record_length() const { return length; }
  // Records held whole.
  int64_t whole_records() const {
    return length == 0 ? 0 : static_cast<int64_t>(size / static_cast<uint64_t>(length));
  }
  uint64_t OffsetOf(int64_t record) const {
    return static_cast<uint64_t>(record - 1) * static_cast<uint64_t>(record_length());
  }
  // Record `number` whole, or nothing when the file does not hold it whole.
  std::optional<std::vector<std::byte>> Read(int64_t number) const;
};

// The file of `role` in `kind`'s file set (its `file` null for the roles of
// text files read line by line and for a file that does not exist). A file that exists and cannot
// be read throws UsageError.
RecordSource SourceOf(BankFiles& files, BankKind kind, FileRole role);

// The first integer of PointerFile record `record`; a UsageError when the
// file does not hold it (saying so where the file does not exist).
int64_t PointerCounterOrFail(const RecordSource& pointer, int64_t record);

// A finding as check writes it: "violation: VLE DataSetIndexFile VLE.IDX
// record 81 byte 7680: ...". The commands that read as far as a file holds
// and meet a counter beyond it report it so.
std::string FindingLine(const std::string& severity, const RecordSource& file, int64_t record,
                        const std::string& message);

// What check says of a file that holds fewer records than a counter counts:
// `counted` ("the PointerFile counts 5000000 data sets") and how far the
// file goes.
std::string CountedBeyond(const RecordSource& file, const std::string& counted);

// What check says of a counter that counts beyond what its file holds,
// for the commands that read as far as the files hold and report it so:
// a PointerFile's nextDataSetNumber beyond its start positions (record 9),
// an ACT PointerFile's nextSetNumber beyond its set records (the record of
// set `set`), STOFF.DAT's lastRecord (record 1), an entry file's count
// (record 10).
std::string DataSetsBeyondPointerFile(int64_t next_number, int64_t pointer_records);
std::string SetBeyondPointerFile(int64_t next_set, int64_t set);
std::string LastRecordBeyondFile(int64_t last, int64_t records);
std::string EntriesBeyondFile(int64_t entries, int64_t records);

// "i64", "low32", "f64", ...
std::string_view TypeName(BinaryType type);

// Field `name` of `record` as JSON.
Json DecodedValue(std::span<const std::byte> record, int offset, BinaryType type);
// One row per field: offset, type, field, value.
Json FieldRows(std::span<const std::byte> record, std::span<const RecordField> fields);

// Elements of a mixture bank's PackedDataFile, block by block: read from
// the file, or from a window of its whole records read before (a piece of
// the file that a worker reads from memory).
class PackedElements {
 public:
  explicit PackedElements(const RecordSource& source) : source_(&source) {}
  // The blocks `first_block` on held in `blocks`, `block_bytes` each (a
  // block's 512 bytes of elements and possibly the rest of its record);
  // `ends_file`: the file holds no whole record after them.
  PackedElements(std::span<const std::byte> blocks, int64_t first_block, int64_t block_bytes,
                 bool ends_file)
      : window_(blocks),
        window_first_(first_block),
        window_length_(block_bytes),
        window_ends_file_(ends_file) {}

  // Up to `count` elements from `first` on, as bytes; shorter where the file
  // ends (a block it does not hold whole ends it).
  std::vector<std::byte> Read(int64_t first, int64_t count);
  // The same into a buffer of the reader's own, valid until the next read.
  std::span<const std::byte> ReadSpan(int64_t first, int64_t count);

  // Whether a read of a window reached beyond it where the file may hold
  // more: what was read is then no answer, and the caller reads the file.
  bool outside() const { return outside_; }
  void ResetOutside() { outside_ = false; }

 private:
  // Block `record` of the file; empty where there is none (or, in a window,
  // where it lies outside it).
  std::span<const std::byte> Block(int64_t record);

  const RecordSource* source_ = nullptr;  // null: a window
  int64_t cached_record_ = 0;
  std::vector<std::byte> cached_;
  std::span<const std::byte> window_;
  int64_t window_first_ = 0;
  int64_t window_length_ = 0;
  bool window_ends_file_ = false;
  bool outside_ = false;
  std::vector<std::byte> scratch_;
};

// Bytes read from a file in one piece: grown without being zeroed first,
// as the read sets every byte kept.
using ReadBytes = std::vector<std::byte, UnsetAllocator<std::byte>>;

// Whole records `first` to `first + count - 1` of `source` into *bytes, as
// far as the file holds them whole (none where it does not exist); returns
// the records read.
int64_t ReadRecords(const RecordSource& source, int64_t first, int64_t count, ReadBytes* bytes);

// A file of the bank opened again for reading on a worker, on first use:
// the worker reads its piece through it while this thread reads through
// the bank's own handle (a file is read at an offset in two steps on some
// systems, so two threads never share a handle). It reads no further than
// the size the bank's handle found.
class OwnReader {
 public:
  // As ReadRecords, through this handle; a file that cannot be opened
  // again throws UsageError.
  int64_t Read(const RecordSource& source, int64_t first, int64_t count, ReadBytes* bytes);
  // Blocks `first` to `first + count - 1` of a PackedDataFile, as far as it
  // holds them whole: the 512 bytes of elements of each, one after the
  // other (the rest of each record, zero, is read past a few records at a
  // time and not kept); returns the blocks read.
  int64_t ReadBlocks(const RecordSource& packed, int64_t first, int64_t count, ReadBytes* blocks);

 private:
  void Open(const RecordSource& source);

  std::string path_;
  std::unique_ptr<File> file_;
  ReadBytes scratch_;
};

// The most elements a data set of `bank` can take from its start position
// on (its header, its points at the bank's limits, its trailing elements).
int64_t MostDataSetElements(const MixtureBankDescription& bank);

// Consecutive data sets of a packed bank read in one piece, so that a
// worker takes them from memory: their PointerFile and DataSetIndexFile
// records, and the PackedDataFile's blocks (each record's 512 bytes of
// elements) from the one in which the first of them starts on, far enough
// for every data set that starts within a few MiB of it.
struct DataSetRun {
  int64_t first = 0;  // the first data set's number
  int64_t count = 0;  // data sets asked for
  ReadBytes pointer;  // PointerFile records 10 + first on, as far as held whole
  ReadBytes index;    // DataSetIndexFile records first on
  ReadBytes blocks;   // the elements of PackedDataFile records first_block on
  int64_t first_block = 0;
  bool blocks_end_file = false;  // the file holds no whole record after them
  int64_t index_length = 0;
  int64_t planned_blocks = 0;  // of the PackedDataFile from first_block, as planned

  // The start position of data set `number` from its PointerFile record;
  // nothing where the file does not hold it.
  std::optional<int64_t> Start(int64_t number) const;
  // Its index record; empty where the file does not hold it.
  std::span<const std::byte> IndexRecord(int64_t number) const;
  // The PackedDataFile's elements as the run holds them.
  PackedElements Elements() const {
    return PackedElements(blocks, first_block, kBlockBytes, blocks_end_file);
  }
};

// Reads data sets `first` to `first + count - 1` of the bank into *run in
// two steps: this thread reads the PointerFile records, which settle the
// PackedDataFile records the run needs (PlanDataSetRun); a worker reads the
// index records and the blocks through its own handles (FetchDataSetRun).
void PlanDataSetRun(const MixtureBankDescription& bank, const RecordSource& pointer,
                    const RecordSource& index, int64_t first, int64_t count, DataSetRun* run);
void FetchDataSetRun(const RecordSource& index, const RecordSource& packed, OwnReader& index_reader,
                     OwnReader& packed_reader, DataSetRun* run);

// A data set as a reader sees it from its start position.
struct PackedDataSet {
  std::vector<std::byte> header;  // the k header elements, as stored (fewer at the end of the file)
  HeaderValues header_values;     // decoded through the bank's packed header
  std::vector<PointValues> points;
  int64_t elements = 0;   // header, points and the two trailing elements where the bank has them
  bool complete = false;  // the file holds all of it
  int64_t first_missing_element = 0;  // when not complete
  int64_t trailing_not_zero = 0;      // the first trailing element that is not zero, or 0
};

// Reads the data set at `position` with the counts of `counts` (its packed
// header's values, or its index record's where the header cannot be
// trusted). Counts outside the bank's limits leave the points unread.
PackedDataSet ReadPackedDataSet(const MixtureBankDescription& bank, PackedElements& elements,
                                int64_t position, const HeaderValues* counts);

// As ReadPackedDataSet, without decoding the points: how many elements the
// data set takes, whether the file holds them and whether its trailing
// elements are zero (the points are left empty).
PackedDataSet ReadPackedExtent(const MixtureBankDescription& bank, PackedElements& elements,
                               int64_t position, const HeaderValues* counts);

// Counts outside the bank's limits, as a text naming them; empty when none.
std::string CountsOutsideLimits(const MixtureBankDescription& bank, const HeaderValues& values);

// The point values of `point` in `bank`'s packed order for `header`, as one
// table row.
Json PointRow(const MixtureBankDescription& bank, const HeaderValues& header, int64_t number,
              const PointValues& point);

}  // namespace morvex::inspect

#endif  // MORVEX_INSPECT_RECORDS_H_
