// The headings a person reads over the columns of stored fields: the
// quantity and unit the profile gives ("T / °C", "P / kPa", "x1 (ETHANOL)"),
// the field name where it gives none, or the field names alone
// (--field-names, the headings the inspector always had). A column that
// spans data sets of several kind codes is headed by its meaning only where
// every one of those kind codes gives it the same; otherwise by its field
// name. With --units si the headings name the SI unit and the values are
// converted with the profile's exact factors.
#ifndef MORVEX_INSPECT_FIELD_HEADINGS_H_
#define MORVEX_INSPECT_FIELD_HEADINGS_H_

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "inspect/profile.h"
#include "inspect/records.h"
#include "inspect/report.h"

namespace CLI {
class App;
}

namespace morvex::inspect {

// --units: the values as the bank stores them, or in SI.
enum class UnitChoice { kAsStored, kSi };
// "as-stored" or "si"; anything else is a usage error.
UnitChoice ParseUnitChoice(const std::string& name);

class FieldHeadings {
 public:
  // Field names only, values as stored.
  FieldHeadings() = default;
  // The profile's meanings (null: field names only) for `kind`, over data
  // sets of `kind_codes` (empty: the kind's own meanings).
  FieldHeadings(const Profile* profile, ProfileKind kind, UnitChoice units = UnitChoice::kAsStored,
                std::set<int64_t> kind_codes = {});

  bool field_names() const { return profile_ == nullptr; }
  bool si() const { return units_ == UnitChoice::kSi; }

  // The meaning the column has for every data set it spans; null where the
  // profile gives none, or gives the kind codes different ones.
  const FieldMeaning* Shared(std::string_view field) const;
  // The column's heading; `component` names the component of a composition
  // column's slot where one data set is shown.
  std::string Heading(std::string_view field, std::string_view component = {}) const;
  // A heading for a field of the kind's records without a meaning: the
  // heading of `field`, or "no meaning given" (the field name shown beside).
  std::string Quantity(std::string_view field) const;

  // Whether the values of the column are converted: --units si, a shared
  // meaning with a unit that is not SI.
  bool Converts(std::string_view field) const;
  // `value` of the column in the unit its heading names.
  Json Value(std::string_view field, const Json& value) const;
  double Value(std::string_view field, double value) const;
  double Value(std::string_view field, float value) const;

  // The meanings of the fields for a JSON report: {field: {"quantity", ...}}
  // as Profile::Describe gives them (their units SI with --units si), or
  // {"meaning": "no meaning given"}; a field the kind codes give different
  // meanings {"meaning": "by kind code", "kindCodes": {"1": {...}, ...}}.
  Json Describe(std::string_view field) const;

 private:
  const FieldMeaning* MeaningFor(std::string_view field, std::optional<int64_t> code) const;
  Json DescribeFor(std::string_view field, std::optional<int64_t> code) const;

  const Profile* profile_ = nullptr;
  ProfileKind kind_ = ProfileKind::kVle;
  UnitChoice units_ = UnitChoice::kAsStored;
  std::set<int64_t> kind_codes_;
};

// Adds --field-names ("head the columns by field name, as stored") to
// `command`.
void AddFieldNamesFlag(CLI::App& command, bool& field_names);

// The header field of component slot `slot` (from 1): componentNumber1, ...
HeaderField ComponentSlotField(int slot);

// The kind codes of the data sets `first` to `last` of a mixture bank, from
// their DataSetIndexFile records (none where the bank keeps no kind code or
// the file ends before them).
std::set<int64_t> KindCodesOf(const MixtureBankDescription& bank, const RecordSource& index,
                              int64_t first, int64_t last);

}  // namespace morvex::inspect

#endif  // MORVEX_INSPECT_FIELD_HEADINGS_H_
