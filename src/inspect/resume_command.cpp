#include "inspect/resume_command.h"

#include <CLI/CLI.hpp>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "banks/mixture_codec.h"
#include "banks/mixture_rules.h"
#include "banks/packed_store.h"
#include "banks/pointer_file.h"
#include "common/comment_lines.h"
#include "common/failure.h"
#include "common/file.h"
#include "common/text_file.h"
#include "inspect/checks.h"
#include "inspect/command_table.h"
#include "inspect/content_key.h"
#include "inspect/number_range.h"
#include "inspect/output_file.h"
#include "inspect/records.h"

namespace morvex::inspect {
namespace {

constexpr size_t kReadCacheBytes = size_t{8} << 20;

// A data set of the export as an update stores it.
struct ExportDataSet {
  int64_t header_line = 0;
  int64_t last_line = 0;  // its last data line (its header line when it has no points)
  std::vector<std::byte> index_record;
  std::vector<std::byte> packed;  // header, points and trailing elements, from its start element
  HeaderValues values;            // of its header line
};

// The data sets of a packed bank's export, one after the other, as a build
// reads and packs them: the header lines the bank reads over and the data
// sets it reads but does not store are passed, and the reading ends where a
// build would stop storing (the export's end, or a line it cannot read or
// store).
class ExportDataSets {
 public:
  // From the first line after the comment lines, or, as an update from line
  // `from_line` of the export reads it, from that line on.
  ExportDataSets(FileSystem& file_system, const MixtureBankDescription& bank,
                 const std::string& label, const std::string& path, int64_t from_line = 0)
      : bank_(bank),
        input_(label, path, OpenForReading(file_system, label, path)),
        reader_(bank),
        rules_(bank) {
    SkipCommentLines(input_);
    first_line_ = input_.line_number() + 1;
    if (from_line > first_line_) {
      std::string_view line;
      while (input_.line_number() + 1 < from_line && input_.ReadLine(&line)) {
      }
      SkipCommentLines(input_);
    }
  }

  // The first line after the comment lines.
  int64_t first_line() const { return first_line_; }
  // Why the reading ended before the export's end, as the build reports it;
  // empty where it reached the end.
  const std::string& stop() const { return stop_; }

  // The next data set a build stores; false once there is none.
  bool Next(ExportDataSet* data_set) {
    if (ended_) return false;
    std::string_view line;
    for (;;) {
      reader_.ClearSlots();
      if (!input_.ReadLine(&line)) return End("");
      const TextPosition at = input_.position();
      if (const auto fault = reader_.ReadHeader(line, at)) return End(fault->Report());
      if (rules_.FateOf(reader_.values()) == DataSetFate::kReadOver) continue;
      std::string beyond = reader_.LimitReport(at);
      if (!beyond.empty()) return End(std::move(beyond));
      const HeaderValues& values = reader_.values();
      const int64_t k = bank_.packed_header_elements;
      area_.LoadFirstBlock(kZeroBlock);
      std::array<std::byte, 64> header{};
      const auto header_bytes = std::span(header).first(static_cast<size_t>(2 * k));
      EncodePackedHeader(bank_, values, header_bytes);
      area_.SetBytes(1, header_bytes);
      PointPacker packer(area_, 1 + k);
      const int64_t points = values[HeaderField::kPointCount];
      const auto does_not_fit = [&at] {
        return InputErrorReport(at, 0, 0,
                                MixtureRules::DoesNotFitText(MixtureRules::DataSetOfLine(at.line)));
      };
      for (int64_t p = 1; p <= points; ++p) {
        if (!input_.ReadLine(&line)) {
          return End(InputErrorReport(
              input_.next_position(), 0, 0,
              MixtureRules::EndsAfterText(p - 1, points, MixtureRules::DataSetOfLine(at.line))));
        }
        if (const auto fault = reader_.ReadPoint(line, input_.position(), &point_)) {
          return End(fault->Report());
        }
        if (!PackPoint(reader_.PackedOrder(point_), point_, packer)) return End(does_not_fit());
      }
      const int64_t trailing = bank_.trailing_zero_elements ? 2 : 0;
      if (!rules_.FitsWorkArea(1, packer.next() - 1 - k)) return End(does_not_fit());
      if (rules_.FateOf(values) == DataSetFate::kEmpty) continue;
      data_set->header_line = at.line;
      data_set->values = values;
      data_set->last_line = input_.line_number();
      const std::span<const std::byte> packed = area_.Elements(1, packer.next() - 1);
      data_set->packed.assign(packed.begin(), packed.end());
      data_set->packed.resize(data_set->packed.size() + static_cast<size_t>(2 * trailing),
                              std::byte{0});
      data_set->index_record.assign(static_cast<size_t>(bank_.index_record_length), std::byte{0});
      EncodeIndexRecord(bank_, values, data_set->index_record);
      return true;
    }
  }

