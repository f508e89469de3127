// morvex-inspect dump: every record of one file, decoded with the layout of
// the role it is given.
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

// The records of a file opened by path, with the layout of `role`.
struct DumpLayout {
  // Counted in bytes. It must not be zero, because Dump takes the file size modulo it.
  int64_t record_length;
  std::byte fill;
};

// Maps the role's spelling to a bank kind and a file role, plans the file set of that kind and
// takes two values from the one planned file. Throws UsageError for an unknown role, and for a
// missing or unsuited bank where the role needs one. Dump calls it before anything else, so
// DumpRecord can rely on these checks.
DumpLayout DumpLayoutOf(const std::string& role, std::optional<BankKind> bank) {
  // A kind that IsMixtureBank refuses counts as no bank at all: PackedDataFile and
  // DataSetIndexFile then fail, while PointerFile and ReferenceFile fall back on kVle.
  const std::optional<BankKind> mixture =
      bank && IsMixtureBank(*bank) ? bank : std::optional<BankKind>();
  auto needs_bank = [&] {
    if (!mixture) {
      throw UsageError("dump --as " + role + " needs --bank VLE, LLE, HE, ACT, GLE or CPE");
    }
    return *mixture;
  };
  // The record length and fill come from the plan of a kind that has the
  // role; a role whose records are alike in every bank needs no bank.
  BankKind kind = mixture.value_or(BankKind::kVle);
  // Has no initial value because each branch below either sets it or throws.
  FileRole file_role;
  if (role == "PointerFile") {
    file_role = FileRole::kPointerFile;
  } else if (role == "PackedDataFile") {
    file_role = FileRole::kPackedDataFile;
    kind = needs_bank();
  } else if (role == "DataSetIndexFile") {
    file_role = FileRole::kDataSetIndexFile;
    kind = needs_bank();
  } else if (role == "ReferenceFile") {
    file_role = FileRole::kReferenceFile;
  } else if (role == "JOURNAL.DAT") {
    file_role = FileRole::kJournalDat;
    // Replaces the kind chosen above, as the STOFF.DAT branch does too: a bank given with either
    // role does not change the layout.
    kind = BankKind::kJournal;
  } else if (role == "STOFF.DAT") {
    file_role = FileRole::kStoffDat;
    kind = BankKind::kComponentDirectory;
  } else {
    throw UsageError(
        "dump --as takes PointerFile, PackedDataFile, DataSetIndexFile, "
        "ReferenceFile, JOURNAL.DAT or STOFF.DAT, not " +
        role);
  }
  // Only the record length and the fill are wanted, so a default NameFile will do. Both are
  // returned by value because the plan ends with this call.
  const FilePlan plan = PlanFileSet(kind, NameFile());
  const PlannedFile& file = plan.Of(file_role);
  return {file.record_length, file.fill};
}

// Writes two-byte elements as four hex digits each with a blank between them: the bytes 34 12 ff
// 00 give "1234 00ff". The length must be even, since byte i + 1 is read for each i.
std::string HexOf(std::span<const std::byte> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (size_t i = 0; i < bytes.size(); i += 2) {
    if (i > 0) hex += ' ';
    // An element as the number it holds: its high byte first.
    for (size_t j : {i + 1, i}) {
      const auto byte = std::to_integer<unsigned>(bytes[j]);
      hex += kDigits[byte >> 4];
      hex += kDigits[byte & 15];
    }
  }
  return hex;
}

