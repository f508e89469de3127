#include "banks/data_set_storer.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <limits>

#include "banks/pointer_file.h"
#include "common/failure.h"

namespace morvex {
namespace {

std::string StoredPhrase(std::string_view code, int64_t first_number, int64_t count) {
  std::string code_text(code);
  if (count == 0) return "THIS RUN STORED NO " + code_text + " DATA SET";
  if (count == 1) {
    return "THIS RUN STORED 1 " + code_text + " DATA SET (NUMBER " + std::to_string(first_number) +
           ")";
  }
  return "THIS RUN STORED " + std::to_string(count) + " " + code_text + " DATA SETS (NUMBERS " +
         std::to_string(first_number) + " TO " + std::to_string(first_number + count - 1) + ")";
}

}  // namespace

// The lines of one data set as the writer reads them again: the header line
// delivered, then the data lines that the export held after it. Positions
// and line numbers are those of the export.
class DataSetLines {
 public:
  DataSetLines(const TextInput& input, const MixtureBatch& batch, const PendingDataSet& set)
      : input_(input), lines_(batch.Text(set)), line_number_(set.header_line) {}

  // The lines are only looked at when the data set is read again here: a
  // data set a worker converted is stored without touching its text.
  std::string_view HeaderLine() {
    TakeHeaderLine();
    return header_line_;
  }
  bool ReadLine(std::string_view* line) {
    TakeHeaderLine();
    if (!lines_.Next(line)) return false;
    ++line_number_;
    return true;
  }
  int64_t line_number() const { return line_number_; }
  // Whether the line last read ended with a line end (not the export's last
  // line without one).
  bool line_ended() const { return lines_.ended(); }
  TextPosition position() const { return {input_.role(), input_.path(), line_number_}; }
  // Where the line after the last one read would be (an export that ends early).
  TextPosition next_position() const { return {input_.role(), input_.path(), line_number_ + 1}; }
  const std::string& role() const { return input_.role(); }
  const std::string& path() const { return input_.path(); }

 private:
  void TakeHeaderLine() {
    if (header_taken_) return;
    header_taken_ = true;
    lines_.Next(&header_line_);
  }

