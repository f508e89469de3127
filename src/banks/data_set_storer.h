// The build thread's side of a packed bank's build: it takes the data sets
// of each batch in export order and stores them, writing their blocks, their
// PointerFile and DataSetIndexFile records, and offering a commit point after
// each (DurableCommits). A data set a worker converted is stored from what
// it made, without touching its text; any other (an input error, a limit, a
// blank or empty data set, one too large for its place) is read again here
// line by line, so that the build ends and reports at the first fault in
// export order, exactly as a build on one thread does.
#ifndef MORVEX_BANKS_DATA_SET_STORER_H_
#define MORVEX_BANKS_DATA_SET_STORER_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "banks/build_pipeline.h"
#include "banks/durable_commits.h"
#include "banks/mixture_codec.h"
#include "banks/mixture_rules.h"
#include "banks/packed_store.h"
#include "common/export_findings.h"
#include "config/build_context.h"
#include "directory/component_directory.h"

namespace morvex {

class DataSetLines;

class DataSetStorer {
 public:
  // Takes up the bank's files (which must be open) and `input`, its export:
  // reads the PointerFile's counters and shows the build's first lines.
  DataSetStorer(BuildContext& context, const MixtureBankDescription& bank, TextInput& input);
  ~DataSetStorer();
  DataSetStorer(const DataSetStorer&) = delete;
  DataSetStorer& operator=(const DataSetStorer&) = delete;

  // Ends the program where a create finds data sets in the bank; otherwise
  // the data sets are numbered from here on.
  void RefuseACreateOverStoredDataSets();
  // The component numbers the directory holds, for the warnings (none: the
  // directory is not at hand).
  void UseDirectory(std::optional<HeldComponents> held) { held_ = std::move(held); }
  // Stores the data set `set` of `batch`, or reads it over; false when the
  // build ends at it (reported).
  bool StoreDataSet(const MixtureBatch& batch, const PendingDataSet& set);
  // The end of the build: everything stored put on the disk and counted,
  // the files closed and the count of the data sets shown.
  void Finish();

 private:
  enum class Outcome { kStored, kSkipped, kEndOfBuild };

  Outcome BuildOneDataSet(const MixtureBatch& batch, const PendingDataSet& set);
  // False when the header line ends the build (reported).
  bool ReadHeader(std::string_view line);
  // False when a data line ends the build (reported).
  bool ReadPoints(int64_t number, int64_t header_line, int64_t start_element, PointPacker& packer);
  // Ends the build, or the run, at the data line of `fault` in data set
  // `number` (reported).
  void EndAtDataLine(const InputFault& fault, int64_t number, int64_t header_line);
  // `index_record`: the DataSetIndexFile record of the data set.
  // `in_place`: its packed bytes, to go straight into the store's records
  // (StartInPlace was called for it); without them it is in area_.
  void Store(int64_t number, int64_t position, const StartPlace& place, int64_t next_element,
             int64_t blocks, std::span<const std::byte> index_record,
             std::optional<std::span<const std::byte>> in_place);
  // The end of a build, also one that a failure ends: everything stored is
  // put on the disk and counted.
  void CommitAndSync();
  // Shows the findings of the data set being stored, in line order: those
  // the reading ahead noted (stored_; of them only the header line's where
  // its data lines are read here again) and those noted here (found_).
  void ReportFindings();
  // The findings so far shown and the count of each kind beyond those
  // shown: where the reading ends, at the export's end or at a stop.
  void EndWarnings();

  // The report of an inconsistent PointerFile: " INCONSISTENT BANK: VLE
  // PointerFile VLE.PTR (MORVEX.NAM LINE 12): <what>".
  std::string PointerReport(const std::string& what) const;
  // `stopped_at`: the line the reading stopped at, where it was not the
  // last one read here (0).
  [[noreturn]] void FailRun(std::string report, int64_t stopped_at = 0);
  void EndBuild(std::string report);
  // After an input error: where the next update should start so that no
  // data set is stored twice ("" when this run stored none).
  std::string ResumeHint() const;

  BuildContext& context_;
  const MixtureBankDescription& bank_;
  const MixtureRules rules_;
  Console& console_;
  MixtureExportReader reader_;  // the writer's
  HeaderValues& values_;        // the writer's reader's
  TextInput& input_;
  DataSetLines* lines_ = nullptr;  // of the data set being stored
  RecordFile& pointer_;
  RecordFile& packed_;
  RecordFile& index_;

  int64_t stored_before_ = 0;  // data sets the bank held when the build started
  int64_t stored_now_ = 0;     // data sets this run stored
  int64_t running_number_ = 0;
  int64_t header_line_ = 0;  // of the data set being read
  // PointerFile records 9 and 10 as this build has them; the file holds them
  // as of the last commit.
  int64_t next_number_ = 0;
  int64_t next_position_ = 0;
  PackedStore store_;
  std::optional<DurableCommits> commits_;
  WorkArea area_;
  std::vector<std::byte> index_record_;

  // The export's warnings, and the component directory where it is at hand.
  WarningLog warnings_;
  std::optional<HeldComponents> held_;
  // The findings of the data set being stored: those the reading ahead
  // noted, and those of the writer's reader.
  std::span<const Finding> stored_;
  bool stored_header_only_ = false;
  FindingList found_;
  int64_t findings_data_set_ = 0;  // the data set they are named with (0: none)
};

}  // namespace morvex

#endif  // MORVEX_BANKS_DATA_SET_STORER_H_
