// morvex-inspect check-export: an export read as its builder reads it,
// through the builder's own readers, with nothing written. Every error a
// build would stop at is reported, and the reading goes on where the next
// data set, block, entry or line begins; a slip that builds is a warning.
#include <CLI/CLI.hpp>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "banks/act_layout.h"
#include "banks/mixture_codec.h"
#include "banks/mixture_rules.h"
#include "banks/packed_store.h"
#include "common/comment_lines.h"
#include "common/export_findings.h"
#include "common/failure.h"
#include "common/text_file.h"
#include "directory/component_directory.h"
#include "directory/entry_file.h"
#include "directory/journal_file.h"
#include "directory/reference_file.h"
#include "inspect/command_table.h"
#include "inspect/component_names.h"
#include "inspect/content_key.h"
#include "inspect/inspector.h"
#include "inspect/records.h"

namespace morvex::inspect {
namespace {

// What the reading found, in the order found. Warnings of one kind are
// listed for the first kFindingsShownPerKind of them, the rest counted.
class ExportFindings {
 public:
  explicit ExportFindings(const TextInput& input) : input_(input) {}

  // The findings the build warns of, as its warnings word them (without
  // " WARNING: "), `data_set` named in those that name none; *found is
  // emptied.
  void Warnings(FindingList* found, int64_t data_set = 0) {
    for (Finding& finding : *found) {
      if (finding.data_set == 0) finding.data_set = data_set;
      Note(std::string(FindingKindTitle(finding.kind)), finding.kind,
           FindingText(input_.role(), input_.path(), finding));
    }
    found->clear();
  }
  void Warnings(Finding finding) {
    FindingList one{std::move(finding)};
    Warnings(&one);
  }

  // A report of the builder's (" INPUT ERROR: <file> LINE n ...: <what>").
  void Error(const std::string& report) {
    static constexpr std::string_view kPrefix = " INPUT ERROR: ";
    const std::string_view text =
        report.starts_with(kPrefix) ? std::string_view(report).substr(kPrefix.size()) : report;
    Add("error", std::string(text));
  }
  void Error(const InputError& error) { Error(std::string(error.report())); }
  // A warning of check-export's own on line `line` of the export, of the
  // kind `kind` names (left to its default by the warning of component
  // numbers, which the inspector's check words alike).
  void Warning(int64_t line, const std::string& what,
               const std::string& kind = "component numbers the directory does not hold") {
    Note(kind, std::nullopt,
         input_.role() + " " + input_.path() + " line " + std::to_string(line) + ": " + what);
  }
  // The lines that end the warnings: for each kind, those beyond the ones
  // shown, or (`all`) every one.
  std::vector<std::string> Counts(bool all) const {
    std::vector<std::string> lines;
    for (const auto& [kind, count] : kinds_) {
      if (!all && count.all <= kFindingsShownPerKind) continue;
      std::string line = input_.role() + " " + input_.path() + ": ";
      if (all) {
        const bool one = count.all == 1;
        line += std::to_string(count.all) +
                (count.built ? (one ? " FINDING OF " : " FINDINGS OF ")
                             : (one ? " warning of " : " warnings of ")) +
                kind;
      } else if (count.built) {
        line = MoreFindingsText(input_.role(), input_.path(), *count.built, count.all);
      } else {
        line += std::to_string(count.all - kFindingsShownPerKind) + " more warnings of " + kind +
                ", not shown (" + std::to_string(count.all) + " in all)";
      }
      lines.push_back(std::move(line));
    }
    return lines;
  }
  // Why the reading could not go on.
  void Stop(int64_t line, std::string why) {
    stopped_ = "stopped at line " + std::to_string(line) + ": " + std::move(why);
  }

  const Json& items() const { return items_; }
  int64_t count(const char* severity) const {
    if (std::string_view(severity) == "warning") return warnings_;
    int64_t n = 0;
    for (const Json& item : items_) n += item["severity"] == severity ? 1 : 0;
    return n;
  }
  // The warnings of each kind, all of them.
  Json KindCounts() const {
    Json counts = Json::object();
    for (const auto& [kind, count] : kinds_) counts[kind] = count.all;
    return counts;
  }
  const std::optional<std::string>& stopped() const { return stopped_; }

 private:
  struct KindCount {
    int64_t all = 0;
    std::optional<FindingKind> built;  // of the build's findings
  };

