#include "builder_harness.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fuzz_support.h"

namespace morvex::fuzz {
namespace {

// PointerFile records are counted from 1, so record r starts at byte (r - 1) * 16: record 9 at
// 128, record 11 at 160.
constexpr size_t kPointerRecord = 16;
constexpr size_t kNextNumberAt = 128;    // record 9
constexpr size_t kNextPositionAt = 144;  // record 10
constexpr size_t kFirstStartAt = 160;    // record 11, the start of data set 1
constexpr size_t kPackedRecord = 2048;
// An element takes 2 bytes, so 256 of them fill only the first 512 bytes of a 2048-byte record.
// CheckConsistentBank demands that the other 1536 bytes stay zero.
constexpr size_t kBlockBytes = 512;  // the 256 elements of a record

// The files of one kind, by path. The harness's name file names them after
// the kind: the bank code (or STOFF, JOURNAL) and the file's role.
struct KindFiles {
  BankKind kind = BankKind::kComponentDirectory;
  std::string input;
  std::string reference_input;  // mixture banks
  // Files the build rewrites from the export, and whether each is a record
  // file (never made shorter) or written line by line.
  std::vector<std::pair<std::string, bool>> outputs;
  // Left empty for the component directory and the journal; is_mixture() tells the two groups
  // apart by this alone.
  std::string pointer;  // mixture banks
  std::string packed;
  std::string index;
  // Bytes per data set in the DataSetIndexFile; stays 0 for the kinds that have no bank.
  size_t index_record_length = 0;
  std::vector<std::string> work_files;  // ACT

