#include "banks/mixture_scan.h"

#include <algorithm>

namespace morvex {
namespace {

// Whether the line of `text` that ends at `end` (its next line's start)
// has no line end: the export's last line, without a line feed or a
// carriage return.
bool Unended(const ExportText& text, size_t begin, size_t end) {
  if (end != text.size()) return false;
  if (end == begin) return true;
  const char last = text.data()[end - 1];
  return last != '\n' && last != '\r';
}

}  // namespace

MixtureExportScan::MixtureExportScan(const MixtureBankDescription& bank)
    : rules_(bank), ahead_(bank), kept_slots_(static_cast<size_t>(bank.first_cleared_slot - 1)) {
  ahead_.set_findings(&found_);
}

void MixtureExportScan::Begin(TextInput& input) {
  role_ = input.role();
  path_ = input.path();
  lines_found_ = input.line_number();
  lines_.emplace(input, MixtureBatch::kTargetBytes);
}

bool MixtureExportScan::FillBatch(MixtureBatch& batch) {
  ExportText& text = batch.text();
  text.Assign(carry_.View(0, carry_.size()));
  carry_.Shrink(0);
  TextPosition at{role_, path_, 0};
  // The data set of the line that began the run of lines read over as
  // headers of nothing that the last lines are part of (npos: none).
  constexpr size_t kNoRun = static_cast<size_t>(-1);
  size_t read_over_run = kNoRun;
  for (size_t begin = 0;;) {
    if (begin >= MixtureBatch::kTargetBytes) {
      carry_.Assign(text.View(begin, text.size()));
      text.Shrink(begin);
      return true;
    }
    std::string_view line;
    size_t end = 0;
    if (!lines_->Find(text, begin, &line, &end)) return false;
    at.line = ++lines_found_;
    // Made in its place in the batch; taken back below if the header is
    // one the bank reads over. Its values start as those before its header
    // line.
    PendingDataSet& set = batch.data_sets.emplace_back();
    set.header_line = at.line;
    set.begin = begin;
    PutKept(&set.values);
    HeaderValues& values = set.values;
    // Most header lines are read here only as far as finding the data set
    // takes; a worker reads the rest. A line that may be read over, blank,
    // empty or beyond the limits, or whose counts are not plain, is read
    // here whole, as a build on one thread reads it.
    const size_t header_end = end;
    if (ahead_.ReadCounts(line, &values) && OnTheShortPath(values)) {
      read_over_run = kNoRun;
      const int64_t points = values[HeaderField::kPointCount];
      const int64_t found = lines_->Pass(text, end, points, &end);
      if (found == points) {
        Keep(values);
        lines_found_ += found;
        set.end = end;
        set.line_count = static_cast<size_t>(1 + found);
        set.header_plain = true;  // unless the worker finds otherwise
        set.for_workers = true;
        begin = end;
        continue;
      }
      // The export ends inside the data set: its header line is read here,
      // and the writer reads its data lines up to the end. Passing the data
      // lines may have moved the text, so the line is found again.
      size_t line_end = 0;
      lines_->Find(text, begin, &line, &line_end);
      if (ReadWholeHeader(line, at, header_end, Unended(text, begin, line_end), batch, set) ==
          HeaderOutcome::kEndsBuild) {
        return false;
      }
      lines_found_ += found;
      set.end = end;
      set.line_count = static_cast<size_t>(1 + found);
      return false;
    }
    set.blank = line.find_first_not_of(' ') == std::string_view::npos;
    const HeaderOutcome outcome =
        ReadWholeHeader(line, at, header_end, Unended(text, begin, header_end), batch, set);
    if (outcome == HeaderOutcome::kEndsBuild) return false;
    if (outcome == HeaderOutcome::kReadOver) {
      // A blank line read over is as the bank expects; a line that is not
      // blank is noted, with the lines right after it read over the same
      // way (the data lines of a header line shifted by a column).
      if (set.blank) {
        read_over_run = kNoRun;
        batch.data_sets.pop_back();
      } else if (read_over_run != kNoRun) {
        ++batch.data_sets[read_over_run].line_count;
        batch.data_sets.pop_back();
      } else {
        set.read_over = true;
        set.line_count = 1;
        set.end = end;
        read_over_run = batch.data_sets.size() - 1;
      }
      begin = end;
      continue;
    }
    read_over_run = kNoRun;
    const int64_t points = MixtureRules::DataLines(values);
    const int64_t found = lines_->Pass(text, end, points, &end);
    lines_found_ += found;
    set.end = end;
    set.line_count = static_cast<size_t>(1 + found);
    const bool complete = found == points;
    set.for_workers = complete && !set.blank && rules_.FateOf(values) == DataSetFate::kStored;
    if (!complete) return false;
    begin = end;
  }
}

bool MixtureExportScan::OnTheShortPath(const HeaderValues& values) const {
  // A line of no components and no points may be blank, and a negative
  // point count is taken as none: both are read whole.
  const int64_t points = values[HeaderField::kPointCount];
  return (values[HeaderField::kComponentCount] != 0 || points != 0) && points >= 0 &&
         rules_.FateOf(values) == DataSetFate::kStored;
}

MixtureExportScan::HeaderOutcome MixtureExportScan::ReadWholeHeader(std::string_view line,
                                                                    const TextPosition& at,
                                                                    size_t header_end, bool unended,
                                                                    MixtureBatch& batch,
                                                                    PendingDataSet& set) {
  found_.clear();
  const HeaderOutcome outcome = ahead_.TryHeader(line, at, Before(), unended);
  // What a line read over or read again by the writer holds is not noted
  // here: the line read over is noted whole, the line read again by the
  // writer's reading.
  if (outcome == HeaderOutcome::kRead && !found_.empty()) {
    batch.TakeFindings(set, &found_);
  }
  if (outcome == HeaderOutcome::kEndsBuild) {
    // The writer reads the line again from the values before it.
    set.values = Before();
    set.end = header_end;
    set.line_count = 1;
    return outcome;
  }
  set.header_plain = true;
  set.values = ahead_.values();
  Keep(set.values);
  return outcome;
}

}  // namespace morvex