// Makes the single row of a record for the roles other than PackedDataFile, whose records Dump
// handles itself. Record numbers start at 1. Except for STOFF.DAT, the rows of a role must share
// the same members, because Dump takes the table's columns from the first row.
Json DumpRecord(const std::string& role, std::optional<BankKind> bank, int64_t number,
                std::span<const std::byte> bytes) {
  // False when no bank is given, which agrees with the kVle fallback of DumpLayoutOf for a
  // PointerFile.
  const bool act = bank == BankKind::kAct;
  if (role == "PointerFile") {
    const PointerRecordLayout layout = PointerRecordFields(act, number);
    return {{"record", number},
            {"holds", layout.first.name},
            {"value", DecodeInteger(bytes, layout.first)},
            {"second", DecodeInteger(bytes, layout.second)}};
  }
  if (role == "DataSetIndexFile") {
    // The bank can be dereferenced here: DumpLayoutOf has already thrown if this role came without
    // one.
    return act ? RowOf(number, bytes, kActIndexRecord)
               : RowOf(number, bytes, MixtureBankOf(*bank)->index_record);
  }
  if (role == "ReferenceFile" || role == "JOURNAL.DAT") {
    const EntryFileLayout& layout =
        role == "ReferenceFile" ? kReferenceFileLayout : kJournalFileLayout;
    if (number == kEntryHeaderRecord) {
      const std::string count(reinterpret_cast<const char*>(bytes.data()), kCountLineWidth);
      // The null code keeps that member in the header's row, so that it fits the same columns as
      // the entries.
      return {{"record", number}, {"code", Json()}, {"text", "entry count + 1: " + Trimmed(count)}};
    }
    Json row = {{"record", number}};
    row.update(EntryOf(bytes, layout));
    return row;
  }
  // STOFF.DAT
  if (number == 1) {
    // This record describes no component, so component numbers trail record numbers by one: record
    // 2 is component 1.
    return {{"record", 1},
            {"fields", {{"lastRecord", DecodeInteger(bytes, kStoffLastRecordField)}}}};
  }
  Json fields = Json::object();
  for (const Json& field : FieldRows(bytes, kStoffComponentRecord)) {
    fields[field["field"].get<std::string>()] = field["value"];
  }
  return {{"record", number}, {"component", number - 1}, {"fields", std::move(fields)}};
}

}  // namespace

const std::vector<std::string>& DumpRoles() {
  // DumpLayoutOf, DumpRecord and Dump compare against these exact spellings, so a role added or
  // renamed here has to change there as well.
  static const std::vector<std::string> kRoles = {"PointerFile",      "PackedDataFile",
                                                  "DataSetIndexFile", "ReferenceFile",
                                                  "JOURNAL.DAT",      "STOFF.DAT"};
  return kRoles;
}

