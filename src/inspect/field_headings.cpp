/*
 * Turns a profile's field meanings into column headings, converted values and JSON descriptions.
 * Shared settles first whether a field means the same under each kind code in the set; Heading,
 * Quantity, Converts and the Value overloads rest on it and fall back to the field name, or the
 * stored value, when it returns null. Describe instead spells out the meanings code by code where
 * they differ. KindCodesOf gathers from a bank's index records the set of codes that the
 * constructor takes. The profile is held by plain pointer, so it must outlive the object.
 */
#include "inspect/field_headings.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <climits>
#include <cstdint>
#include <span>
#include <utility>

#include "banks/mixture_codec.h"
#include "inspect/records.h"

namespace morvex::inspect {

UnitChoice ParseUnitChoice(const std::string& name) {
  if (name == "as-stored") return UnitChoice::kAsStored;
  if (name == "si") return UnitChoice::kSi;
  throw UsageError("--units takes as-stored or si, not " + name);
}

FieldHeadings::FieldHeadings(const Profile* profile, ProfileKind kind, UnitChoice units,
                             std::set<int64_t> kind_codes)
    : profile_(profile), kind_(kind), units_(units), kind_codes_(std::move(kind_codes)) {}

const FieldMeaning* FieldHeadings::MeaningFor(std::string_view field,
                                              std::optional<int64_t> code) const {
  return profile_ == nullptr ? nullptr : profile_->Meaning(kind_, field, code);
}

const FieldMeaning* FieldHeadings::Shared(std::string_view field) const {
  // This test must come first: begin() of an empty set cannot be dereferenced.
  if (kind_codes_.empty()) return MeaningFor(field, std::nullopt);
  const FieldMeaning* shared = MeaningFor(field, *kind_codes_.begin());
  for (int64_t code : kind_codes_) {
    // The first pass compares the reference with itself, which catches a first code without a
    // meaning. Units are compared by address, so equal meanings must point at the same Unit
    // object.
    const FieldMeaning* meaning = MeaningFor(field, code);
    // Two kind codes may each give the field a meaning of its own: the same
    // words and unit are the same meaning.
    if (meaning == nullptr || shared == nullptr || meaning->unit != shared->unit ||
        meaning->quantity != shared->quantity || meaning->symbol != shared->symbol) {
      return nullptr;
    }
  }
  return shared;
}

std::string FieldHeadings::Heading(std::string_view field, std::string_view component) const {
  const FieldMeaning* meaning = Shared(field);
  if (meaning == nullptr) return std::string(field);
  std::string symbol = meaning->symbol.empty() ? meaning->quantity : meaning->symbol;
  if (meaning->composition && !component.empty()) symbol += " (" + std::string(component) + ")";
  const Unit* unit = meaning->unit;
  // The SI unit is looked up by dimension, so a pressure stored in kPa is headed "P / Pa".
  if (unit != nullptr && si()) unit = &SiUnit(unit->dimension);
  return QuantityLabel(symbol, unit, false);
}

std::string FieldHeadings::Quantity(std::string_view field) const {
  return Shared(field) == nullptr ? std::string(kNoMeaningGiven) : Heading(field);
}

bool FieldHeadings::Converts(std::string_view field) const {
  if (!si()) return false;
  const FieldMeaning* meaning = Shared(field);
  // The Value overloads dereference Shared(field)->unit on the strength of these null checks.
  return meaning != nullptr && meaning->unit != nullptr && !meaning->unit->IsSi();
}

double FieldHeadings::Value(std::string_view field, double value) const {
  return Converts(field) ? ToSi(*Shared(field)->unit, value) : value;
}

double FieldHeadings::Value(std::string_view field, float value) const {
  // The value reaches ToSi still a float: widened first, 78.15f would be 78.1500015, and the
  // result would miss the 351.3 K of the decimal shown.
  return Converts(field) ? ToSi(*Shared(field)->unit, value) : static_cast<double>(value);
}

Json FieldHeadings::Value(std::string_view field, const Json& value) const {
  // Texts, nulls and other non-numbers pass through unchanged, as does the number of a column that
  // is not converted.
  if (!Converts(field) || !value.is_number()) return value;
  // The inspector shows a single as its shortest decimal, a double as its own:
  // each converts from the decimal it shows.
  if (value.is_number_float()) return Real64(Value(field, value.get<double>()));
  // An integer also comes back as a real, since a converted value may have a fraction.
  return Real64(Value(field, static_cast<double>(value.get<int64_t>())));
}

Json FieldHeadings::DescribeFor(std::string_view field, std::optional<int64_t> code) const {
  // profile_ must not be null here; Describe returns before calling this when it is.
  Json described = profile_->Describe(kind_, field, code);
  described.erase("field");
  const FieldMeaning* meaning = MeaningFor(field, code);
  if (meaning != nullptr && meaning->unit != nullptr && si()) {
    const Unit& unit = SiUnit(meaning->unit->dimension);
    described["unit"] = std::string(unit.name);
    std::string symbol = meaning->symbol.empty() ? meaning->quantity : meaning->symbol;
    described["label"] = QuantityLabel(symbol, &unit, false);
  }
  return described;
}

Json FieldHeadings::Describe(std::string_view field) const {
  if (profile_ == nullptr) return Json();
  // One description is enough for at most one code, for a shared meaning, or when no code gives a
  // meaning. A field that has a meaning under code 1 but none under 9 goes on to the listing by
  // code.
  if (kind_codes_.size() <= 1 || Shared(field) != nullptr ||
      std::all_of(kind_codes_.begin(), kind_codes_.end(),
                  [&](int64_t code) { return MeaningFor(field, code) == nullptr; })) {
    return DescribeFor(
        field, kind_codes_.empty() ? std::nullopt : std::optional<int64_t>(*kind_codes_.begin()));
  }
  Json by_code = Json::object();
  for (int64_t code : kind_codes_) by_code[std::to_string(code)] = DescribeFor(field, code);
  return {{"meaning", "by kind code"}, {"kindCodes", std::move(by_code)}};
}

void AddFieldNamesFlag(CLI::App& command, bool& field_names) {
  command.add_flag("--field-names", field_names,
                   "head the columns by the stored fields' names, without their quantities and "
                   "units");
}

HeaderField ComponentSlotField(int slot) {
  // Relies on the component number enumerators being consecutive: slot 3 is kComponentNumber1 + 2.
  return static_cast<HeaderField>(static_cast<int>(HeaderField::kComponentNumber1) + slot - 1);
}

std::set<int64_t> KindCodesOf(const MixtureBankDescription& bank, const RecordSource& index,
                              int64_t first, int64_t last) {
  std::set<int64_t> codes;
  const BinaryField* kind_code = nullptr;
  for (const BinaryField& field : bank.index_record) {
    if (field.field == HeaderField::kKindCode) kind_code = &field;
  }
  if (kind_code == nullptr) return codes;
  // The records in large pieces, one read each, so that a bank of millions
  // of data sets costs a fraction of the listing it heads.
  constexpr int64_t kRecordsPerRead = 8192;
  const size_t length = static_cast<size_t>(index.record_length());
  ReadBytes bytes;
  int64_t last_code = INT64_MIN;
  for (int64_t from = first; from <= last;) {
    // Records 1 to 20000 are read as 8192, 8192 and 3616.
    const int64_t wanted = std::min(kRecordsPerRead, last - from + 1);
    const int64_t read = ReadRecords(index, from, wanted, &bytes);
    for (int64_t i = 0; i < read; ++i) {
      const std::span<const std::byte> record(bytes.data() + static_cast<size_t>(i) * length,
                                              length);
      const int64_t code = DecodeInteger(record, kind_code->offset, kind_code->type);
      if (code != last_code) codes.insert(code);  // most runs share one kind code
      last_code = code;
    }
    // A short read means the index ends here. Stopping also keeps a read of zero records from
    // looping forever, as from would no longer advance.
    if (read < wanted) break;
    from += read;
  }
  return codes;
}

}  // namespace morvex::inspect
