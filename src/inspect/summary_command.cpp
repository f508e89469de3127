// morvex-inspect summary: every kind's files, what they hold and how large
// they are.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "banks/act_layout.h"
#include "banks/mixture_codec.h"
#include "banks/packed_store.h"
#include "banks/pointer_file.h"
#include "common/columns.h"
#include "common/failure.h"
#include "directory/component_directory.h"
#include "directory/entry_file.h"
#include "directory/journal_file.h"
#include "directory/reference_file.h"
#include "inspect/command_table.h"
#include "inspect/component_names.h"
#include "inspect/inspector.h"
#include "inspect/number_range.h"
#include "inspect/record_report.h"
#include "inspect/record_rows.h"
#include "inspect/records.h"
#include "inspect/report.h"
#include "inspect/streamed_table.h"

namespace morvex::inspect {
namespace {

// An absent value becomes JSON null, which a table cell shows as "-".
Json Optional(std::optional<int64_t> value) { return value ? Json(*value) : Json(); }

// Gives nothing where the record cannot be read instead of throwing, so that a bank without it
// leaves a gap and the other kinds are still listed.
std::optional<int64_t> PointerCounter(const RecordSource& pointer, int64_t record) {
  std::optional<std::vector<std::byte>> bytes = pointer.Read(record);
  if (!bytes) return std::nullopt;
  return DecodeInteger(*bytes, PointerRecordFields(false, record).first);
}

Json SummaryOf(BankFiles& files, BankKind kind) {
  BankFileSet& set = files.Set(kind);
  Json summary = {{"kind", KindName(kind)}};
  switch (kind) {
    case BankKind::kComponentDirectory: {
      const RecordSource stoff = SourceOf(files, kind, FileRole::kStoffDat);
      std::optional<std::vector<std::byte>> header = stoff.Read(1);
      // The header holds the last record's number, and component n lies in record n + 1, so 501
      // means component 500.
      summary["lastComponentNumber"] =
          header ? Json(DecodeInteger(*header, kStoffLastRecordField) - 1) : Json();
      break;
    }
    case BankKind::kJournal:
      summary["entries"] = Optional(EntryCount(SourceOf(files, kind, FileRole::kJournalDat)));
      break;
    case BankKind::kAct: {
      const RecordSource pointer = SourceOf(files, kind, FileRole::kPointerFile);
      // ACT keeps two counters: one record holds the next line's number, the other the next set's.
      // Both are one past the last, so 1 means that none is stored yet.
      const std::optional<int64_t> next_line = PointerCounter(pointer, kNextNumberRecord);
      const std::optional<int64_t> next_set = PointerCounter(pointer, kNextPositionRecord);
      summary["lines"] = next_line ? Json(*next_line - 1) : Json();
      summary["sets"] = next_set ? Json(*next_set - 1) : Json();
      break;
    }
    default: {
      const std::optional<int64_t> next =
          PointerCounter(SourceOf(files, kind, FileRole::kPointerFile), kNextNumberRecord);
      summary["dataSets"] = next ? Json(*next - 1) : Json();
      break;
    }
  }
  if (IsMixtureBank(kind)) {
    summary["referenceEntries"] =
        Optional(EntryCount(SourceOf(files, kind, FileRole::kReferenceFile)));
  }
  Json rows = Json::array();
  for (const PlannedFile& planned : set.plan.files) {
    const FileRole role = planned.role;
    const FileState& state = files.State(planned.path);
    Json row = {{"file", planned.label}, {"path", planned.path}, {"exists", state.exists}};
    // Null, not 0, when the size is unknown, so that an empty file and an unreadable one can be
    // told apart.
    row["bytes"] = state.exists && state.readable ? Json(state.size) : Json();
    // Set in advance, so that a row without a record count still has the key.
    row["records"] = Json();
    // An export is not read here: one that is no regular file shows no size.
    if (planned.form == FileForm::kRecords) {
      const RecordSource source = SourceOf(files, kind, role);
      if (state.exists && source.file != nullptr) {
        const auto length = static_cast<uint64_t>(source.record_length());
        // Rounds up so that a cut last record counts: 1030 bytes in records of 512 give (1030 +
        // 511) / 512 = 3, and an empty file gives 0.
        row["records"] = (source.size + length - 1) / length;
      }
    }
    rows.push_back(std::move(row));
  }
  summary["files"] = std::move(rows);
  return summary;
}

}  // namespace

int Summary(BankFiles& files, const Output& output) {
  Json kinds = Json::array();
  // The cast relies on the kinds being numbered from 1 to kKindCount without a gap.
  for (int kind = 1; kind <= kKindCount; ++kind) {
    kinds.push_back(SummaryOf(files, static_cast<BankKind>(kind)));
  }
  // JSON gets an object with the list under "kinds", the output for people the bare list. The list
  // is moved only in the branch taken.
  output.Write(output.json ? Json{{"kinds", std::move(kinds)}} : kinds);
  return 0;
}

namespace {

// The command has no arguments of its own, so the lambda captures nothing and takes bank and
// output from the run.
CommandRun AddSummary(CLI::App& command, CommonOptions& common) {
  AddJsonFlag(command, common);
  return [](const Invocation& run) {
    BankFiles files = run.Bank();
    return Summary(files, run.output());
  };
}

}  // namespace

const CommandRow kSummaryCommand{"summary", "every kind's files and what they hold", AddSummary};

}  // namespace morvex::inspect
