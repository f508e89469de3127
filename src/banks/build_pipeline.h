// The batches of a packed bank's build as they travel the ordered pipeline
// (common/ordered_pipeline.h): its read stage reads the export ahead into
// batches of data sets, the run's workers convert them, and the build's own
// thread takes them back in export order and stores what they hold.
//
// A worker never touches the bank's files or the console, so that
// everything a build writes and reports is written in the one order the
// export gives, whatever the number of workers.
#ifndef MORVEX_BANKS_BUILD_PIPELINE_H_
#define MORVEX_BANKS_BUILD_PIPELINE_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "banks/mixture_codec.h"
#include "banks/packed_store.h"
#include "common/export_findings.h"
#include "common/line_blocks.h"
#include "common/ordered_pipeline.h"

namespace morvex {

// One data set of a mixture export as the reader found it, and what a
// worker made of its data lines. The build's thread reads the first fields
// of each; they come first, so that a data set a worker converted costs it
// little more than a cache line of this and the bytes it stores.
struct PendingDataSet {
  int64_t header_line = 0;  // its line number in the export
  size_t begin = 0;         // its bytes in the batch's text: header line to last data line
  size_t end = 0;
  size_t line_count = 0;  // its header line and the data lines that follow it
  // The header line was read within the bank's limits: `values` hold what
  // it gave. Where it was not, the build ends at it: `values` then hold the
  // values before it (the component slots kept from the header before),
  // which the writer reads it again from. The reader reads a data set's
  // header counts alone where it leaves it to a worker, which reads the
  // whole line and may find it not plain.
  bool header_plain = false;
  bool blank = false;  // the header line holds nothing but blanks
  // The data set is to be stored and the export holds all its data lines:
  // a worker converts them. Any other data set is read line by line again
  // by the writer, as the build reads an export on one thread, so that it
  // reports exactly as that does.
  bool for_workers = false;
  // The worker packed every data line. From packed_first on the batch's
  // packed bytes hold the packed header, the packed points
  // (packed_elements elements) and the DataSetIndexFile record.
  bool converted = false;
  // A line that is not blank, read over as a header line of nothing (HE,
  // CPE: no components; GLE: no points), with the line_count - 1 lines after
  // it read over the same way: no data set, only the finding of them.
  bool read_over = false;
  // A data line the worker could not read: the batch's fault is its, and the
  // build ends there. packed_elements then counts the elements of the data
  // lines before it, and the findings hold what the reading noted up to it.
  bool faulted = false;
  size_t packed_first = 0;
  int64_t packed_elements = 0;
  // What the reading noted in its lines that is probably wrong: the batch's
  // findings from findings_first on, as read by whoever read its header
  // line last (the reader or the worker), and by the worker its data lines.
  uint32_t findings_first = 0;
  uint32_t findings_count = 0;
  HeaderValues values;
};

// What a worker keeps from one batch to the next: a reader of data lines and
// a WorkArea to pack them in, on cache lines of its own, so that workers
// side by side never write to one line.
struct alignas(64) MixtureConverter {
  explicit MixtureConverter(const MixtureBankDescription& bank) : reader(bank) {}
  MixtureExportReader reader;
  WorkArea area;
  FindingList found;  // of the data set being converted
};

// Consecutive data sets of a mixture export, read straight into the batch's
// text from the export, converted by one worker.
class MixtureBatch : public PipelineToken {
 public:
  // Batches close once their data sets hold this many bytes: small enough
  // that many in flight stay within a few MiB, large enough that handing one
  // over (a wake-up of a worker and of the writer) costs nothing against
  // converting it.
  static constexpr size_t kTargetBytes = size_t{512} << 10;

  MixtureBatch(const MixtureBankDescription& bank, std::vector<MixtureConverter>& converters,
               TextPosition export_position)
      : bank_(bank), converters_(converters), export_(export_position) {}

  void Clear();
  ExportText& text() { return text_; }
  std::string_view Text(const PendingDataSet& set) const { return text_.View(set.begin, set.end); }
  // The packed header followed by the packed points of a converted data set.
  std::span<const std::byte> Packed(const PendingDataSet& set) const {
    return std::span(packed_).subspan(
        set.packed_first,
        static_cast<size_t>(2 * (bank_.packed_header_elements + set.packed_elements)));
  }
  std::span<const Finding> Findings(const PendingDataSet& set) const {
    return std::span(findings).subspan(set.findings_first, set.findings_count);
  }
  // Puts *found after the findings so far as those of `set`, and empties it.
  void TakeFindings(PendingDataSet& set, FindingList* found);
  std::span<const std::byte> IndexRecord(const PendingDataSet& set) const {
    return std::span(packed_).subspan(
        set.packed_first +
            static_cast<size_t>(2 * (bank_.packed_header_elements + set.packed_elements)),
        static_cast<size_t>(bank_.index_record_length));
  }

  std::vector<PendingDataSet> data_sets;
  FindingList findings;  // of the data sets, each set's in one piece
  // The first data line of the batch that cannot be read (its data set is
  // `faulted`); the data sets after it are not converted.
  std::optional<InputFault> fault;

  void Convert(int worker) override;

 private:
  const MixtureBankDescription& bank_;
  std::vector<MixtureConverter>& converters_;

  TextPosition export_;  // the export's role and path
  ExportText text_;
  std::vector<std::byte> packed_;
};

}  // namespace morvex

#endif  // MORVEX_BANKS_BUILD_PIPELINE_H_