 private:
  static constexpr std::array<std::byte, kBlockBytes> kZeroBlock{};

  bool End(std::string stop) {
    ended_ = true;
    stop_ = std::move(stop);
    return false;
  }

  const MixtureBankDescription& bank_;
  TextInput input_;
  MixtureExportReader reader_;
  MixtureRules rules_;
  WorkArea area_;
  PointValues point_;
  int64_t first_line_ = 0;
  bool ended_ = false;
  std::string stop_;
};

// A digest of a data set's index record and packed bytes, 8 bytes at a
// time: two independent 64-bit mixes, which the comparison byte for byte
// backs up.
ContentKey KeyOf(std::span<const std::byte> index_record, std::span<const std::byte> packed) {
  ContentKey key{0x243F6A8885A308D3ULL, 0x13198A2E03707344ULL};
  auto add = [&key](std::span<const std::byte> bytes) {
    size_t i = 0;
    for (; i + 8 <= bytes.size(); i += 8) {
      uint64_t word = 0;
      std::memcpy(&word, bytes.data() + i, 8);
      key.first = (key.first ^ word) * 0x9E3779B97F4A7C15ULL;
      key.first ^= key.first >> 29;
      key.second = std::rotl((key.second + word) * 0xC2B2AE3D27D4EB4FULL, 31);
    }
    uint64_t rest = bytes.size() - i;  // the last bytes, with their count
    for (size_t j = 0; i + j < bytes.size(); ++j) {
      rest |= std::to_integer<uint64_t>(bytes[i + j]) << (8 * (j + 1));
    }
    key.first = (key.first ^ rest) * 0x9E3779B97F4A7C15ULL;
    key.first ^= key.first >> 29;
    key.second = std::rotl((key.second + rest) * 0xC2B2AE3D27D4EB4FULL, 31);
  };
  add(index_record);
  add(packed);
  return key;
}

// The data sets the bank holds, read as stored.
class BankDataSets {
 public:
  BankDataSets(BankFiles& files, BankKind kind)
      : bank_(*MixtureBankOf(kind)),
        pointer_(SourceOf(files, kind, FileRole::kPointerFile)),
        packed_(SourceOf(files, kind, FileRole::kPackedDataFile)),
        index_(SourceOf(files, kind, FileRole::kDataSetIndexFile)),
        elements_(packed_) {
    count_ = PointerCounterOrFail(pointer_, kNextNumberRecord) - 1;
    for (const RecordSource* source : {&pointer_, &packed_, &index_}) {
      if (source->file != nullptr) source->file->CacheReads(kReadCacheBytes);
    }
  }

  int64_t count() const { return count_; }

  // The key of data set `number`: its index record and its packed elements,
  // up to the start of the data set after it (the last one: as far as its
  // own packed header makes it). Nothing where it cannot be read so: a
  // damaged bank, which check then reports, as it reports a start position
  // that is not where the data set before it ends.
  std::optional<ContentKey> KeyOf(int64_t number) {
    const std::optional<int64_t> start = StartOf(number);
    const std::optional<std::vector<std::byte>> index_record = index_.Read(number);
    if (!start || !index_record) return std::nullopt;
    int64_t elements = 0;
    if (const std::optional<int64_t> after = number < count_ ? StartOf(number + 1) : std::nullopt) {
      elements = *after - *start;
    } else {
      const PackedDataSet stored = ReadPackedDataSet(bank_, elements_, *start, nullptr);
      if (!stored.complete) return std::nullopt;
      elements = stored.elements;
    }
    if (elements < bank_.packed_header_elements || elements > kWorkAreaElements) {
      return std::nullopt;
    }
    const std::vector<std::byte> packed = elements_.Read(*start, elements);
    if (static_cast<int64_t>(packed.size()) != 2 * elements) return std::nullopt;
    return inspect::KeyOf(*index_record, packed);
  }

