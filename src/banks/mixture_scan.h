// The reading side of a packed bank's build: the pipeline's read stage
// copies the export into batches and finds their data sets, settling in
// order what each header line's counts are and the component numbers it
// leaves to the next (a header keeps the component slots of the one before).
// Most header lines are read only as far as finding the data set takes, and
// a worker reads the rest; a line that may be read over, blank, empty or
// beyond the limits, or whose counts are not plain, is read here whole, as a
// build on one thread reads it.
#ifndef MORVEX_BANKS_MIXTURE_SCAN_H_
#define MORVEX_BANKS_MIXTURE_SCAN_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "banks/build_pipeline.h"
#include "banks/mixture_codec.h"
#include "banks/mixture_rules.h"
#include "common/export_findings.h"
#include "common/line_blocks.h"
#include "common/text_file.h"

namespace morvex {

// Used by the read stage alone, one batch after the other; on cache lines
// of its own, so that the build's thread writing its own fields never slows
// it down.
class alignas(64) MixtureExportScan {
 public:
  explicit MixtureExportScan(const MixtureBankDescription& bank);
  MixtureExportScan(const MixtureExportScan&) = delete;
  MixtureExportScan& operator=(const MixtureExportScan&) = delete;

  // Reads `input` from the line after the last one it delivered (its
  // comment lines passed) on, in blocks, into the batches. `input` must
  // outlive the reading.
  void Begin(TextInput& input);
  // Reads the next data sets of the export into `batch` until it is full;
  // false once the export has nothing more to build (its end, or a data set
  // that ends the build).
  bool FillBatch(MixtureBatch& batch);

 private:
  using HeaderOutcome = MixtureExportReader::HeaderOutcome;

  // Whether a header line whose counts ReadCounts read in `values` is left
  // to a worker to read whole: one the bank does not read over, not blank
  // or empty, its point count within the limits.
  bool OnTheShortPath(const HeaderValues& values) const;
  // Reads the header line `line` at `at` whole, from the values before it,
  // into set.values, what it notes going to the batch's findings of `set`.
  // Where the build ends at it, the data set holds its header line alone
  // (which ends at `header_end`) and the values before it, which the writer
  // reads it again from. `unended`: the line is the export's last and has
  // no line end.
  HeaderOutcome ReadWholeHeader(std::string_view line, const TextPosition& at, size_t header_end,
                                bool unended, MixtureBatch& batch, PendingDataSet& set);

  // Puts the component slots the last header line leaves to the next one
  // into *values, all 0: the values before the next header line.
  void PutKept(HeaderValues* values) const {
    std::copy_n(kept_.begin(), kept_slots_, &(*values)[HeaderField::kComponentNumber1]);
  }
  HeaderValues Before() const {
    HeaderValues before;
    PutKept(&before);
    return before;
  }
  // Keeps the component slots `values` leave to the next header line.
  void Keep(const HeaderValues& values) {
    std::copy_n(values.integer.begin() + static_cast<size_t>(HeaderField::kComponentNumber1),
                kept_slots_, kept_.begin());
  }

  const MixtureRules rules_;
  std::string role_;  // of the export, for the positions of its lines
  std::string path_;
  MixtureExportReader ahead_;  // finds the data sets
  FindingList found_;          // by `ahead_` in the header line it read last
  // The component slots a header line leaves to the next one (those below
  // first_cleared_slot), as the last one left them.
  size_t kept_slots_;
  std::array<int64_t, kMaxComponentSlots> kept_{};
  ExportText carry_;                  // read after the last batch's data sets
  int64_t lines_found_ = 0;           // export lines taken into batches
  std::optional<ExportLines> lines_;  // of the export, read into the batches
};

}  // namespace morvex

#endif  // MORVEX_BANKS_MIXTURE_SCAN_H_