// Settles the layout first, so a wrong role or bank is reported before the file is touched. Then
// opens the file, describes it in `report`, finds the columns from the first row and streams the
// decoded records after the report. Failures leave as exceptions; the return value is 0.
int Dump(FileSystem& file_system, const std::string& path, const std::string& role,
         std::optional<BankKind> bank, const Output& output) {
  const DumpLayout layout = DumpLayoutOf(role, bank);
  RequireRegularFile(file_system, role, path);
  FileError open_error;
  std::unique_ptr<File> file = file_system.Open(path, OpenStatus::kOld, Access::kRead, &open_error);
  uint64_t size = 0;
  // The size is asked for before the file is moved into RecordFile. The test stops at the first
  // failure, so open_error holds the reason of the step that failed.
  if (!file || !file->Size(&size, &open_error)) {
    throw UsageError("cannot read " + path + ": " + open_error.reason);
  }
  RecordFile records(role, path, std::move(file), layout.record_length, layout.fill);
  // Holds a pointer to `records`, which therefore has to outlive it and the rows made from it.
  const RecordSource source{&records, role,        path, size, true, layout.record_length,
                            path,     &file_system};

  Json report = {{"file", path}, {"as", role}};
  if (bank) report["bank"] = KindName(*bank);
  report["recordLength"] = layout.record_length;
  report["bytes"] = size;
  // With records of 128 bytes, a file of 300 bytes has 2 whole records and is cut inside record 3.
  // The loops below stop at the last whole record, so the cut one is reported but not decoded.
  if (source.size % static_cast<uint64_t>(layout.record_length) != 0) {
    report["cut"] = "the file ends inside record " + std::to_string(source.whole_records() + 1);
  }

  // The rows of one record, made on the workers: a row a record, or for a
  // PackedDataFile of a packed bank its elements 16 to a row, rows of zeros
  // left out.
  const bool elements = role == "PackedDataFile" && bank != BankKind::kAct;
  // Calls `add` once for each row, which may be several times for a record or not at all when a
  // packed block is all zeros.
  auto rows_of = [&](std::span<const std::byte> bytes, int64_t number, auto add) {
    if (role == "PackedDataFile" && !elements) {
      add(Json{{"record", number}, {"lineRecord", DecodeInteger(bytes, kActLineRecordField)}});
    } else if (elements) {
      constexpr size_t kRowBytes = 32;
      // The steps must divide kBlockBytes evenly, or the last subspan would run past the block.
      for (size_t at = 0; at < static_cast<size_t>(kBlockBytes); at += kRowBytes) {
        std::span<const std::byte> row = bytes.subspan(at, kRowBytes);
        if (std::all_of(row.begin(), row.end(), [](std::byte b) { return b == std::byte{0}; })) {
          continue;
        }
        // Elements are numbered from 1 through the whole file, not per record: the second row of
        // record 1 starts at byte 32 and so at element 17.
        add(Json{{"record", number},
                 {"element", (number - 1) * kElementsPerBlock + 1 + static_cast<int64_t>(at / 2)},
                 {"elements", HexOf(row)}});
      }
    } else {
      add(DumpRecord(role, bank, number, bytes));
    }
  };
  // The rows of every role but STOFF.DAT's are a table: its columns are
  // the members of a row, alike in every row of the role.
  const bool table = role != "STOFF.DAT";
  std::vector<std::string> headings;
  // Goes on past records that give no row, such as packed blocks of zeros, until one supplies the
  // headings. They stay empty if no record does.
  for (int64_t number = 1; number <= source.whole_records() && headings.empty(); ++number) {
    rows_of(*source.Read(number), number, [&](const Json& row) {
      // A packed block can give several rows; without this the names would be appended again for
      // each.
      if (!headings.empty()) return;
      for (const auto& [name, value] : row.items()) headings.push_back(name);
    });
  }
  auto rows = MakeRecordRows(source, 1, headings, RowSink::JsonRows::kIndented, 2,
                             [&](std::span<const std::byte> bytes, int64_t number, RowSink& sink) {
                               rows_of(bytes, number, [&](const Json& row) {
                                 if (sink.json()) {
                                   sink.Add(row);
                                 } else if (sink.text()) {
                                   // Written to a string first so that each line can be indented
                                   // before it reaches the sink. Empty lines get no blanks.
                                   std::ostringstream text;
                                   WriteText(text, row);
                                   std::string indented;
                                   std::istringstream lines(text.str());
                                   for (std::string line; std::getline(lines, line);) {
                                     indented += (line.empty() ? "" : "  ") + line + "\n";
                                   }
                                   sink.AddText(indented);
                                 } else {
                                   sink.Add(CellsOf(row, headings));
                                 }
                               });
                             });
  WriteWithRows(output, report, "records", rows, 1, source.whole_records(), table);
  return 0;
}

namespace {

struct DumpArguments {
  std::string path;
  std::string role;
  std::string bank;
};

CommandRun AddDump(CLI::App& command, CommonOptions& common) {
  // Shared because the options write into these strings when the command line is parsed, after
  // this function has returned. The copy in the returned callback keeps them alive until the
  // command runs.
  auto arguments = std::make_shared<DumpArguments>();
  command.add_option("file", arguments->path, "the file")->required();
  // The check refuses other roles during parsing; the throw in DumpLayoutOf still covers direct
  // callers of Dump.
  command.add_option("--as", arguments->role, "its role")
      ->required()
      ->check(CLI::IsMember(DumpRoles()));
  command.add_option("--bank", arguments->bank,
                     "its bank, for the PointerFile, PackedDataFile and "
                     "DataSetIndexFile");
  AddJsonFlag(command, common);
  return [arguments](const Invocation& run) {
    std::optional<BankKind> bank;
    // An empty string means the option was not given. Whether that is allowed depends on the role,
    // which DumpLayoutOf decides.
    if (!arguments->bank.empty()) bank = ParseKind(arguments->bank);
    return Dump(run.file_system, arguments->path, arguments->role, bank, run.output());
  };
}

}  // namespace

const CommandRow kDumpCommand{"dump", "every record of one file, decoded", AddDump};

}  // namespace morvex::inspect