  // Whether data set `number` holds exactly the bytes of `data_set`.
  bool Holds(int64_t number, const ExportDataSet& data_set) {
    const std::optional<int64_t> start = StartOf(number);
    if (!start || index_.Read(number) != data_set.index_record) return false;
    return elements_.Read(*start, static_cast<int64_t>(data_set.packed.size() / 2)) ==
           data_set.packed;
  }

 private:
  std::optional<int64_t> StartOf(int64_t number) {
    const int64_t record = kNextPositionRecord + number;
    const std::optional<std::vector<std::byte>> bytes = pointer_.Read(record);
    if (!bytes) return std::nullopt;
    const int64_t start = DecodeInteger(*bytes, PointerRecordFields(false, record).first);
    if (start < 1 || start > kMostPosition) return std::nullopt;
    return start;
  }

  const MixtureBankDescription& bank_;
  RecordSource pointer_;
  RecordSource packed_;
  RecordSource index_;
  PackedElements elements_;
  int64_t count_ = 0;
};

// Two polynomial hashes of a sequence of data set keys, one per half of the
// key: the export's first L data sets and the bank's last L are compared
// through them as L grows, in one pass over each, and the lengths where
// they agree are then compared byte for byte.
struct SequenceHash {
  static constexpr uint64_t kFirstBase = 0x9E3779B97F4A7C15ULL;
  static constexpr uint64_t kSecondBase = 0xC2B2AE3D27D4EB4FULL;
  uint64_t first = 0;
  uint64_t second = 0;