  bool is_mixture() const { return !pointer.empty(); }
  bool is_act() const { return kind == BankKind::kAct; }
  // Gives an empty list for kinds without a bank, so loops over it do nothing and no empty path is
  // ever looked up.
  std::vector<std::string> bank_files() const {
    if (!is_mixture()) return {};
    return {pointer, packed, index};
  }
};

// The spellings must agree with kNames: ParseInput drops a file whose name is not listed there,
// and the snapshots find files by these same paths.
KindFiles FilesOf(BankKind kind) {
  KindFiles files;
  files.kind = kind;
  if (kind == BankKind::kComponentDirectory) {
    files.input = "STOFF.TXT";
    files.outputs = {
        {"STOFF.DAT", true}, {"STOFF.AS1", false}, {"STOFF.AS2", false}, {"STOFF.AS3", false}};
    return files;
  }
  if (kind == BankKind::kJournal) {
    files.input = "JOURNAL.TXT";
    files.outputs = {{"JOURNAL.DAT", true}};
    return files;
  }
  // VLE, LLE, HE, ACT, GLE, CPE
  static constexpr std::array<std::string_view, 6> kCodes = {"VLE", "LLE", "HE",
                                                             "ACT", "GLE", "CPE"};
  // The bank kinds are numbered from 3 in the order of kCodes, so VLE (3) gives index 0 and CPE
  // (8) gives 5. The two early returns above must come first, since a smaller kind would turn into
  // a huge index here.
  const auto bank = static_cast<size_t>(static_cast<int>(kind) - 3);
  const std::string code(kCodes[bank]);
  files.input = code + ".TXT";
  files.reference_input = code + "REF.TXT";
  files.outputs = {{code + ".REF", true}};
  files.pointer = code + ".PTR";
  files.packed = code + ".PAK";
  files.index = code + ".IDX";
  files.index_record_length = static_cast<size_t>(DataSetIndexRecordLength(DescriptorOf(kind)[8]));
  if (kind == BankKind::kAct) files.work_files = {"ACT.WK1", "ACT.WK2", "ACT.WK3"};
  return files;
}

// ---- The input -------------------------------------------------------------

struct Input {
  char first_mode = '1';
  char second_mode = 0;  // 0: no second run
  std::vector<std::pair<std::string, std::string>> first_files;
  std::vector<std::pair<std::string, std::string>> second_files;
};

bool IsBuildFileName(std::string_view name) {
  // RUN.LOG (line 1) and MORVEX.NAM stay as the harness puts them.
  return std::find(kNames.begin() + 1, kNames.end(), name) != kNames.end();
}

// Splits the input without ever refusing it: a missing control line, name or newline falls back to
// a default or to empty text. Files keep their input order, which is the order FuzzBuilder puts
// them in place.
Input ParseInput(std::string_view text, const KindFiles& kind) {
  Input input;
  const size_t control_end = std::min(text.find('\n'), text.size());
  const std::string_view control = text.substr(0, control_end);
  // The lowest bit decides, so the digits mean themselves: '1' is 49, odd, and '2' is 50, even.
  if (!control.empty()) input.first_mode = (control[0] & 1) != 0 ? '1' : '2';
  if (control.size() > 1) {
    static constexpr std::array<char, 3> kSecond = {0, '1', '2'};
    // Taken modulo 3, the characters '0', '1' and '2' (48, 49, 50) give 0, 1 and 2. The cast to
    // unsigned keeps bytes above 127 from giving a negative index.
    input.second_mode = kSecond[static_cast<unsigned char>(control[1]) % 3];
  }
  // Skips the newline as well; the clamp covers an input that ends without one.
  text.remove_prefix(std::min(control_end + 1, text.size()));

  // The text before the first "%%" line is the export.
  size_t at = text.starts_with("%%") ? 0 : text.find("\n%%");
  // The export is added even when it is empty. The newline directly before a "%%" line belongs to
  // the separator, so it is not part of the bytes that precede it.
  input.first_files.emplace_back(kind.input,
                                 std::string(text.substr(0, std::min(at, text.size()))));
  while (at != std::string_view::npos) {
    // Only a "%%" at the very start of the text has no newline in front; after this step the name
    // begins two characters on in both cases.
    if (text[at] == '\n') ++at;
    const size_t name_end = std::min(text.find('\n', at), text.size());
    std::string_view name = text.substr(at + 2, name_end - at - 2);
    if (name.ends_with('\r')) name.remove_suffix(1);
    // The bytes start after the name line; an empty file may be followed at
    // once by the next "%%" line.
    const size_t content = std::min(name_end + 1, text.size());
    // The search starts at the newline that ends the name line, since that newline may already
    // open the next separator. In "%%A\n%%B" the name ends at 3 and the next separator is found at
    // 3 too, while the content would start at 4; the test for content < end below then yields an
    // empty file instead of a wrapped length.
    at = text.find("\n%%", name_end);
    const size_t end = std::min(at, text.size());
    std::string bytes(content < end ? text.substr(content, end - content) : std::string_view());
    auto* files = &input.first_files;
    if (name.starts_with("2 ")) {
      name.remove_prefix(2);
      files = &input.second_files;
    }
    // Files with other names are dropped without a report, so stray "%%" lines in an input do no
    // harm to the rest of it.
    if (IsBuildFileName(name)) files->emplace_back(std::string(name), std::move(bytes));
  }
  return input;
}

// ---- Files before and after a run -------------------------------------------

using Snapshot = std::map<std::string, std::optional<std::string>>;  // by path

// A missing file is stored as nullopt and an empty one as an empty string, so creating a file
// counts as a change. The same paths are entered on each call for a kind, which is why the checks
// can use at() on both snapshots.
Snapshot TakeSnapshot(const MemFileSystem& file_system, const KindFiles& kind) {
  Snapshot snapshot;
  auto take = [&](const std::string& path) {
    snapshot[path] =
        file_system.Exists(path) ? std::optional(file_system.Contents(path)) : std::nullopt;
  };
  for (const auto& [path, record_file] : kind.outputs) take(path);
  for (const std::string& path : kind.bank_files()) take(path);
  for (const std::string& path : kind.work_files) take(path);
  return snapshot;
}

// The signed 8-byte integer at `offset`; bytes beyond the end read as 0, as a
// record cut short reads.
int64_t I64At(std::string_view bytes, size_t offset) {
  uint64_t value = 0;
  for (size_t i = 0; i < 8; ++i) {
    if (offset + i < bytes.size()) {
      value |= uint64_t{static_cast<unsigned char>(bytes[offset + i])} << (8 * i);
    }
  }
  return static_cast<int64_t>(value);
}

// The bytes [from, from + count) that `before` has must be the same in `after`.
bool KeptBytes(std::string_view before, std::string_view after, size_t from, uint64_t count) {
  if (from >= before.size()) return true;
  // The count is cut to what `before` holds before `from` is added, so a huge count cannot
  // overflow. With 200 bytes before, from 160 and count 64, the range ends at 200, and `after`
  // must be at least that long.
  const size_t end = static_cast<size_t>(std::min<uint64_t>(before.size() - from, count)) + from;
  return after.size() >= end && before.substr(from, end - from) == after.substr(from, end - from);
}

// The PointerFile that opening gives a new bank: records 1 to 8 zero, record
// 9 the next data set number 1, record 10 the next free position 1.
const std::string& EmptyBankPointerFile() {
  static const std::string kBytes = [] {
    std::string bytes(kFirstStartAt, '\0');
    // Setting the lowest byte alone makes the 8-byte value 1, as I64At reads it.
    bytes[kNextNumberAt] = 1;
    bytes[kNextPositionAt] = 1;
    return bytes;
  }();
  return kBytes;
}

// The number after the "=" of the last console line that holds `label`;
// nullopt when there is none or it is not a number (asterisks).
std::optional<int64_t> ShownCount(std::string_view out, std::string_view label) {
  // The last occurrence counts, as an earlier line of the same run may carry the same label. An
  // "=" on a later line is not accepted.
  const size_t at = out.rfind(label);
  if (at == std::string_view::npos) return std::nullopt;
  const size_t equals = out.find('=', at);
  const size_t end = std::min(out.find('\n', at), out.size());
  if (equals == std::string_view::npos || equals > end) return std::nullopt;
  std::string_view number = out.substr(equals + 1, end - equals - 1);
  // std::from_chars does not skip blanks, so the padding goes first. A field of blanks only
  // becomes empty and is then rejected as no number.
  number.remove_prefix(std::min(number.find_first_not_of(' '), number.size()));
  int64_t value = 0;
  const auto [ptr, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
  if (ec != std::errc() || ptr != number.data() + number.size()) return std::nullopt;
  return value;
}

// A bank this program built from nothing: every data set complete, and
// nothing written beyond them.
void CheckConsistentBank(const KindFiles& kind, const MemFileSystem& file_system,
                         const ProgramRun& run) {
  const std::string pointer = file_system.Contents(kind.pointer);
  const std::string packed = file_system.Contents(kind.packed);
  const std::string index = file_system.Contents(kind.index);
  // The size is tested before anything else because the loop over records 1 to 8 indexes the bytes
  // directly.
  if (pointer.size() < kFirstStartAt) Finding("the PointerFile lacks its ten records", &run);
  const int64_t next_number = I64At(pointer, kNextNumberAt);
  const int64_t next_position = I64At(pointer, kNextPositionAt);
  if (next_number < 1 || next_position < 1 || next_position % 2 == 0) {
    Finding("PointerFile records 9 and 10 are not a next number and an odd position", &run);
  }
  const auto count = static_cast<uint64_t>(next_number - 1);
  // Ten fixed records and one per data set: a next number of 3 means two data sets and 160 + 2 *
  // 16 = 192 bytes.
  if (pointer.size() != kFirstStartAt + kPointerRecord * count) {
    Finding("the PointerFile holds other records than those of its data sets", &run);
  }
  for (size_t at = 0; at < kNextNumberAt; ++at) {
    if (pointer[at] != 0) Finding("PointerFile records 1 to 8 are not zero", &run);
  }
  int64_t previous = 0;
  // Records 9 and 10 pass only the test of their upper half; from record 11 on the first half is a
  // start position and is tested as well. With `previous` starting at 0, the first start must be
  // positive.
  for (size_t record = 9; record <= 10 + count; ++record) {
    const size_t at = (record - 1) * kPointerRecord;
    if (I64At(pointer, at + 8) != 0) Finding("a PointerFile record's bytes 8-15 are not 0", &run);
    if (record < 11) continue;
    const int64_t start = I64At(pointer, at);
    if (start % 2 == 0 || start <= previous || start >= next_position) {
      Finding("the start positions of the data sets are not odd and rising below P", &run);
    }
    previous = start;
  }
  if (index.size() != count * kind.index_record_length) {
    Finding("the DataSetIndexFile does not hold one record per data set", &run);
  }
  if (packed.size() % kPackedRecord != 0) Finding("the PackedDataFile holds a part record", &run);
  // Positions count elements from 1, so the last used element is the one before the next free
  // position; 0 means an empty bank, for which an empty PackedDataFile is accepted.
  const uint64_t last_used = static_cast<uint64_t>(next_position) - 1;  // element
  // Rounds up to whole records: element 256 still needs one record, element 257 needs two.
  if (last_used > 0 && packed.size() < ((last_used - 1) / 256 + 1) * kPackedRecord) {
    Finding("the PackedDataFile ends before the last data set", &run);
  }
  for (size_t at = 0; at < packed.size(); ++at) {
    const size_t in_record = at % kPackedRecord;
    // Maps a byte to its element number, for example byte 2048 to element 257. Beyond the first
    // 512 bytes of a record the number has no meaning, but there the test on in_record already
    // decides.
    const uint64_t element = (at / kPackedRecord) * 256 + in_record / 2 + 1;
    if (packed[at] != 0 && (in_record >= kBlockBytes || element > last_used)) {
      Finding("the PackedDataFile holds a nonzero byte beyond its data sets", &run);
    }
  }
}

// What the PointerFile said was stored before the run is still there.
void CheckStoredDataSetsKept(const KindFiles& kind, const Snapshot& before,
                             const MemFileSystem& file_system, bool built_here,
                             const ProgramRun& run) {
  const std::optional<std::string>& pointer = before.at(kind.pointer);
  if (!pointer || pointer->size() < kNextPositionAt) return;
  const int64_t next_number = I64At(*pointer, kNextNumberAt);
  if (next_number < 1) return;
  const auto count = static_cast<uint64_t>(next_number - 1);
  const std::string pointer_after = file_system.Contents(kind.pointer);
  // Records 9 and 10 are left out, since they move on when data sets are added. Limiting the count
  // to the file's size in bytes keeps the product from overflowing and still covers every record
  // the file can hold.
  if (!KeptBytes(*pointer, pointer_after, 0, kNextNumberAt) ||
      !KeptBytes(*pointer, pointer_after, kFirstStartAt,
                 std::min<uint64_t>(count, pointer->size()) * kPointerRecord)) {
    Finding("PointerFile records of stored data sets (or records 1-8) changed", &run);
  }
  const std::optional<std::string>& index = before.at(kind.index);
  if (index && !KeptBytes(*index, file_system.Contents(kind.index), 0,
                          std::min<uint64_t>(count, index->size()) * kind.index_record_length)) {
    Finding("DataSetIndexFile records of stored data sets changed", &run);
  }
  const std::optional<std::string>& packed = before.at(kind.packed);
  // In a bank with files from the input, the recorded positions need not match the packed bytes,
  // so elements are compared only when the program built the bank.
  if (!built_here || !packed) return;
  const std::string packed_after = file_system.Contents(kind.packed);
  const int64_t next_position = I64At(*pointer, kNextPositionAt);
  if (next_position < 1) return;
  const auto used = static_cast<uint64_t>(next_position - 1);
  // Compares only the element part of each record. With 300 elements used, this is 512 bytes at 0
  // and then 44 elements, 88 bytes, at 2048.
  for (uint64_t record = 0; record * 256 < used; ++record) {
    const uint64_t elements = std::min<uint64_t>(256, used - record * 256);
    if (!KeptBytes(*packed, packed_after, record * kPackedRecord, 2 * elements)) {
      Finding("packed elements of stored data sets changed", &run);
    }
  }
}

void CheckRun(const KindFiles& kind, const Snapshot& before, const MemFileSystem& file_system,
              bool built_here, const ProgramRun& run) {
  if (!IsOwnStatus(run)) Finding("an exit status that is not the program's own", &run);
  CheckEndMessage(run);
  const Snapshot after = TakeSnapshot(file_system, kind);
  // A pass refused before it is built writes and creates nothing: status 2,
  // or 3 for a bank whose files do not hold what its counters count, which
  // no bank this program built is.
  if (run.error.find("NOTHING OF THIS PASS IS WRITTEN") != std::string::npos) {
    const bool inconsistent = run.error.starts_with(" INCONSISTENT BANK:");
    if (run.status != (inconsistent ? 3 : 2)) {
      Finding("a refused pass ended with a status other than its own", &run);
    }
    if (inconsistent && built_here) Finding("a bank this program built was refused", &run);
    if (after != before) Finding("a refused pass changed or created a file", &run);
    return;
  }

  for (const auto& [path, record_file] : kind.outputs) {
    const std::optional<std::string>& was = before.at(path);
    const std::optional<std::string>& now = after.at(path);
    if (record_file && was && (!now || now->size() < was->size())) {
      Finding("a record file was made shorter", &run);
    }
  }
  for (const std::string& path : kind.bank_files()) {
    const std::optional<std::string>& was = before.at(path);
    const std::optional<std::string>& now = after.at(path);
    if (was && (!now || now->size() < was->size())) Finding("a bank file was made shorter", &run);
  }

  // A file that was missing may now be what opening makes of it: an empty
  // file, or a PointerFile with the ten records of an empty bank.
  auto unchanged = [&](const std::vector<std::string>& paths) {
    return std::all_of(paths.begin(), paths.end(), [&](const std::string& path) {
      const std::optional<std::string>& was = before.at(path);
      const std::optional<std::string>& now = after.at(path);
      if (was) return was == now;
      if (!now || now->empty()) return true;
      return path == kind.pointer && *now == EmptyBankPointerFile();
    });
  };
  if (!kind.is_mixture()) {
    std::vector<std::string> paths;
    for (const auto& [path, record_file] : kind.outputs) paths.push_back(path);
    if (run.status != 0 && !unchanged(paths)) {
      Finding("a run that did not end ordinarily changed the directory files", &run);
    }
    return;
  }

  const std::string pointer_after = file_system.Contents(kind.pointer);
  if (std::optional<int64_t> shown = ShownCount(run.out, "FINAL STORED ");
      shown && *shown + 1 != I64At(pointer_after, kNextNumberAt)) {
    Finding("the final count shown is not the PointerFile's", &run);
  }
  if (kind.is_act()) {
    if (run.status != 0 && !unchanged(kind.bank_files())) {
      Finding("an ACT run that did not end ordinarily changed the bank", &run);
    }
    return;
  }

  const std::optional<std::string>& pointer = before.at(kind.pointer);
  if (std::optional<int64_t> shown = ShownCount(run.out, "INITIAL STORED ");
      shown && *shown + 1 != (pointer ? I64At(*pointer, kNextNumberAt) : 1)) {
    Finding("the initial count shown is not the PointerFile's", &run);
  }
  if (run.status == 4 && !unchanged(kind.bank_files())) {
    Finding("a refused create changed the bank", &run);
  }
  CheckStoredDataSetsKept(kind, before, file_system, built_here, run);
  if (built_here) {
    if (run.status == 3) Finding("a bank this program built was found inconsistent", &run);
    CheckConsistentBank(kind, file_system, run);
  }
}

// Runs the kind once in `mode` and checks the run.
void RunOnce(const KindFiles& kind, char mode, MemFileSystem& file_system, bool built_here) {
  const Snapshot before = TakeSnapshot(file_system, kind);
  std::string answers;
  // The answers are typed one per line: kind digit, mode, then N. Creating VLE, kind 3, gives
  // "3\n1\nN\n".
  answers += static_cast<char>('0' + static_cast<int>(kind.kind));
  answers += '\n';
  answers += mode;
  answers += "\nN\n";
  const ProgramRun run = RunProgram(file_system, answers);
  CheckRun(kind, before, file_system, built_here, run);
}

}  // namespace

int FuzzBuilder(BankKind bank_kind, const uint8_t* data, size_t size) {
  const KindFiles kind = FilesOf(bank_kind);
  const Input input = ParseInput(std::string_view(reinterpret_cast<const char*>(data), size), kind);
  MemFileSystem file_system = StandardFileSystem();
  // Set before the input's files, so that a reference file in the input is put in place after this
  // default.
  if (kind.is_mixture()) file_system.SetContents(kind.reference_input, "    0\n");
  for (const auto& [name, bytes] : input.first_files) file_system.SetContents(name, bytes);

  auto exists = [&](const std::string& path) { return file_system.Exists(path); };
  const std::vector<std::string> bank_files = kind.bank_files();
  // Decided after the first files are in place and before the first run; afterwards the run itself
  // may have created bank files.
  bool built_here = kind.is_mixture() && std::none_of(bank_files.begin(), bank_files.end(), exists);
  RunOnce(kind, input.first_mode, file_system, built_here);
  if (input.second_mode == 0) return 0;

  // The operator removes the ACT work files before the next run.
  for (const std::string& path : kind.work_files) file_system.Remove(path);
  for (const auto& [name, bytes] : input.second_files) {
    if (std::find(bank_files.begin(), bank_files.end(), name) != bank_files.end()) {
      // One bank file put in from the input is enough: from then on the contents are no longer
      // solely the program's work, and the strict checks would raise false findings.
      built_here = false;
    }
    file_system.SetContents(name, bytes);
  }
  RunOnce(kind, input.second_mode, file_system, built_here);
  return 0;
}

}  // namespace morvex::fuzz
