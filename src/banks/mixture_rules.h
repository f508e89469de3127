// The rules of one mixture bank (VLE, LLE, HE, GLE, CPE), worked out from
// its description (mixture_codec.h) in one place: what becomes of a data
// set given its header counts (stored, read over, read and reported empty,
// or beyond the bank's limits, where the build ends), how many data lines
// follow its header line, what it takes of the WorkArea and whether it fits
// there, the PackedDataFile records it writes, and the texts of a data set
// that the export ends inside or that does not fit.
//
// The build and its reader ahead, morvex-inspect's check-export, export,
// check and resume, and the warnings of suspicious input all ask it, so
// that they agree on every data set.
#ifndef MORVEX_BANKS_MIXTURE_RULES_H_
#define MORVEX_BANKS_MIXTURE_RULES_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "banks/mixture_codec.h"

namespace morvex {

// What becomes of a data set, from the counts of its header line.
enum class DataSetFate {
  kStored,        // its data lines are read and it is stored
  kReadOver,      // nothing is read after the header line and nothing counted
  kEmpty,         // its data lines are read; it is reported as empty, not stored (GLE)
  kBeyondLimits,  // a count lies beyond the bank's limits: the build ends at it
};

// Whose counts are weighed against the limits.
enum class CountsFrom {
  // A header line of the export, as the build takes it: the LLE bank also
  // refuses a negative point or phase count.
  kExport,
  // A data set stored in the bank, as a reader of it takes it: a point or
  // phase count of 0 or less means none, which any reader can read.
  kBank,
};

// One count beyond the limits: `value` of `field` lies below 0 (`below`) or
// outside `least` to `most`.
struct CountOutside {
  HeaderField field = HeaderField::kComponentCount;
  int64_t value = 0;
  int64_t least = 0;
  int64_t most = 0;
  bool below = false;
};

// The counts of a header beyond the limits, in the order the build reports
// them (it names the first): the component count; a point or phase count
// below 0; a point or phase count above the most.
class CountsOutside {
 public:
  void Add(const CountOutside& count) { counts_[size_++] = count; }
  const CountOutside* begin() const { return counts_.data(); }
  const CountOutside* end() const { return counts_.data() + size_; }
  bool empty() const { return size_ == 0; }
  const CountOutside& front() const { return counts_[0]; }

 private:
  std::array<CountOutside, 3> counts_{};  // a count is outside its limits once at most
  size_t size_ = 0;
};

class MixtureRules {
 public:
  // `bank` must outlive the rules.
  explicit MixtureRules(const MixtureBankDescription& bank) : bank_(bank) {}

  // The fate of a data set whose header holds `header`. A header line read
  // over is read over whatever its limits; a data set reported empty is
  // within them.
  DataSetFate FateOf(const HeaderValues& header, CountsFrom from = CountsFrom::kExport) const;
  // Whether the bank reads over a header line holding `header`.
  bool ReadsOver(const HeaderValues& header) const;
  // Whether a blank header line, which reads as all zeros, is read over
  // (else it is stored as a data set without components and points).
  bool ReadsOverBlankLines() const { return ReadsOver(HeaderValues()); }
  // The count whose value makes a line read over (the point count of GLE,
  // the component count of HE and CPE).
  HeaderField ReadOverCount() const;
  // The counts of `header` beyond the limits (none: within them).
  CountsOutside Outside(const HeaderValues& header, CountsFrom from = CountsFrom::kExport) const;
  // The build's words for one count beyond the limits: "POINT COUNT 151 IS
  // ABOVE 150, THE MOST POINTS PER VLE DATA SET".
  std::string OutsideText(const CountOutside& count) const;

  // The data lines that follow a header line the bank does not read over:
  // its point count, none where that is 0 or less.
  static int64_t DataLines(const HeaderValues& header);
  // Whether the bank numbers a data set only once its data lines are read
  // (it may turn out empty and get no number).
  bool NumbersAfterDataLines() const { return bank_.reports_empty_data_sets; }

  // The elements one point of a data set with `header` takes in the packed
  // store (for LLE, a point of phase mask `phase_mask`).
  int64_t PointElements(const HeaderValues& header, int64_t phase_mask = 0) const;
  // The elements a data set whose points take `point_elements` takes from
  // its start element: its packed header, its points and the two zero
  // elements after them where the bank has them.
  int64_t ElementsTaken(int64_t point_elements) const;
  // Whether such a data set fits the WorkArea when it starts at element
  // `start_element` (from 1) of its first block.
  bool FitsWorkArea(int64_t start_element, int64_t point_elements) const {
    return start_element - 1 + ElementsTaken(point_elements) <= kWorkAreaElements;
  }
  // The PackedDataFile records a data set writes from its start record,
  // where `next_element` is the WorkArea element after its last value.
  int64_t RecordsToWrite(const HeaderValues& header, int64_t next_element) const;

  // "DATA SET 3 (HEADER LINE 17)", the data set as the build names it.
  static std::string NumberedDataSet(int64_t number, int64_t header_line);
  // "THE DATA SET OF HEADER LINE 17", a data set not numbered yet.
  static std::string DataSetOfLine(int64_t header_line);
  // "THE EXPORT ENDS AFTER 2 OF THE 5 DATA LINES OF <data_set>".
  static std::string EndsAfterText(int64_t lines_read, int64_t lines, std::string_view data_set);
  // "<data_set> DOES NOT FIT THE WORK AREA OF 2816 ELEMENTS".
  static std::string DoesNotFitText(std::string_view data_set);

 private:
  const MixtureBankDescription& bank_;
};

}  // namespace morvex

#endif  // MORVEX_BANKS_MIXTURE_RULES_H_