  bool operator==(const SequenceHash&) const = default;
};

// The lengths L where the hashes agree that are kept: the largest ones, the
// answer being the largest that holds byte for byte.
constexpr size_t kKeptMatches = 64;

// The export's bytes as they stand: its comment lines, then its lines from
// `from_line` on (line ends included). Returns the number of its last line.
int64_t CopyRest(FileSystem& file_system, const std::string& label, const std::string& path,
                 int64_t from_line, const std::function<void(std::string_view)>& write) {
  std::unique_ptr<File> file = OpenForReading(file_system, label, path);
  std::vector<std::byte> buffer(size_t{1} << 20);
  std::string line;  // the line being read, up to its line feed
  int64_t number = 1;
  int64_t last = 0;
  bool in_comments = true;
  uint64_t offset = 0;
  auto take = [&] {
    if (in_comments && !IsCommentLine(line)) in_comments = false;
    if (in_comments || number >= from_line) write(line);
    last = number++;
    line.clear();
  };
  for (;;) {
    size_t done = 0;
    FileError error;
    if (!file->ReadAt(offset, buffer, &done, &error)) {
      throw UsageError("cannot read " + label + " " + path + ": " + error.reason);
    }
    if (done == 0) break;
    offset += done;
    for (size_t i = 0; i < done; ++i) {
      const char c = static_cast<char>(buffer[i]);
      line += c;
      if (c == '\n') take();
    }
  }
  if (!line.empty()) take();  // a last line without a line feed
  return last;
}

}  // namespace

int Resume(BankFiles& files, BankKind kind, const std::string& output_path, const Output& output,
           std::ostream& warnings) {
  if (!IsMixtureBank(kind) || kind == BankKind::kAct) {
    throw UsageError("resume " + KindName(kind) + ": " +
                     (kind == BankKind::kAct       ? std::string("the ACT bank is")
                      : kind == BankKind::kJournal ? std::string("the journal file is")
                                                   : std::string("the component directory is")) +
                     " rebuilt whole from its export at every build, so the next build mends an "
                     "interrupted one; resume compares the export of VLE, LLE, HE, GLE or CPE "
                     "with its bank");
  }
  // The rest of the export may go to standard output ("-"); the report then
  // goes to standard error. A file is never one the name file names, the
  // export itself included.
  const bool rest_to_console = IsStandardOutput(output_path);
  if (!output_path.empty() && !rest_to_console) CheckOutputPath(files, output_path);
  const MixtureBankDescription& bank = *MixtureBankOf(kind);
  const std::string name = KindName(kind);
  const std::string label = FileLabel(kind, FileRole::kMixtureInputFile);
  const std::string path =
      files.Resolved(files.Set(kind).Planned(FileRole::kMixtureInputFile).path);
  BankDataSets stored(files, kind);
  const int64_t count = stored.count();

  // The export's first L data sets against the bank's last L, L growing
  // until either runs out or a bank data set cannot be read.
  int64_t compared = 0;
  std::deque<int64_t> matches;
  bool dropped = false;
  {
    ExportDataSets exported(files.file_system(), bank, label, path);
    ExportDataSet data_set;
    SequenceHash prefix;
    SequenceHash suffix;
    SequenceHash power{1, 1};
    while (compared < count && exported.Next(&data_set)) {
      const std::optional<ContentKey> bank_key = stored.KeyOf(count - compared);
      ++compared;
      if (!bank_key) break;  // no longer run of the bank can match
      const ContentKey export_key = KeyOf(data_set.index_record, data_set.packed);
      prefix.first = prefix.first * SequenceHash::kFirstBase + export_key.first;
      prefix.second = prefix.second * SequenceHash::kSecondBase + export_key.second;
      suffix.first += bank_key->first * power.first;
      suffix.second += bank_key->second * power.second;
      power.first *= SequenceHash::kFirstBase;
      power.second *= SequenceHash::kSecondBase;
      if (prefix != suffix) continue;
      matches.push_back(compared);
      if (matches.size() > kKeptMatches) {
        matches.pop_front();
        dropped = true;
      }
    }
  }
  // The bank data sets compared must be sound, as check has them.
  const NumberRange compared_range =
      count < 0 ? NumberRange{} : NumberRange{count - compared + 1, std::nullopt};
  if (const std::optional<std::string> violation =
          FirstViolation(files, kind, compared_range, false)) {
    throw UsageError(*violation + "; morvex-inspect check " + name +
                     " reports it: resume does not compare a damaged bank");
  }

  // The largest length that holds byte for byte, with the export's data
  // sets k and k+1 (the first the next update stores).
  int64_t stored_count = 0;
  std::optional<ExportDataSet> last_stored;
  std::optional<ExportDataSet> next;
  std::string stop;
  int64_t first_line = 0;
  auto compare = [&](int64_t k) {
    ExportDataSets exported(files.file_system(), bank, label, path);
    ExportDataSet data_set;
    for (int64_t j = 1; j <= k; ++j) {
      if (!exported.Next(&data_set) || !stored.Holds(count - k + j, data_set)) return false;
    }
    stored_count = k;
    if (k > 0) last_stored = data_set;
    if (exported.Next(&data_set)) next = std::move(data_set);
    stop = exported.stop();
    first_line = exported.first_line();
    return true;
  };
  bool found = false;
  for (auto k = matches.rbegin(); !found && k != matches.rend(); ++k) found = compare(*k);
  if (!found && dropped) {
    throw UsageError("resume " + name + ": the export and the bank agree in their hashes but " +
                     "not byte for byte at more lengths than resume keeps");
  }
  if (!found) compare(0);
  const int64_t next_line = last_stored ? last_stored->last_line + 1 : first_line;

  // An update from that line reads no header line before it: a data set of
  // fewer components than the slots a header line leaves to the next keeps
  // the component numbers of the header line before it in a whole build,
  // and gets others from that line on.
  if (next && stored_count > 0 &&
      next->values[HeaderField::kComponentCount] < bank.first_cleared_slot - 1) {
    try {
      ExportDataSets from_there(files.file_system(), bank, label, path, next_line);
      ExportDataSet first;
      if (from_there.Next(&first) && first.index_record != next->index_record) {
        warnings << "warning: " << label << " " << path << " line " << next->header_line
                 << ": the data set there takes a component number from the header line "
                    "before it; an update from line "
                 << next_line
                 << " stores it with other component numbers than a build of the whole export\n";
      }
    } catch (const InputError&) {
    }
  }

  Json report = {{"kind", name},
                 {"file", label},
                 {"path", path},
                 {"bankDataSets", count},
                 {"stored", stored_count}};
  report["bankDataSetsStored"] =
      stored_count > 0 ? Json{{"first", count - stored_count + 1}, {"last", count}} : Json();
  report["exportLinesStored"] =
      last_stored ? Json{{"first", first_line}, {"last", last_stored->last_line}} : Json();
  report["nextLine"] = next ? Json(next_line) : Json();
  report["everythingStored"] = !next && stored_count > 0;
  report["exportStops"] = !next && !stop.empty()
                              ? Json(stop.starts_with(" INPUT ERROR: ") ? stop.substr(14) : stop)
                              : Json();
  report["output"] = Json();
  int64_t last_line = 0;
  if (!output_path.empty() && next) {
    const auto copy = [&](std::ostream& rest) {
      last_line =
          CopyRest(files.file_system(), label, path, next_line, [&](std::string_view piece) {
            rest.write(piece.data(), static_cast<std::streamsize>(piece.size()));
          });
    };
    if (rest_to_console) {
      copy(output.out);
      output.out.flush();
    } else {
      WriteWhole(files.file_system(), output_path, /*text=*/false, copy);
    }
    report["output"] = {{"path", output_path},
                        {"commentLines", first_line - 1},
                        {"from", next_line},
                        {"to", last_line}};
  }

  if (output.json) {
    if (rest_to_console) {
      WriteJson(warnings, report);
    } else {
      output.Write(report);
    }
    return 0;
  }
  std::ostream& out = rest_to_console ? warnings : output.out;
  out << label << " " << path << ": ";
  if (stored_count > 0) {
    const std::string first = std::to_string(count - stored_count + 1);
    out << (stored_count == 1 ? (next ? "its first data set" : "its only data set")
                              : (next ? "its first " : "all its ") +
                                    Plural(stored_count, "data set", "data sets"))
        << " (lines " << first_line << " to " << last_stored->last_line << ") "
        << (stored_count == 1
                ? "is stored as " + name + " data set " + std::to_string(count)
                : "are stored as " + name + " data sets " + first + " to " + std::to_string(count))
        << ", the last in the bank\n";
  } else if (next) {
    out << "none of its first data sets is stored as the last data sets of the bank, which "
        << (count == 0 ? std::string("holds none")
                       : "holds " + Plural(count, "data set", "data sets"))
        << "\n";
  } else {
    out << "it holds no data set that a build stores\n";
  }
  if (!next && !stop.empty()) {
    out << "a build stores nothing "
        << (last_stored ? "after line " + std::to_string(last_stored->last_line) : "of it") << ": "
        << report["exportStops"].get<std::string>() << "\n";
  }
  if (next && stored_count > 0) {
    out << "the next update stores nothing twice from line " << next_line
        << " of the export on: its comment lines, then that line and the lines after it\n";
  } else if (next) {
    out << "the next update stores nothing twice with the whole export\n";
  } else if (stored_count > 0) {
    out << "an update with this export would store "
        << (stored_count == 1 ? "it" : "every one of them") << " twice: nothing is left to store\n";
  }
  if (!output_path.empty()) {
    if (next) {
      out << (rest_to_console ? std::string("standard output") : output_path) << ": the export's "
          << Plural(first_line - 1, "comment line", "comment lines") << " and its lines "
          << next_line << " to " << last_line << "\n";
    } else {
      out << "no file is written to " << output_path << ": nothing is left to store\n";
    }
  }
  return 0;
}

namespace {

struct ResumeArguments {
  std::string kind;
  std::string output;
};

CommandRun AddResume(CLI::App& command, CommonOptions& common) {
  auto arguments = std::make_shared<ResumeArguments>();
  command.add_option("kind", arguments->kind, "VLE, LLE, HE, GLE or CPE")->required();
  command.add_option("--output", arguments->output, "the file for the rest of the export");
  AddJsonFlag(command, common);
  return [arguments](const Invocation& run) {
    BankFiles files = run.Bank();
    return Resume(files, ParseKind(arguments->kind), arguments->output, run.output(), run.err);
  };
}

}  // namespace

const CommandRow kResumeCommand{
    "resume",
    "resume KIND [--output FILE]: after an interrupted update of VLE, LLE, HE, GLE or CPE,\n"
    "how many of the export's first data sets the bank holds byte for byte as its last ones,\n"
    "which they are, and the line of the export from which the next update stores nothing\n"
    "twice; --output writes the export's comment lines and its lines from that one on",
    AddResume};

}  // namespace morvex::inspect