  void Add(const char* severity, std::string message) {
    items_.push_back({{"severity", severity}, {"message", std::move(message)}});
  }
  void Note(const std::string& kind, std::optional<FindingKind> built, std::string message) {
    ++warnings_;
    KindCount& count = kinds_[kind];
    count.built = built;
    if (++count.all <= kFindingsShownPerKind) Add("warning", std::move(message));
  }

  const TextInput& input_;
  Json items_ = Json::array();
  std::map<std::string, KindCount> kinds_;
  int64_t warnings_ = 0;
  std::optional<std::string> stopped_;
};

bool IsBlank(std::string_view line) {
  return line.find_first_not_of(' ') == std::string_view::npos;
}

// Reads over the data lines of a data set that is not read; false when the
// export ends first.
bool SkipLines(TextInput& input, int64_t count) {
  std::string_view line;
  for (int64_t i = 0; i < count; ++i) {
    if (!input.ReadLine(&line)) return false;
  }
  return true;
}

// Reads over the comment lines; false (reported) when nothing follows them.
bool SkipComments(TextInput& input, ExportFindings& findings) {
  try {
    SkipCommentLines(input);
    return true;
  } catch (const InputError& end) {
    findings.Error(end);
    findings.Stop(input.line_number() + 1, "the export holds no line to read");
    return false;
  }
}

// The export's data sets, as the bank's build reads them.
std::string CheckMixtureExport(const MixtureBankDescription& bank, TextInput& input,
                               const ComponentNames* names, ExportFindings& findings) {
  MixtureExportReader reader(bank);
  const MixtureRules rules(bank);
  const HeaderValues& values = reader.values();
  // What the lines hold that the build warns of; and lines read over as
  // headers of nothing that are not blank, noted as a run.
  FindingList found;
  reader.set_findings(&found);
  int64_t read_over_line = 0;  // the run's first line (0: no run)
  int64_t read_over_after = 0;
  HeaderValues read_over_values;
  const auto end_read_over = [&] {
    if (read_over_line == 0) return;
    findings.Warnings(reader.ReadOverFinding(read_over_line, read_over_after, read_over_values));
    read_over_line = 0;
  };
  int64_t numbered = 0;   // data sets so far, as a build numbers them
  int64_t data_sets = 0;  // of them those read whole
  std::unordered_map<ContentKey, std::pair<int64_t, int64_t>, ContentKeyHash> seen;  // set, line
  if (!SkipComments(input, findings)) return "no data set read";
  std::string_view line;
  PointValues point;
  std::vector<std::byte> index_record(static_cast<size_t>(bank.index_record_length));
  for (;;) {
    reader.ClearSlots();
    if (!input.ReadLine(&line)) break;
    const int64_t header_line = input.line_number();
    const bool blank = IsBlank(line);
    if (const auto fault = reader.ReadHeader(line, input.position(), !input.line_ended())) {
      end_read_over();
      findings.Warnings(&found);
      findings.Error(fault->Report());
      findings.Stop(header_line,
                    "the header line cannot be read, so where its data lines end is not known");
      break;
    }
    const DataSetFate fate = rules.FateOf(values);
    if (fate == DataSetFate::kReadOver) {
      found.clear();  // the line is noted as read over
      if (blank) {
        end_read_over();
      } else if (read_over_line != 0) {
        ++read_over_after;
      } else {
        read_over_line = header_line;
        read_over_after = 0;
        read_over_values = values;
      }
      continue;
    }
    end_read_over();
    const int64_t points = values[HeaderField::kPointCount];
    const int64_t components = values[HeaderField::kComponentCount];
    const std::string beyond = reader.LimitReport(input.position());
    // Data sets are numbered as a build from an empty bank would number
    // them, were every error mended.
    const bool stored = fate != DataSetFate::kEmpty;
    const int64_t number = numbered + (stored ? 1 : 0);
    numbered = number;
    const int64_t named = stored ? number : 0;  // the data set findings name
    if (!beyond.empty()) {
      findings.Warnings(&found, named);
      findings.Error(beyond);
      if (!SkipLines(input, points)) {
        findings.Stop(input.line_number() + 1, "the export ends inside a data set");
        break;
      }
      continue;
    }
    const std::string data_set = "data set " + std::to_string(number);

    ContentKeyBuilder key;
    EncodeIndexRecord(bank, values, index_record);
    key.Add(index_record);
    int64_t point_elements = 0;
    bool sound = true;
    for (int64_t p = 1; p <= points; ++p) {
      if (!input.ReadLine(&line)) {
        TextPosition at = input.position();
        ++at.line;
        findings.Warnings(&found, named);
        findings.Error(InputErrorReport(
            at, 0, 0,
            MixtureRules::EndsAfterText(p - 1, points, MixtureRules::DataSetOfLine(header_line))));
        findings.Stop(at.line, "the export ends inside a data set");
        sound = false;
        break;
      }
      if (const auto fault =
              reader.ReadPoint(line, input.position(), &point, !input.line_ended())) {
        findings.Warnings(&found, named);
        findings.Error(fault->Report());
        sound = false;
        if (!SkipLines(input, points - p)) {
          findings.Stop(input.line_number() + 1, "the export ends inside a data set");
        }
        break;
      }
      for (const PointSlot& slot : reader.PackedOrder(point)) {
        if (slot.type == PointSlotType::kReal) {
          key.AddReal32(static_cast<float>(point.Real(slot.value)));
          point_elements += 2;
        } else {
          key.AddInteger16(slot.type == PointSlotType::kZero ? 0 : point[slot.value]);
          point_elements += 1;
        }
      }
    }
    // The findings of the build come after check-export's own warnings,
    // which are all of the header line.
    if (findings.stopped()) {
      findings.Warnings(&found, named);
      break;
    }
    if (!sound) continue;
    if (!stored) {
      findings.Warning(header_line,
                       "the data set has " + Plural(components, "component", "components") +
                           "; it is read and reported as empty, not stored",
                       "data sets of one component, reported as empty");
      findings.Warnings(&found, named);
      continue;
    }
    ++data_sets;
    if (blank) {
      findings.Warning(header_line,
                       "the header line is blank; it is stored as " + data_set +
                           " of the export, without components and points",
                       "blank header lines stored as data sets without points");
    }
    const int64_t taken = rules.ElementsTaken(point_elements);
    if (!rules.FitsWorkArea(1, point_elements)) {
      findings.Error(InputErrorReport({input.role(), input.path(), header_line}, 0, 0,
                                      "THE DATA SET TAKES " + std::to_string(taken) +
                                          " ELEMENTS AND DOES NOT FIT THE WORK AREA OF " +
                                          std::to_string(kWorkAreaElements) + " ELEMENTS"));
    } else if (!rules.FitsWorkArea(kElementsPerBlock, point_elements)) {
      findings.Warning(
          header_line,
          data_set + " takes " + std::to_string(taken) + " elements; it fits the work area of " +
              std::to_string(kWorkAreaElements) + " elements only where it starts at element " +
              std::to_string(kWorkAreaElements - taken + 1) + " of its block or before",
          "data sets that fit the work area only where they start early in their block");
    }
    if (names != nullptr && names->built()) {
      for (int slot = 1; slot <= components; ++slot) {
        const int64_t component = values[static_cast<HeaderField>(
            static_cast<int>(HeaderField::kComponentNumber1) + slot - 1)];
        if (!names->Holds(component)) {
          findings.Warning(header_line, NotHeldWarning(component, data_set));
        }
      }
    }
    const auto [earlier, inserted] = seen.emplace(key.Key(), std::make_pair(number, header_line));
    if (!inserted) {
      findings.Warning(header_line,
                       data_set + " is an exact copy of data set " +
                           std::to_string(earlier->second.first) + " (line " +
                           std::to_string(earlier->second.second) + ")",
                       "exact copies of an earlier data set");
    }
    findings.Warnings(&found, named);
  }
  end_read_over();
  return Plural(data_sets, "data set", "data sets") + " read whole of " + std::to_string(numbered);
}

std::string CheckActExport(TextInput& input, ExportFindings& findings) {
  std::optional<ActExportReader> reader;
  FindingList found;
  try {
    reader.emplace(input, &found);
  } catch (const InputError& end) {
    findings.Warnings(&found);
    findings.Error(end);
    findings.Stop(input.line_number(), "without L and S the data lines cannot be read");
    return "no line read";
  }
  int64_t stored = 0;
  ActExportLine line;
  findings.Warnings(&found);
  for (;;) {
    try {
      if (!reader->Next(&line)) break;
      findings.Warnings(&found);
      stored += line.stored ? 1 : 0;
    } catch (const InputError& end) {
      findings.Warnings(&found);
      findings.Error(end);  // the next line is read next, where the export goes on
    }
  }
  if (!findings.stopped()) {
    try {
      reader->CheckSomeStored();
    } catch (const InputError& end) {
      findings.Error(end);
    }
  }
  return Plural(stored, "line", "lines") + " to store of " + std::to_string(reader->lines());
}

std::string CheckComponentExport(TextInput& input, ExportFindings& findings) {
  std::optional<ComponentExportReader> reader;
  // The reader reads over the comment lines again from the first line that
  // is none, without going back to the start (which standard input cannot).
  if (!SkipComments(input, findings)) return "no block read";
  try {
    reader.emplace(input);
  } catch (const InputError& end) {
    findings.Error(end);
    findings.Stop(input.line_number(), "without the count line the blocks cannot be read");
    return "no block read";
  }
  std::map<int64_t, int64_t> line_of;  // component number: line of its block
  int64_t blocks = 0;
  ComponentBlock block;
  FindingList found;
  reader->set_findings(&found);
  for (;;) {
    const int64_t first_line = input.line_number() + 1;
    try {
      if (!reader->Next(&block)) {
        reader->NoteEnd();
        findings.Warnings(&found);
        break;
      }
      findings.Warnings(&found);
      ++blocks;
      const auto [earlier, inserted] = line_of.emplace(block.number, first_line);
      if (!inserted) {
        findings.Warning(first_line,
                         "component " + std::to_string(block.number) +
                             " has a block already at line " + std::to_string(earlier->second) +
                             "; the later block is stored",
                         "component numbers with a block already");
        earlier->second = first_line;
      }
    } catch (const InputError& end) {
      findings.Warnings(&found);
      findings.Error(end);
      if (!reader->SkipRestOfBlock()) {
        findings.Stop(input.line_number(),
                      "the block's component number cannot be read or the export ends inside "
                      "it, so where the blocks end is not known");
        break;
      }
    }
  }
  return Plural(blocks, "component block", "component blocks") + " read, count line " +
         std::to_string(reader->count());
}

std::string CheckEntryExport(const EntryFileLayout& layout, TextInput& input,
                             ExportFindings& findings) {
  if (!SkipComments(input, findings)) return "no entry read";
  int64_t count = 0;
  try {
    count = ReadEntryCount(input);
  } catch (const InputError& end) {
    findings.Error(end);
    findings.Stop(input.line_number(), "without the count line the entries cannot be read");
    return "no entry read";
  }
  const EntryLineReader entry_line(layout);
  std::string record;
  std::string_view line;
  for (int64_t k = 1; k <= count; ++k) {
    if (!input.ReadLine(&line)) {
      TextPosition at = input.position();
      ++at.line;
      findings.Error(InputErrorReport(at, 0, 0,
                                      "THE EXPORT ENDS AFTER " + std::to_string(k - 1) +
                                          " OF ITS " + std::to_string(count) +
                                          (count == 1 ? " ENTRY LINE" : " ENTRY LINES")));
      findings.Stop(at.line, "the export ends before its last entry line");
      break;
    }
    try {
      record.clear();
      entry_line.Append(line, input.position(), &record);
    } catch (const InputError& end) {
      findings.Error(end);
    }
  }
  return Plural(count, "entry", "entries");
}

// How the reports name the export read from standard input.
constexpr std::string_view kStandardInputText = "(standard input)";

// The role of the export a kind's build reads.
FileRole ExportRole(BankKind kind, bool reference) {
  if (reference) return FileRole::kReferenceInputFile;
  switch (kind) {
    case BankKind::kComponentDirectory:
      return FileRole::kComponentInputFile;
    case BankKind::kJournal:
      return FileRole::kJournalInputFile;
    default:
      return FileRole::kMixtureInputFile;
  }
}

}  // namespace

int CheckExport(FileSystem& file_system, const std::string& names_path,
                const std::vector<std::string>& arguments, const Output& output, bool quiet) {
  if (arguments.empty()) throw UsageError("check-export: name a kind");
  const bool reference = UpperCase(arguments[0]) == "REFERENCE";
  const size_t kind_at = reference ? 1 : 0;
  if (arguments.size() <= kind_at) throw UsageError("check-export REFERENCE: name a bank");
  if (arguments.size() > kind_at + 2) throw UsageError("check-export: too many arguments");
  const BankKind kind = ParseKind(arguments[kind_at]);
  if (reference && !IsMixtureBank(kind)) {
    throw UsageError("check-export REFERENCE takes a bank: VLE, LLE, HE, ACT, GLE or CPE");
  }
  const FileRole role = ExportRole(kind, reference);
  const std::string label = FileLabel(kind, role);

  // The name file gives the export where none is named, and the component
  // directory where one is built.
  std::optional<BankFiles> files;
  const bool named = arguments.size() == kind_at + 2;
  if (!named || file_system.TypeOf(names_path) != FileType::kMissing) {
    files.emplace(file_system, names_path);
  }
  const bool from_console = named && arguments[kind_at + 1] == "-";
  const std::string path = from_console ? std::string(kStandardInputText)
                           : named      ? arguments[kind_at + 1]
                                        : files->Resolved(files->Set(kind).Planned(role).path);

  std::unique_ptr<File> file =
      from_console ? StandardInputFile() : OpenForReading(file_system, label, path);
  TextInput input(label, path, std::move(file));
  std::optional<ComponentNames> names;
  if (files && IsMixtureBank(kind) && kind != BankKind::kAct && !reference) names.emplace(*files);

  ExportFindings findings(input);
  std::string read;
  try {
    if (reference) {
      read = CheckEntryExport(kReferenceFileLayout, input, findings);
    } else if (kind == BankKind::kComponentDirectory) {
      read = CheckComponentExport(input, findings);
    } else if (kind == BankKind::kJournal) {
      read = CheckEntryExport(kJournalFileLayout, input, findings);
    } else if (kind == BankKind::kAct) {
      read = CheckActExport(input, findings);
    } else {
      read = CheckMixtureExport(*MixtureBankOf(kind), input, names ? &*names : nullptr, findings);
    }
  } catch (const ProgramEnd& end) {
    // The export itself could not be read from the disk.
    throw UsageError(std::string(end.report()).substr(1));
  }

  const int64_t errors = findings.count("error");
  const int64_t warnings = findings.count("warning");
  // Warnings of one kind beyond the first few are counted; --quiet gives
  // the count of each kind alone.
  Json items = Json::array();
  for (const Json& item : findings.items()) {
    if (!quiet || item["severity"] != "warning") items.push_back(item);
  }
  Json report = {{"kind", reference ? "REFERENCE " + KindName(kind) : KindName(kind)},
                 {"file", label},
                 {"path", path},
                 {"read", read},
                 {"findings", items},
                 {"stopped", findings.stopped() ? Json(*findings.stopped()) : Json()},
                 {"errors", errors},
                 {"warnings", warnings},
                 {"warning_kinds", findings.KindCounts()}};
  if (output.json) {
    output.Write(report);
  } else {
    for (const Json& item : report["findings"]) {
      output.out << item["severity"].get<std::string>() << ": "
                 << item["message"].get<std::string>() << '\n';
    }
    for (const std::string& line : findings.Counts(quiet)) {
      output.out << (quiet ? "" : "warning: ") << line << '\n';
    }
    if (findings.stopped()) output.out << *findings.stopped() << '\n';
    output.out << label << " " << path << ": " << read << "; " << Plural(errors, "error", "errors")
               << ", " << Plural(warnings, "warning", "warnings") << '\n';
  }
  return errors == 0 ? 0 : 1;
}

namespace {

struct CheckExportArguments {
  std::vector<std::string> what;
  bool quiet = false;
};

CommandRun AddCheckExport(CLI::App& command, CommonOptions& common) {
  auto arguments = std::make_shared<CheckExportArguments>();
  command
      .add_option("what", arguments->what,
                  "KIND [FILE] or REFERENCE BANK [FILE]; FILE - reads standard input")
      ->required();
  AddJsonFlag(command, common);
  command.add_flag("--quiet", arguments->quiet,
                   "the count of each kind of warning in place of the warnings");
  return [arguments](const Invocation& run) {
    return CheckExport(run.file_system, run.common.names, arguments->what, run.output(),
                       arguments->quiet);
  };
}

}  // namespace

const CommandRow kCheckExportCommand{
    "check-export",
    "check-export KIND [FILE], check-export REFERENCE BANK [FILE]: reads an export as its\n"
    "build would (the name file's export where FILE is not named, standard input for -),\n"
    "writes nothing and reports every error and likely slip; exit 0 clean (warnings\n"
    "allowed), 1 errors",
    AddCheckExport};

}  // namespace morvex::inspect
