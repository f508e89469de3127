// A data set of a packed bank (VLE, LLE, HE, GLE, CPE) as a reader takes it:
// its start position from the PointerFile, its index record, and its
// packed header and points from the start position on.
#ifndef MORVEX_INSPECT_STORED_DATA_SET_H_
#define MORVEX_INSPECT_STORED_DATA_SET_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "banks/mixture_codec.h"
#include "inspect/inspect_files.h"
#include "inspect/records.h"

namespace morvex::inspect {

// The data sets a packed bank holds, from its PointerFile record 9;
// nothing when the bank is not built or the record is not there.
std::optional<int64_t> StoredDataSetCount(BankFiles& files, BankKind kind);

struct StoredDataSet {
  int64_t position = 0;
  std::optional<std::vector<std::byte>> index_record;  // when the file holds it
  HeaderValues header;   // the index record's values where it is there
  PackedDataSet packed;  // read with the counts of its packed header
};

// Reads data set `number` of the packed bank `kind`. A number the bank does
// not hold, or a start position or packed header that cannot be read,
// throws UsageError.
class StoredDataSets {
 public:
  StoredDataSets(BankFiles& files, BankKind kind);

  const MixtureBankDescription& bank() const { return bank_; }
  StoredDataSet Read(int64_t number);

 private:
  const MixtureBankDescription& bank_;
  RecordSource pointer_;
  RecordSource index_;
  RecordSource packed_;
  PackedElements elements_;
};

}  // namespace morvex::inspect

#endif  // MORVEX_INSPECT_STORED_DATA_SET_H_
