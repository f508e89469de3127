/*
 * Finds a data set of a packed bank through its PointerFile record, then reads its packed header
 * and points from the start position found there. A bad number, position or header ends in
 * UsageError; a missing index record does not.
 */
#include "inspect/stored_data_set.h"

#include <string>

#include "banks/packed_store.h"
#include "banks/pointer_file.h"
#include "inspect/inspector.h"

namespace morvex::inspect {

std::optional<int64_t> StoredDataSetCount(BankFiles& files, BankKind kind) {
  const RecordSource pointer = SourceOf(files, kind, FileRole::kPointerFile);
  const std::optional<std::vector<std::byte>> record = pointer.Read(kNextNumberRecord);
  if (!record) return std::nullopt;
  // The record holds the number the next data set will get, so 601 means 600 are stored.
  return DecodeInteger(*record, PointerRecordFields(false, kNextNumberRecord).first) - 1;
}

// `kind` must be one with a mixture bank, as MixtureBankOf gives null for the others. elements_
// keeps a reference to packed_, so a copy of this object would still read through the original's.
StoredDataSets::StoredDataSets(BankFiles& files, BankKind kind)
    : bank_(*MixtureBankOf(kind)),
      pointer_(SourceOf(files, kind, FileRole::kPointerFile)),
      index_(SourceOf(files, kind, FileRole::kDataSetIndexFile)),
      packed_(SourceOf(files, kind, FileRole::kPackedDataFile)),
      elements_(packed_) {}

StoredDataSet StoredDataSets::Read(int64_t number) {
  const std::string data_set = std::string(bank_.code.substr(bank_.code.find_first_not_of(' '))) +
                               " data set " + std::to_string(number);
  const int64_t record = kNextPositionRecord + number;
  const std::optional<std::vector<std::byte>> start = pointer_.Read(record);
  // Number 0 would land on kNextPositionRecord itself, which is no data set's record, so a
  // successful read alone proves nothing.
  if (number < 1 || !start) {
    throw UsageError(data_set + ": " + pointer_.label + " " + pointer_.path + " holds no record " +
                     std::to_string(record));
  }
  StoredDataSet stored;
  stored.position = DecodeInteger(*start, PointerRecordFields(false, record).first);
  if (stored.position < 1 || stored.position > kMostPosition) {
    throw UsageError(data_set + ": startPosition " + std::to_string(stored.position) +
                     " is no position");
  }
  stored.index_record = index_.Read(number);
  stored.packed = ReadPackedDataSet(bank_, elements_, stored.position, nullptr);
  if (static_cast<int64_t>(stored.packed.header.size()) < 2 * bank_.packed_header_elements) {
    throw UsageError(data_set + ": its packed header runs past the end of " + packed_.path);
  }
  stored.header = stored.packed.header_values;
  // Decoded over a copy: packed.header_values keeps the packed header's own values, whose counts
  // the points were read with.
  if (stored.index_record) DecodeFields(bank_.index_record, *stored.index_record, &stored.header);
  return stored;
}

}  // namespace morvex::inspect