  const TextInput& input_;
  LineCursor lines_;
  std::string_view header_line_;
  bool header_taken_ = false;
  int64_t line_number_;
};

DataSetStorer::DataSetStorer(BuildContext& context, const MixtureBankDescription& bank,
                             TextInput& input)
    : context_(context),
      bank_(bank),
      rules_(bank),
      console_(context.console),
      reader_(bank),
      values_(reader_.values()),
      input_(input),
      pointer_(context.files.Records(FileRole::kPointerFile)),
      packed_(context.files.Records(FileRole::kPackedDataFile)),
      index_(context.files.Records(FileRole::kDataSetIndexFile)),
      store_(packed_),
      index_record_(static_cast<size_t>(bank.index_record_length), std::byte{0}),
      warnings_(console_, input.role(), input.path()) {
  reader_.set_findings(&found_);
  console_.Line("  ");
  console_.Line(" CREATING THE " + std::string(bank_.code) + " DATA BANK...");
  // A damaged record 9 may hold the lowest integer, which has nothing below it.
  next_number_ = ReadPointerValue(pointer_, kNextNumberRecord);
  next_position_ = ReadPointerValue(pointer_, kNextPositionRecord);
  stored_before_ =
      next_number_ == std::numeric_limits<int64_t>::min() ? next_number_ : next_number_ - 1;
  commits_.emplace(pointer_, store_, packed_, index_, BankCounters{next_number_, next_position_},
                   CommitPolicy{context_.options.sync_commits_on_the_build_thread,
                                context_.options.most_elements_ahead_of_the_disk});
  console_.Line(std::string(bank_.initial_count_label) +
                FormatInteger(stored_before_, bank_.initial_count_width));
}

DataSetStorer::~DataSetStorer() = default;

void DataSetStorer::RefuseACreateOverStoredDataSets() {
  if (context_.mode == RunMode::kCreate && stored_before_ > 0) {
    const std::string code(bank_.code);
    console_.Line("");
    console_.Line(" THE " + code + ".* FILES ALREADY EXIST.  YOU MUST DELETE THE EXISTING FILES");
    console_.Line(" IF YOU WANT TO CREATE THE FILES AGAIN");
    throw ProgramEnd(ExitStatus::kCreateRefused, "");
  }
  running_number_ = context_.mode == RunMode::kCreate ? 0 : stored_before_;
}

bool DataSetStorer::StoreDataSet(const MixtureBatch& batch, const PendingDataSet& set) {
  const bool stored = BuildOneDataSet(batch, set) != Outcome::kEndOfBuild;
  lines_ = nullptr;
  return stored;
}

void DataSetStorer::Finish() {
  CommitAndSync();
  input_.Close();
  pointer_.Close();
  packed_.Close();
  index_.Close();
  console_.Line("     FINAL STORED " + std::string(bank_.code) + " DATA SETS = " +
                FormatInteger(stored_before_ + stored_now_, bank_.final_count_width));
}

DataSetStorer::Outcome DataSetStorer::BuildOneDataSet(const MixtureBatch& batch,
                                                      const PendingDataSet& set) {
  if (set.read_over) {
    warnings_.Add(reader_.ReadOverFinding(set.header_line, static_cast<int64_t>(set.line_count) - 1,
                                          set.values));
    return Outcome::kSkipped;
  }
  DataSetLines lines(input_, batch, set);
  lines_ = &lines;
  const int64_t header_line_number = set.header_line;
  header_line_ = header_line_number;
  // What the reading ahead noted; the header line read here again notes
  // anew.
  found_.clear();
  findings_data_set_ = 0;
  stored_ = set.header_plain ? batch.Findings(set) : std::span<const Finding>();
  stored_header_only_ = !set.converted;
  // A data set a worker converted is stored from what it made: its header
  // values, packed bytes and index record. Any other is read here again.
  const HeaderValues* header = &set.values;
  if (!set.header_plain) {
    values_ = set.values;
    if (!ReadHeader(lines.HeaderLine())) return Outcome::kEndOfBuild;
    if (rules_.FateOf(values_) == DataSetFate::kReadOver) {
      found_.clear();
      return Outcome::kSkipped;
    }
    std::string beyond_limits = reader_.LimitReport(lines_->position());
    if (!beyond_limits.empty()) FailRun(std::move(beyond_limits));
    header = &values_;
  } else if (!set.converted) {
    reader_.UseHeader(set.values);
    header = &values_;
  }
  const int64_t components = (*header)[HeaderField::kComponentCount];
  const bool empty = rules_.FateOf(*header) == DataSetFate::kEmpty;

  // A bank that reports empty data sets numbers a data set only once its
  // data lines are read.
  const bool numbers_after = rules_.NumbersAfterDataLines();
  if (!numbers_after) ++running_number_;
  int64_t number = numbers_after ? running_number_ + 1 : running_number_;
  // An empty data set is named by no number: it gets none.
  findings_data_set_ = empty ? 0 : number;
  if (held_ && !empty) {
    for (int slot = 1; slot <= components; ++slot) {
      const int64_t component = (*header)[static_cast<HeaderField>(
          static_cast<int>(HeaderField::kComponentNumber1) + slot - 1)];
      if (held_->Holds(component)) continue;
      const auto [first, last] = reader_.ComponentColumns(slot);
      found_.push_back(held_->NotHeldFinding(header_line_number, first, last, component));
    }
  }

  int64_t position = next_position_;
  if (position < 1 || position > kMostPosition) {
    CommitAndSync();
    throw ProgramEnd(ExitStatus::kInconsistent,
                     PointerReport("RECORD 10 HOLDS " + std::to_string(position) +
                                   " AS THE NEXT FREE POSITION, WHICH IS NOT A POSITION OF THE "
                                   "PackedDataFile (1 TO " +
                                   std::to_string(kMostPosition) + ")"));
  }
  StartPlace place = PlaceOf(position);
  const int64_t first_point_element = place.element + bank_.packed_header_elements;
  int64_t next_element = first_point_element + set.packed_elements;
  // The converted points are taken where they fit; a data set that does not
  // fit is read again so that the report names the line where it overflows.
  const bool fits = rules_.FitsWorkArea(place.element, set.packed_elements);
  // A converted data set that starts in a record the store holds goes
  // straight into the store's records; any other is made in the WorkArea.
  const bool taken_as_converted = set.converted && fits;
  // A data set whose data line a worker could not read ends the build
  // there, reported from the worker's fault and findings, where the lines
  // before it fit; otherwise the reading here names the line that overflows.
  const bool ends_at_fault = set.faulted && fits;
  // The data lines of any other data set not taken as converted are read
  // here again.
  stored_header_only_ = !taken_as_converted && !ends_at_fault;
  std::optional<std::span<const std::byte>> in_place;
  if (taken_as_converted && store_.Holds(place.block_record)) {
    store_.StartInPlace(place.block_record);
    in_place = batch.Packed(set);
  } else {
    store_.Load(area_, place.block_record);
  }
  std::span<const std::byte> index_record;
  if (taken_as_converted) {
    if (!in_place) area_.SetBytes(place.element, batch.Packed(set));
    index_record = batch.IndexRecord(set);
  } else {
    if (ends_at_fault) {
      EndAtDataLine(*batch.fault, number, header_line_number);
      return Outcome::kEndOfBuild;
    }
    if (set.converted) {
      reader_.UseHeader(set.values);
      header = &values_;
    }
    std::array<std::byte, 64> packed_header{};
    const auto header_bytes =
        std::span(packed_header).first(static_cast<size_t>(2 * bank_.packed_header_elements));
    EncodePackedHeader(bank_, values_, header_bytes);
    area_.SetBytes(place.element, header_bytes);
    PointPacker packer(area_, first_point_element);
    if (!ReadPoints(number, header_line_number, place.element, packer)) {
      return Outcome::kEndOfBuild;
    }
    next_element = packer.next();
    EncodeIndexRecord(bank_, values_, index_record_);
    index_record = index_record_;
  }

  ReportFindings();
  if (empty) {
    // The running number: in create mode it counts from 0, whatever a
    // damaged PointerFile record 9 holds.
    console_.Line(FormatInteger(running_number_, 6) + " **** EMPTY DATA SET *****");
    return Outcome::kSkipped;
  }
  if (numbers_after) ++running_number_;
  Store(number, position, place, next_element, rules_.RecordsToWrite(*header, next_element),
        index_record, in_place);
  if (set.blank) {
    // Stored as it reads, but most likely a slip of the export (a blank line
    // at its end), so the operator hears of it.
    Finding blank;
    blank.kind = FindingKind::kBlankHeader;
    blank.line = header_line_number;
    blank.what = "THE LINE IS BLANK; IT IS STORED AS " + std::string(bank_.code) + " DATA SET " +
                 std::to_string(number) + ", A DATA SET WITHOUT POINTS";
    warnings_.Add(blank);
  }
  return Outcome::kStored;
}

void DataSetStorer::ReportFindings() {
  if (stored_.empty() && found_.empty()) return;
  FindingList all;
  for (const Finding& finding : stored_) {
    if (!stored_header_only_ || finding.line == header_line_) all.push_back(finding);
  }
  std::move(found_.begin(), found_.end(), std::back_inserter(all));
  std::stable_sort(all.begin(), all.end(),
                   [](const Finding& a, const Finding& b) { return a.line < b.line; });
  warnings_.Add(all, findings_data_set_);
  stored_ = {};
  found_.clear();
}

void DataSetStorer::EndWarnings() {
  ReportFindings();
  warnings_.Finish();
}

bool DataSetStorer::ReadHeader(std::string_view line) {
  const auto fault = reader_.ReadHeader(line, lines_->position(), !lines_->line_ended());
  if (!fault) return true;
  if (bank_.header_failure == HeaderFailure::kEndsRun) FailRun(fault->Report());
  EndBuild(fault->Report() + "; THE BUILD ENDS HERE");
  return false;
}

bool DataSetStorer::ReadPoints(int64_t number, int64_t header_line, int64_t start_element,
                               PointPacker& packer) {
  int64_t points = values_[HeaderField::kPointCount];
  // Named in reports only, so made only when one is due.
  const auto data_set = [&]() { return MixtureRules::NumberedDataSet(number, header_line); };
  const auto does_not_fit = [&]() {
    return InputErrorReport(lines_->position(), 0, 0,
                            MixtureRules::DoesNotFitText(data_set()) + " FROM ITS START ELEMENT " +
                                std::to_string(start_element) + " IN ITS FIRST BLOCK");
  };
  PointValues point;  // every value a point keeps is read anew from its line
  for (int64_t point_number = 1; point_number <= points; ++point_number) {
    std::string_view line;
    if (!lines_->ReadLine(&line)) {
      const TextPosition at = lines_->next_position();
      std::string report = InputErrorReport(
          at, 0, 0, MixtureRules::EndsAfterText(point_number - 1, points, data_set()));
      if (bank_.data_line_failure_ends_run) FailRun(report);
      EndBuild(report + "; DATA SET " + std::to_string(number) +
               " IS NOT STORED AND THE BUILD ENDS HERE");
      return false;
    }
    if (const auto fault =
            reader_.ReadPoint(line, lines_->position(), &point, !lines_->line_ended())) {
      EndAtDataLine(*fault, number, header_line);
      return false;
    }
    if (!PackPoint(reader_.PackedOrder(point), point, packer)) FailRun(does_not_fit());
  }
  // Every value is packed: what may not fit now is the zero elements after them.
  if (!rules_.FitsWorkArea(start_element,
                           packer.next() - start_element - bank_.packed_header_elements)) {
    FailRun(does_not_fit());
  }
  return true;
}

void DataSetStorer::Store(int64_t number, int64_t position, const StartPlace& place,
                          int64_t next_element, int64_t blocks,
                          std::span<const std::byte> index_record,
                          std::optional<std::span<const std::byte>> in_place) {
  if (number != next_number_ || next_number_ < 1) {
    CommitAndSync();
    console_.Line(" " + std::string(bank_.number_check_message));
    // Only a record 9 below 1 gets here: an update numbers its data sets
    // from record 9 on, a create from 1.
    const std::string expected =
        context_.mode == RunMode::kCreate
            ? std::to_string(number) + " IS EXPECTED, THE DATA SET THIS CREATE STORES NEXT"
            : "1 OR MORE IS EXPECTED, THE NUMBER OF DATA SETS STORED + 1";
    throw ProgramEnd(ExitStatus::kInconsistent,
                     PointerReport("RECORD 9 HOLDS " + std::to_string(next_number_) +
                                   " AS THE NEXT DATA SET NUMBER, WHERE " + expected + "; " +
                                   StoredPhrase(bank_.code, stored_before_ + 1, stored_now_)));
  }
  // The data sets before this one have their start positions in records 11
  // to 9+N. A next number beyond the records the file holds is a damaged
  // record 9; writing record 10+N and index record N there would make files
  // of any size (or, far enough out, wrap around onto stored records).
  const int64_t records = pointer_.RecordCount();
  if (number > records - (kNextPositionRecord - 1)) {
    CommitAndSync();
    const int64_t starts = records - kNextPositionRecord;  // start positions the file holds
    throw ProgramEnd(
        ExitStatus::kInconsistent,
        PointerReport("RECORD 9 HOLDS " + std::to_string(next_number_) +
                      " AS THE NEXT DATA SET NUMBER, BUT THE FILE HOLDS " +
                      std::to_string(records) + " RECORDS, THE START POSITIONS OF " +
                      std::to_string(starts) + (starts == 1 ? " DATA SET" : " DATA SETS") +
                      " AFTER RECORD 10, SO IT IS " + std::to_string(starts + 1) + " AT MOST"));
  }
  // The two elements after the last value are zero, also where the start
  // block holds bytes left over there by an interrupted run or an older file:
  // a data set's bytes are the same whatever lay in the file before it.
  if (in_place) {
    store_.StoreInPlace(place.block_record, place.element, *in_place,
                        bank_.trailing_zero_elements ? 2 : 0, blocks);
  } else {
    if (bank_.trailing_zero_elements) {
      area_.SetElement(next_element, 0);
      area_.SetElement(next_element + 1, 0);
    }
    store_.Store(area_, place.block_record, blocks);
  }
  WritePointerRecord(pointer_, kNextPositionRecord + number, position);
  index_.WriteRecord(number, index_record);
  next_number_ = number + 1;
  next_position_ = (place.block_record - 1) * kElementsPerBlock + next_element +
                   (bank_.trailing_zero_elements ? 2 : 0);
  ++stored_now_;
  commits_->Stored({next_number_, next_position_});
}

void DataSetStorer::CommitAndSync() {
  EndWarnings();
  commits_->Finish({next_number_, next_position_});
}

std::string DataSetStorer::PointerReport(const std::string& what) const {
  return " INCONSISTENT BANK: " + pointer_.role() + " " + pointer_.path() + pointer_.where() +
         ": " + what;
}

void DataSetStorer::EndAtDataLine(const InputFault& fault, int64_t number, int64_t header_line) {
  const std::string report = fault.Report();
  if (bank_.data_line_failure_ends_run) FailRun(report, fault.at.line);
  EndBuild(report + "; " + MixtureRules::NumberedDataSet(number, header_line) +
           " IS NOT STORED AND THE BUILD ENDS HERE");
}

void DataSetStorer::FailRun(std::string report, int64_t stopped_at) {
  CommitAndSync();  // every data set before the failing one stays stored
  report += "; " + StoredPhrase(bank_.code, stored_before_ + 1, stored_now_) +
            "; READING STOPPED AT LINE " +
            std::to_string(stopped_at > 0 ? stopped_at : lines_->line_number()) + ResumeHint();
  throw InputError(report);
}

std::string DataSetStorer::ResumeHint() const {
  if (stored_now_ == 0) return "";
  return "; THE DATA SETS ABOVE HEADER LINE " + std::to_string(header_line_) +
         " ARE STORED: THE NEXT UPDATE SHOULD START FROM THAT LINE OF THE EXPORT, OR IT STORES "
         "THEM TWICE";
}

void DataSetStorer::EndBuild(std::string report) {
  EndWarnings();
  console_.Report(report + ResumeHint());
  context_.run.status_at_end = ExitStatus::kInputError;
}

}  // namespace morvex
