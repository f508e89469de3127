#include "inspect/component_names.h"

#include <algorithm>
#include <optional>

#include "directory/component_directory.h"

namespace morvex::inspect {
namespace {

std::optional<std::vector<std::byte>> ComponentRecord(const RecordSource& stoff,
                                                      int64_t last_number, int64_t number) {
  if (number < 1 || number > last_number) return std::nullopt;
  std::optional<std::vector<std::byte>> record = stoff.Read(number + 1);
  if (!record ||
      std::all_of(record->begin(), record->end(), [](std::byte b) { return b == std::byte{0}; })) {
    return std::nullopt;
  }
  return record;
}

}  // namespace

ComponentNames::ComponentNames(BankFiles& files)
    : stoff_(SourceOf(files, BankKind::kComponentDirectory, FileRole::kStoffDat)) {
  if (!stoff_.exists) return;
  const std::optional<std::vector<std::byte>> header = stoff_.Read(1);
  // Numbers beyond the records the file holds are not held, whatever a
  // damaged record 1 says.
  if (header) {
    last_number_ = std::clamp<int64_t>(DecodeInteger(*header, kStoffLastRecordField) - 1, 0,
                                       stoff_.whole_records() - 1);
  }
}

bool ComponentNames::Holds(int64_t number) const {
  if (number < 1 || number > last_number_) return false;
  // An export names the same components again and again: each record is
  // read once.
  if (held_.empty()) held_.assign(static_cast<size_t>(last_number_) + 1, -1);
  signed char& held = held_[static_cast<size_t>(number)];
  if (held < 0) held = ComponentRecord(stoff_, last_number_, number).has_value() ? 1 : 0;
  return held == 1;
}

std::vector<std::string> ComponentNames::Texts(int64_t number) const {
  std::vector<std::string> texts;
  const std::optional<std::vector<std::byte>> record =
      ComponentRecord(stoff_, last_number_, number);
  if (!record) return texts;
  using F = StoffField;
  for (F field : {F::kT1, F::kT3, F::kT2, F::kT4}) {
    const RecordField& text = StoffRecordField(field);
    std::string value(reinterpret_cast<const char*>(record->data()) + text.offset,
                      static_cast<size_t>(text.text_size));
    value.erase(value.find_last_not_of(std::string_view(" \0", 2)) + 1);
    if (!value.empty()) texts.push_back(std::move(value));
  }
  return texts;
}

}  // namespace morvex::inspect
