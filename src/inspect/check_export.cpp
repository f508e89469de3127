// morvex-inspect check-export: an export read as its builder reads it,
// through the builder's own readers, with nothing written. Every error a
// build would stop at is reported, and the reading goes on where the next
// data set, block, entry or line begins; a slip that builds is a warning.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "banks/act_bank.h"
#include "banks/mixture_codec.h"
#include "banks/packed_store.h"
#include "common/comment_lines.h"
#include "common/failure.h"
#include "common/text_file.h"
#include "directory/component_directory.h"
#include "directory/entry_file.h"
#include "directory/journal_file.h"
#include "directory/reference_file.h"
#include "inspect/component_names.h"
#include "inspect/content_key.h"
#include "inspect/inspector.h"
#include "inspect/records.h"

namespace morvex::inspect {
namespace {

// What the reading found, in the order found.
class ExportFindings {
 public:
  // Holds the input by reference, because the role and path of each warning are read from it when
  // the warning is made.
  explicit ExportFindings(const TextInput& input) : input_(input) {}

  // A report of the builder's (" INPUT ERROR: <file> LINE n ...: <what>").
  void Error(const std::string& report) {
    // The severity is stored apart from the message and printed before it, so the builder's prefix
    // would say "error" twice. A report without the prefix is kept whole.
    static constexpr std::string_view kPrefix = " INPUT ERROR: ";
    const std::string_view text =
        report.starts_with(kPrefix) ? std::string_view(report).substr(kPrefix.size()) : report;
    Add("error", std::string(text));
  }
  void Error(const InputError& error) { Error(std::string(error.report())); }
  // A warning on line `line` of the export.
  void Warning(int64_t line, const std::string& what) {
    Add("warning",
        input_.role() + " " + input_.path() + " line " + std::to_string(line) + ": " + what);
  }
  // Why the reading could not go on.
  void Stop(int64_t line, std::string why) {
    // One reason is kept, and a later call would replace it. Each caller records an error as well,
    // so a stopped reading also gives exit status 1, though the reason itself is not counted.
    stopped_ = "stopped at line " + std::to_string(line) + ": " + std::move(why);
  }

  const Json& items() const { return items_; }
  int64_t count(const char* severity) const {
    int64_t n = 0;
    // Counts by comparing the severity text, so `severity` has to be spelled exactly as it was
    // passed to Add.
    for (const Json& item : items_) n += item["severity"] == severity ? 1 : 0;
    return n;
  }
  const std::optional<std::string>& stopped() const { return stopped_; }

 private:
  void Add(const char* severity, std::string message) {
    items_.push_back({{"severity", severity}, {"message", std::move(message)}});
  }

