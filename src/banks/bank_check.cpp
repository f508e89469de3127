#include "banks/bank_check.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "banks/mixture_codec.h"
#include "banks/packed_banks.h"
#include "banks/packed_store.h"
#include "banks/pointer_file.h"
#include "common/failure.h"
#include "common/file_formats.h"
#include "config/file_set.h"

namespace morvex {
namespace {

constexpr std::string_view kNothingWritten = "; NOTHING OF THIS PASS IS WRITTEN";

std::string Plural(int64_t count, std::string_view one, std::string_view many) {
  return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

// One bank file as the check sees it: opened for reading only, so that a
// missing file is not created, and read a few records at most.
class BankFileView {
 public:
  BankFileView(FileSystem& file_system, const PlannedFile& planned) : planned_(planned) {
    FileError error;
    file_ = file_system.Open(planned.path, OpenStatus::kOld, Access::kRead, &error);
    if (!file_) {
      readable_ = error.kind == FileErrorKind::kNotFound;
      return;
    }
    exists_ = true;
    readable_ = file_->Size(&size_, &error);
  }

  // False when the file exists and the system does not let us read it: the
  // opening for the build reports it.
  bool readable() const { return readable_; }
  bool exists() const { return exists_; }
  int64_t record_length() const { return planned_.record_length; }
  uint64_t size() const { return size_; }
  // The whole records the file holds.
  int64_t whole_records() const {
    return static_cast<int64_t>(size_ / static_cast<uint64_t>(planned_.record_length));
  }
  // The records that start before the end of the file, the last perhaps cut
  // short, as the build counts them.
  int64_t started_records() const {
    const auto length = static_cast<uint64_t>(planned_.record_length);
    return static_cast<int64_t>((size_ + length - 1) / length);
  }

  // Reads `out` at `offset`, the bytes beyond the end of the file as zero, as
  // the build reads a record; false when the read fails.
  bool Read(uint64_t offset, std::span<std::byte> out) {
    std::fill(out.begin(), out.end(), std::byte{0});
    if (!file_ || offset >= size_) return true;
    size_t done = 0;
    FileError error;
    return file_->ReadAt(offset, out, &done, &error);
  }

  // What the file holds, for a report: "THE FILE HOLDS 2 RECORDS".
  std::string Holding() const {
    if (!exists_) return "THE FILE DOES NOT EXIST";
    if (size_ == 0) return "THE FILE IS EMPTY";
    const int64_t whole = whole_records();
    const uint64_t rest = size_ % static_cast<uint64_t>(planned_.record_length);
    if (rest == 0) return "THE FILE HOLDS " + Plural(whole, "RECORD", "RECORDS");
    if (whole == 0) return "THE FILE HOLDS ONLY " + std::to_string(rest) + " BYTES OF RECORD 1";
    return "THE FILE HOLDS " + Plural(whole, "WHOLE RECORD", "WHOLE RECORDS") + " AND " +
           std::to_string(rest) + " BYTES OF RECORD " + std::to_string(whole + 1);
  }

  // "VLE PackedDataFile VLE.PAK (MORVEX.NAM LINE 13)".
  std::string Text() const { return planned_.label + " " + planned_.NamedPath(); }
  // The role alone, as another file's report names it: "PointerFile".
  std::string_view Role() const { return RoleName(planned_.role); }

 private:
  const PlannedFile& planned_;
  std::unique_ptr<File> file_;
  uint64_t size_ = 0;
  bool exists_ = false;
  bool readable_ = false;
};

[[noreturn]] void Refuse(const BankFileView& file, const std::string& what) {
  throw ProgramEnd(ExitStatus::kInconsistent, " INCONSISTENT BANK: " + file.Text() + ": " + what +
                                                  std::string(kNothingWritten));
}

// The first integer of PointerFile record `record`, read as the build reads
// it; nothing when the read fails.
std::optional<int64_t> PointerValue(BankFileView& pointer, int64_t record) {
  std::array<std::byte, kPointerRecordLength> bytes{};
  if (!pointer.Read(static_cast<uint64_t>(record - 1) * kPointerRecordLength, bytes)) {
    return std::nullopt;
  }
  return DecodeInteger(bytes, PointerRecordFields(false, record).first);
}

// `count` elements of the PackedDataFile from `element` on, record by
// record; false when a read fails.
bool ReadElements(BankFileView& packed, int64_t element, int64_t count,
                  std::vector<std::byte>* out) {
  out->assign(static_cast<size_t>(2 * count), std::byte{0});
  for (int64_t done = 0; done < count;) {
    const int64_t at = element + done;
    const int64_t in_record =
        std::min(count - done, RecordOfElement(at) * kElementsPerBlock - at + 1);
    if (!packed.Read(ByteOfElement(at),
                     std::span(*out).subspan(static_cast<size_t>(2 * done),
                                             static_cast<size_t>(2 * in_record)))) {
      return false;
    }
    done += in_record;
  }
  return true;
}

// Checks one bank an update extends; returns without a word where the
// build is left to meet what is wrong, or a read fails.
void CheckBank(BankKind kind, const MixtureBankDescription& bank, const NameFile& names,
               FileSystem& file_system) {
  const FilePlan plan = PlanFileSet(kind, names);
  BankFileView pointer(file_system, plan.Of(FileRole::kPointerFile));
  if (!pointer.exists() || !pointer.readable()) return;  // a new bank, or the opening reports it
  const std::optional<int64_t> record9 = PointerValue(pointer, kNextNumberRecord);
  const std::optional<int64_t> record10 = PointerValue(pointer, kNextPositionRecord);
  if (!record9 || !record10) return;
  const int64_t next_number = *record9;
  const int64_t next_position = *record10;
  // An empty bank has nothing to check. The build stops by itself, before
  // it writes a data set, on a record 9 below 1, on a record 10 that is not
  // a position, and on a record 9 beyond the records of the file: those
  // keep its own reports.
  if (next_number <= 1) return;
  if (next_position < 1 || next_position > kMostPosition) return;
  const int64_t count = next_number - 1;
  if (count > pointer.started_records() - kNextPositionRecord) return;

  const std::string counted = "RECORD 9 COUNTS " + Plural(count, "DATA SET", "DATA SETS") +
                              " (THE NEXT DATA SET NUMBER " + std::to_string(next_number) + ")";
  const int64_t last_start_record = kNextPositionRecord + count;
  if (pointer.whole_records() < last_start_record) {
    Refuse(pointer,
           pointer.Holding() + ", BUT " + counted + ", WHOSE START POSITIONS ARE " +
               (count == 1 ? "RECORD 11" : "RECORDS 11 TO " + std::to_string(last_start_record)) +
               ", SO IT MUST HOLD AT LEAST " + std::to_string(last_start_record) +
               " WHOLE RECORDS");
  }

  BankFileView packed(file_system, plan.Of(FileRole::kPackedDataFile));
  BankFileView index(file_system, plan.Of(FileRole::kDataSetIndexFile));
  if (!packed.readable() || !index.readable()) return;
  const std::string pointer_role(pointer.Role());
  // Every element before the next free position is stored; the zero bytes
  // after the block of the last record need not be there.
  if (next_position > 1) {
    const int64_t last = next_position - 1;
    const uint64_t end = ByteOfElement(last) + 2;
    if (packed.size() < end) {
      const std::string reach =
          count == 1 ? "DATA SET 1 REACHES" : "DATA SETS 1 TO " + std::to_string(count) + " REACH";
      Refuse(packed, packed.Holding() + ", BUT " + pointer_role + " RECORD 10 HOLDS " +
                         std::to_string(next_position) + " AS THE NEXT FREE POSITION: " + reach +
                         " ELEMENT " + std::to_string(last) + ", IN RECORD " +
                         std::to_string(RecordOfElement(last)) +
                         ", SO THE FILE MUST HOLD AT LEAST " + std::to_string(end) + " BYTES");
    }
  }
  if (index.whole_records() < count) {
    Refuse(index, index.Holding() + ", BUT IT MUST HOLD AT LEAST " +
                      Plural(count, "WHOLE RECORD", "WHOLE RECORDS") + " OF " +
                      std::to_string(index.record_length()) + " BYTES: " + pointer_role + " " +
                      counted + ", EACH WITH ITS INDEX RECORD");
  }

  // The last data set: its packed header lies between position 1 and the
  // next free position, and agrees with its index record.
  const int64_t header_elements = bank.packed_header_elements;
  if (next_position - header_elements < 1) {
    Refuse(pointer, "RECORD 10 HOLDS " + std::to_string(next_position) +
                        " AS THE NEXT FREE POSITION, BUT " + counted +
                        ", EACH AT LEAST ITS PACKED HEADER OF " + std::to_string(header_elements) +
                        " ELEMENTS, SO THE NEXT FREE POSITION LIES ABOVE " +
                        std::to_string(header_elements));
  }
  const std::optional<int64_t> start = PointerValue(pointer, last_start_record);
  if (!start) return;
  const int64_t last_start = next_position - header_elements;
  if (*start < 1 || *start > last_start) {
    Refuse(pointer,
           "RECORD " + std::to_string(last_start_record) + " HOLDS " + std::to_string(*start) +
               " AS THE START POSITION OF DATA SET " + std::to_string(count) +
               ", BUT ITS PACKED HEADER OF " + std::to_string(header_elements) +
               " ELEMENTS LIES BEFORE THE NEXT FREE POSITION " + std::to_string(next_position) +
               " OF RECORD 10, SO IT STARTS FROM 1 TO " + std::to_string(last_start));
  }
  std::vector<std::byte> header;
  std::vector<std::byte> index_record(static_cast<size_t>(bank.index_record_length));
  if (!ReadElements(packed, *start, header_elements, &header) ||
      !index.Read(static_cast<uint64_t>(count - 1) * static_cast<uint64_t>(index.record_length()),
                  index_record)) {
    return;
  }
  HeaderValues indexed;
  DecodeFields(bank.index_record, index_record, &indexed);
  // The counts as the build packs them from the index record's values.
  std::array<std::byte, 64> expected{};
  EncodeFields(bank.packed_header, indexed, expected);
  for (const BinaryField& field : bank.packed_header) {
    if (field.field != HeaderField::kComponentCount && field.field != HeaderField::kPointCount) {
      continue;
    }
    const auto at = static_cast<size_t>(field.offset);
    if (std::memcmp(header.data() + at, expected.data() + at,
                    static_cast<size_t>(BinaryTypeSize(field.type))) == 0) {
      continue;
    }
    const std::string name(HeaderFieldName(field.field));
    Refuse(packed, "THE PACKED HEADER OF DATA SET " + std::to_string(count) + " AT POSITION " +
                       std::to_string(*start) + " (RECORD " +
                       std::to_string(RecordOfElement(*start)) + ") HOLDS " + name + " " +
                       std::to_string(DecodeInteger(header, field.offset, field.type)) +
                       ", BUT ITS INDEX RECORD, " + index.Text() + " RECORD " +
                       std::to_string(count) + ", HOLDS " + name + " " +
                       std::to_string(indexed[field.field]));
  }
}

}  // namespace

void CheckBanksToExtend(const NameFile& names, FileSystem& file_system, const KindSelection& kinds,
                        RunMode mode) {
  if (mode != RunMode::kUpdate) return;
  for (int k = 1; k <= kKindCount; ++k) {
    if (!kinds[static_cast<size_t>(k - 1)]) continue;
    const auto kind = static_cast<BankKind>(k);
    if (const MixtureBankDescription* bank = MixtureBankOf(kind)) {
      CheckBank(kind, *bank, names, file_system);
    }
  }
}

}  // namespace morvex