  // Not owned: the TextInput has to outlive the findings, which is why CheckExport declares it
  // first.
  const TextInput& input_;
  Json items_ = Json::array();
  std::optional<std::string> stopped_;
};

bool IsBlank(std::string_view line) {
  // An empty line is blank too, while a line holding a tab is not, since spaces alone are passed
  // over.
  return line.find_first_not_of(' ') == std::string_view::npos;
}

// Reads over the data lines of a data set that is not read; false when the
// export ends first.
bool SkipLines(TextInput& input, int64_t count) {
  std::string_view line;
  // A count of zero reads nothing and succeeds, so a data set whose last data line was the faulty
  // one is skipped correctly even at the end of the export.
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

// Elements from its start element that a data set takes in the WorkArea.
int64_t ElementsTaken(const MixtureBankDescription& bank, int64_t point_elements) {
  // Elements are counted in units where a real takes two and an integer one. Header elements are
  // added once per data set, and banks with trailing zeros add two more.
  return bank.packed_header_elements + point_elements + (bank.trailing_zero_elements ? 2 : 0);
}

// The export's data sets, as the bank's build reads them.
std::string CheckMixtureExport(const MixtureBankDescription& bank, TextInput& input,
                               const ComponentNames* names, ExportFindings& findings) {
  MixtureExportReader reader(bank);
  // A reference into the reader, so it shows the header read last. Whatever is needed from one
  // header has to be used before the next is read.
  const HeaderValues& values = reader.values();
  int64_t numbered = 0;   // data sets so far, as a build numbers them
  int64_t data_sets = 0;  // of them those read whole
  // Maps the content of each data set read whole to its number and header line, for the warning
  // about exact copies.
  std::unordered_map<ContentKey, std::pair<int64_t, int64_t>, ContentKeyHash> seen;  // set, line
  if (!SkipComments(input, findings)) return "no data set read";
  std::string_view line;
  PointValues point;
  std::vector<std::byte> index_record(static_cast<size_t>(bank.index_record_length));
  for (;;) {
    reader.ClearSlots();
    if (!input.ReadLine(&line)) break;
    // Taken now because reading the data lines moves the input's line number on and reuses `line`.
    // Later findings about the data set name this header line.
    const int64_t header_line = input.line_number();
    const bool blank = IsBlank(line);
    try {
      reader.ReadHeader(line, input.position());
    } catch (const InputError& end) {
      findings.Error(end);
      findings.Stop(header_line,
                    "the header line cannot be read, so where its data lines end is not known");
      break;
    }
    // A skipped header takes no number, and the next line is read as a header in its turn.
    if (reader.Skipped()) continue;
    const int64_t points = values[HeaderField::kPointCount];
    const int64_t components = values[HeaderField::kComponentCount];
    const std::string beyond = reader.LimitReport(input.position());
    // Data sets are numbered as a build from an empty bank would number
    // them, were every error mended.
    const bool stored = !beyond.empty() || !(bank.reports_empty_data_sets && components <= 1);
    // A data set that is not stored leaves the number as it was: after data set 4, a one-component
    // set in a bank that reports empty sets keeps 4, and the next stored set becomes 5. One beyond
    // the limits still takes a number, so the numbers after it do not shift.
    const int64_t number = numbered + (stored ? 1 : 0);
    numbered = number;
    if (!beyond.empty()) {
      findings.Error(beyond);
      // The header itself was readable, so its point count tells how many lines to pass over to
      // reach the next header. Without this the data lines would be taken for headers.
      if (!SkipLines(input, points)) {
        findings.Stop(input.line_number() + 1, "the export ends inside a data set");
        break;
      }
      continue;
    }
    const std::string data_set = "data set " + std::to_string(number);

    // The key covers the header as the index record encodes it and then the points in packed
    // order, so two data sets count as copies only if both parts agree.
    ContentKeyBuilder key;
    EncodeIndexRecord(bank, values, index_record);
    key.Add(index_record);
    int64_t point_elements = 0;
    bool sound = true;
    for (int64_t p = 1; p <= points; ++p) {
      if (!input.ReadLine(&line)) {
        TextPosition at = input.position();
        ++at.line;
        findings.Error(InputErrorReport(
            at, 0, 0,
            "THE EXPORT ENDS AFTER " + std::to_string(p - 1) + " OF THE " + std::to_string(points) +
                " DATA LINES OF THE DATA SET OF HEADER LINE " + std::to_string(header_line)));
        findings.Stop(at.line, "the export ends inside a data set");
        sound = false;
        break;
      }
      try {
        reader.ReadPoint(line, input.position(), &point);
      } catch (const InputError& end) {
        findings.Error(end);
        sound = false;
        // Line p has been consumed already, so points - p remain: with 5 points and a fault in the
        // second, 3 lines are passed over. A data set thus reports its first faulty data line and
        // no others.
        if (!SkipLines(input, points - p)) {
          findings.Stop(input.line_number() + 1, "the export ends inside a data set");
        }
        break;
      }
      for (const PointSlot& slot : reader.PackedOrder(point)) {
        if (slot.type == PointSlotType::kReal) {
          // Compared in single precision, so values that differ only beyond it still make a copy.
          // A point of three reals and one integer adds 3 * 2 + 1 = 7 elements.
          key.AddReal32(static_cast<float>(point.Real(slot.value)));
          point_elements += 2;
        } else {
          // A zero slot has no value to look up in the point, but it still takes an element and
          // goes into the key as 0.
          key.AddInteger16(slot.type == PointSlotType::kZero ? 0 : point[slot.value]);
          point_elements += 1;
        }
      }
    }
    // Tested before `sound`, because an export that ends inside the data set clears `sound` as
    // well, and going on to the next data set would read past the end.
    if (findings.stopped()) break;
    if (!sound) continue;
    // Decided only after the points are read, so that the input stands at the next header and
    // faults in the data lines are still reported. Such a set is left out of the count and the
    // search for copies.
    if (!stored) {
      findings.Warning(header_line, "the data set has " +
                                        Plural(components, "component", "components") +
                                        "; it is read and reported as empty, not stored");
      continue;
    }
    ++data_sets;
    if (blank) {
      findings.Warning(header_line, "the header line is blank; it is stored as " + data_set +
                                        " of the export, without components and points");
    }
    const int64_t taken = ElementsTaken(bank, point_elements);
    // A data set starting at element s of its block ends at s + taken - 1, which may not pass the
    // work area. The first test is for s = 1, the second for the last element of a block. If the
    // area held 1000 elements and a block 100, a set of 950 would fit from s = 51 or before, as 51
    // + 949 = 1000, and one of 901 or fewer would fit from anywhere.
    if (taken > kWorkAreaElements) {
      findings.Error(InputErrorReport({input.role(), input.path(), header_line}, 0, 0,
                                      "THE DATA SET TAKES " + std::to_string(taken) +
                                          " ELEMENTS AND DOES NOT FIT THE WORK AREA OF " +
                                          std::to_string(kWorkAreaElements) + " ELEMENTS"));
    } else if (taken > kWorkAreaElements - (kElementsPerBlock - 1)) {
      findings.Warning(
          header_line,
          data_set + " takes " + std::to_string(taken) + " elements; it fits the work area of " +
              std::to_string(kWorkAreaElements) + " elements only where it starts at element " +
              std::to_string(kWorkAreaElements - taken + 1) + " of its block or before");
    }
    if (names != nullptr && names->built()) {
      for (int slot = 1; slot <= components; ++slot) {
        // Relies on the component number fields following one another in HeaderField: slot 1 gives
        // kComponentNumber1 itself and slot 2 the field after it.
        const int64_t component = values[static_cast<HeaderField>(
            static_cast<int>(HeaderField::kComponentNumber1) + slot - 1)];
        if (!names->Holds(component)) {
          findings.Warning(header_line, NotHeldWarning(component, data_set));
        }
      }
    }
    // An existing entry is left as it is, so every copy names the first data set with that
    // content: if 3, 7 and 9 are alike, both 7 and 9 name 3.
    const auto [earlier, inserted] = seen.emplace(key.Key(), std::make_pair(number, header_line));
    if (!inserted) {
      findings.Warning(header_line, data_set + " is an exact copy of data set " +
                                        std::to_string(earlier->second.first) + " (line " +
                                        std::to_string(earlier->second.second) + ")");
    }
  }
  return Plural(data_sets, "data set", "data sets") + " read whole of " + std::to_string(numbered);
}

std::string CheckActExport(TextInput& input, ExportFindings& findings) {
  // Held in an optional so that the constructor, which reads the opening values and may throw, can
  // be caught here while the reader lives on for the loop.
  std::optional<ActExportReader> reader;
  try {
    reader.emplace(input);
  } catch (const InputError& end) {
    findings.Error(end);
    findings.Stop(input.line_number(), "without L and S the data lines cannot be read");
    return "no line read";
  }
  int64_t stored = 0;
  ActExportLine line;
  for (;;) {
    // The try stands inside the loop so that a faulty line costs that line alone. A line that
    // throws is not added to `stored`.
    try {
      if (!reader->Next(&line)) break;
      stored += line.stored ? 1 : 0;
    } catch (const InputError& end) {
      findings.Error(end);  // the next line is read next, where the export goes on
    }
  }
  if (!findings.stopped()) {
    try {
      // Asked after the last line, since it judges the reading as a whole. Its error becomes a
      // finding like that of a single line.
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
  for (;;) {
    const int64_t first_line = input.line_number() + 1;
    try {
      if (!reader->Next(&block)) break;
      ++blocks;
      const auto [earlier, inserted] = line_of.emplace(block.number, first_line);
      if (!inserted) {
        findings.Warning(first_line, "component " + std::to_string(block.number) +
                                         " has a block already at line " +
                                         std::to_string(earlier->second) +
                                         "; the later block is stored");
        // The entry moves on to the later block, as that is the one stored. A third block of the
        // same number therefore names the second, unlike copies of data sets, which name the
        // first.
        earlier->second = first_line;
      }
    } catch (const InputError& end) {
      findings.Error(end);
      // After a fault the reader has to find the end of the block before Next can be called again.
      // Where it cannot, the loop ends, since lines inside a block would be taken for the start of
      // one.
      if (!reader->SkipRestOfBlock()) {
        findings.Stop(input.line_number(),
                      "the block's component number cannot be read or the export ends inside "
                      "it, so where the blocks end is not known");
        break;
      }
    }
  }
  // Repeated blocks are counted too. The count line's number is shown beside the blocks read so
  // that the two can be compared.
  return Plural(blocks, "component block", "component blocks") + " read, count line " +
         std::to_string(reader->count());
}

std::string CheckEntryExport(const EntryFileLayout& layout, TextInput& input,
                             ExportFindings& findings) {
  if (!SkipComments(input, findings)) return "no entry read";
  int64_t count = 0;
  try {
    // This number alone sets how many lines the loop below reads. A count of 0 reads none and
    // reports "0 entries".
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
      // The record is built only for the errors that building it raises, and is then dropped.
      // Clearing it keeps one entry's bytes from piling up on the last.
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
  // Comes before the switch because with REFERENCE the kind names the bank whose reference file is
  // meant, not an export of data sets.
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

// Takes KIND [FILE] or REFERENCE BANK [FILE]. Returns 0 when no error was found, even with
// warnings, and 1 otherwise. Wrong arguments or an export that cannot be read throw UsageError
// instead.
int CheckExport(const std::string& names_path, const std::vector<std::string>& arguments,
                const Output& output) {
  if (arguments.empty()) throw UsageError("check-export: name a kind");
  const bool reference = UpperCase(arguments[0]) == "REFERENCE";
  // Shifts the later arguments by one after REFERENCE: in "REFERENCE VLE x.txt" the bank is at 1
  // and the file at 2, and in "VLE x.txt" they are at 0 and 1.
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
  std::error_code code;
  // With the export named, a missing name file is no hindrance: `files` stays empty and component
  // numbers are not looked up. With none named, `files` is filled whatever the test says, which
  // the use of it for `path` below depends on.
  if (!named || std::filesystem::exists(names_path, code)) files.emplace(names_path);
  const bool from_console = named && arguments[kind_at + 1] == "-";
  const std::string path = from_console ? std::string(kStandardInputText)
                           : named      ? arguments[kind_at + 1]
                                        : files->Resolved(files->Set(kind).Planned(role).path);

  FileError error;
  std::unique_ptr<File> file;
  if (from_console) {
    file = StandardInputFile();
  } else {
    RequireRegularFile(label, path);
    // A missing file is not opened, so the error's reason stays empty and the message below falls
    // back to "no such file".
    if (std::filesystem::exists(path, code)) {
      file = RealFileSystem().Open(path, OpenStatus::kOld, Access::kRead, &error);
    }
  }
  if (!file) {
    throw UsageError("cannot read " + label + " " + path + ": " +
                     (error.reason.empty() ? "no such file" : error.reason));
  }
  TextInput input(label, path, std::move(file));
  std::optional<ComponentNames> names;
  // ACT and reference exports are checked without the directory, so it is not read for them.
  if (files && IsMixtureBank(kind) && kind != BankKind::kAct && !reference) names.emplace(*files);

  ExportFindings findings(input);
  std::string read;
  // A failure to read the export is not a finding about its text. It ends the command as a
  // UsageError, and what was found until then is not written.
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
  // Built for both forms of output, as the text form takes its findings from it too. "stopped" is
  // always present and holds an empty value when the reading reached its end.
  Json report = {{"kind", reference ? "REFERENCE " + KindName(kind) : KindName(kind)},
                 {"file", label},
                 {"path", path},
                 {"read", read},
                 {"findings", findings.items()},
                 {"stopped", findings.stopped() ? Json(*findings.stopped()) : Json()},
                 {"errors", errors},
                 {"warnings", warnings}};
  if (output.json) {
    output.Write(report);
  } else {
    for (const Json& item : report["findings"]) {
      output.out << item["severity"].get<std::string>() << ": "
                 << item["message"].get<std::string>() << '\n';
    }
    if (findings.stopped()) output.out << *findings.stopped() << '\n';
    output.out << label << " " << path << ": " << read << "; " << Plural(errors, "error", "errors")
               << ", " << Plural(warnings, "warning", "warnings") << '\n';
  }
  return errors == 0 ? 0 : 1;
}

}  // namespace morvex::inspect
