// The profile of quantities and units: what the numbers of each stored field
// mean. morvex stores the fields of the exports exactly and reads no meaning
// into them; the profile, a small JSON file read by morvex-inspect alone,
// names for each kind and field the quantity, its symbol and its unit, for
// the mixture banks which kind codes mean which series, which fields are the
// constant condition and which columns are compositions of which component
// slot and phase, and for the component directory which fields are the
// molar mass, the critical constants, the vapour-pressure constants and the
// names. docs/profile.md describes the format.
//
// The profile in force is the file given with --profile, else
// morvex-profile.json in the name file's folder where there is one, else the
// built-in default (default_profile.json, embedded at build time), which
// holds the conventions of the demo's exports. A field the profile gives no
// meaning is shown by its field name and reported as "no meaning given".
#ifndef MORVEX_INSPECT_PROFILE_H_
#define MORVEX_INSPECT_PROFILE_H_

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "common/file.h"
#include "config/file_set.h"
#include "inspect/inspector.h"
#include "inspect/report.h"
#include "inspect/units.h"

namespace morvex::inspect {

// A profile that cannot be read or is malformed: the file, where in it (a
// JSON pointer such as /kinds/VLE/fields/pointValue1/unit, or the line and
// column of bad JSON) and what was expected. A UsageError, so that the
// command line reports it and ends with status 2.
class ProfileError : public UsageError {
 public:
  ProfileError(std::string path, std::string where, std::string what);
  const std::string& path() const { return path_; }
  const std::string& where() const { return where_; }

 private:
  std::string path_;
  std::string where_;
};

// The files a profile describes: the eight kinds, and REFERENCE for the
// reference files of every mixture bank.
enum class ProfileKind { kComponent, kJournal, kReference, kVle, kLle, kHe, kAct, kGle, kCpe };
inline constexpr size_t kProfileKindCount = 9;
ProfileKind ProfileKindOf(BankKind kind);
// The kind's key in the profile: "COMPONENT", "JOURNAL", "REFERENCE", "VLE", ...
std::string_view ProfileKindName(ProfileKind kind);

// What a field without a meaning is reported as.
inline constexpr std::string_view kNoMeaningGiven = "no meaning given";

// The phase a composition belongs to.
enum class Phase { kLiquid, kVapour, kLiquid1, kLiquid2, kLiquid3, kSolid };
// "liquid", "vapour", "liquid 1", ... as the profile writes them.
std::string_view PhaseName(Phase phase);

// A composition column: the mole fraction of the component in a slot
// (1 for componentNumber1) in a phase, where the profile says which.
struct Composition {
  int slot = 0;
  std::optional<Phase> phase;
};

// The meaning of one stored field.
struct FieldMeaning {
  std::string quantity;        // "boiling temperature"
  std::string symbol;          // "T"; empty: the quantity is the label
  std::string ascii_symbol;    // the symbol in ASCII (the symbol itself when it is ASCII)
  const Unit* unit = nullptr;  // null: no unit (a count, a code, a text, an equation constant)
  std::optional<Composition> composition;
  std::map<int64_t, std::string> codes;  // what the values of a code field mean
  std::string note;                      // a remark for people
};

// The series a kind code stands for (a VLE data set's at least).
enum class Series { kIsobaricTxy, kIsothermalPxy };
// "isobaric T-x-y", "isothermal P-x-y".
std::string_view SeriesName(Series series);

// The fields of the component directory the later checks look for.
enum class ComponentRole {
  kName,
  kOtherName,
  kCasNumber,
  kFormula,
  kMolarMass,
  kCriticalTemperature,
  kCriticalPressure,
  kCriticalCompressibility,
  kCriticalVolume,
  kNormalBoilingPoint,
  kMeltingPoint,
  kAcentricFactor,
};
inline constexpr size_t kComponentRoleCount = 12;
// "name", "casNumber", "molarMass", ... as the profile writes them.
std::string_view ComponentRoleName(ComponentRole role);

// The vapour-pressure equation of the component directory:
//   antoine-log10  log10(p/[p]) = A - B/(C + t/[t])
//   antoine-ln     ln(p/[p]) = A - B/(C + t/[t])
// with [p] and [t] the units the profile gives; A = B = C = 0 (a gas) is no
// equation.
enum class VapourPressureEquation { kAntoineLog10, kAntoineLn };
struct VapourPressureForm {
  VapourPressureEquation equation = VapourPressureEquation::kAntoineLog10;
  std::string a, b, c;  // the fields of the constants: "E1", "E2", "E3"
  const Unit* pressure_unit = nullptr;
  const Unit* temperature_unit = nullptr;
};
// The vapour pressure in Pa at `kelvin` from the constants; nothing when
// all three are 0.
std::optional<double> VapourPressurePa(const VapourPressureForm& form, double a, double b, double c,
                                       double kelvin);

// Where the profile in force came from.
struct ProfileSource {
  enum class Place { kBuiltIn, kOption, kBesideNameFile };
  Place place = Place::kBuiltIn;
  std::string path;  // the file read; empty for the built-in default
};

class Profile {
 public:
  // The meaning of `field` of `kind`: the one `kind_code`'s entry gives, else
  // the kind's; null when the profile gives none.
  const FieldMeaning* Meaning(ProfileKind kind, std::string_view field,
                              std::optional<int64_t> kind_code = std::nullopt) const;

  // The field as a column heading or an axis names it: "T / °C", "x1
  // (ETHANOL)" with the name of the component in the column's slot, the
  // quantity where the profile gives no symbol, the field name where it
  // gives no meaning. `ascii_form`: symbols and units in ASCII.
  std::string Label(ProfileKind kind, std::string_view field,
                    std::optional<int64_t> kind_code = std::nullopt,
                    std::string_view component_name = {}, bool ascii_form = false) const;
  // "P = 101.325 kPa": a constant condition with its value as text.
  std::string Condition(ProfileKind kind, std::string_view field, std::optional<int64_t> kind_code,
                        std::string_view value_text, bool ascii_form = false) const;
  // {"field", "quantity", "symbol", "unit", "component", "phase", "codes",
  // "note", "label"} of a field (the members the profile gives), or
  // {"field", "meaning": "no meaning given"}: for JSON reports, which keep
  // the field names beside the meanings.
  Json Describe(ProfileKind kind, std::string_view field,
                std::optional<int64_t> kind_code = std::nullopt) const;

  // `value` of the field in SI; unchanged where the field has no unit.
  double ToSi(ProfileKind kind, std::string_view field, std::optional<int64_t> kind_code,
              double value) const;
  double ToSi(ProfileKind kind, std::string_view field, std::optional<int64_t> kind_code,
              float value) const;

  // The series of a data set of `kind_code`; nothing where no meaning is given.
  std::optional<Series> SeriesOf(ProfileKind kind, int64_t kind_code) const;
  // The fields held constant over a data set of `kind_code` (the kind
  // code's own list, else the kind's); each has a meaning.
  std::vector<std::string> ConstantFields(ProfileKind kind,
                                          std::optional<int64_t> kind_code = std::nullopt) const;
  // The kind codes the profile gives an entry, in ascending order.
  std::vector<int64_t> KindCodes(ProfileKind kind) const;
  // The slot and phase of a composition column; nothing for other fields.
  std::optional<Composition> CompositionOf(ProfileKind kind, std::string_view field,
                                           std::optional<int64_t> kind_code = std::nullopt) const;

  // The component directory's field of `role` ("R1" for the molar mass);
  // nothing where the profile names none.
  std::optional<std::string_view> ComponentField(ComponentRole role) const;
  const std::optional<VapourPressureForm>& vapour_pressure() const { return vapour_pressure_; }

  // The profile's own words about itself ("title"); may be empty.
  const std::string& title() const { return title_; }
  // The bytes it was read from, and where they came from.
  const std::string& text() const { return text_; }
  const ProfileSource& source() const { return source_; }

 private:
  friend class ProfileReader;

  struct KindCodeEntry {
    std::optional<Series> series;
    std::optional<std::vector<std::string>> constant;
    std::map<std::string, FieldMeaning, std::less<>> fields;
  };
  struct KindEntry {
    std::map<std::string, FieldMeaning, std::less<>> fields;
    std::vector<std::string> constant;
    std::map<int64_t, KindCodeEntry> kind_codes;
  };
  const KindEntry& Kind(ProfileKind kind) const { return kinds_[static_cast<size_t>(kind)]; }

  std::array<KindEntry, kProfileKindCount> kinds_;
  std::array<std::optional<std::string>, kComponentRoleCount> roles_;
  std::optional<VapourPressureForm> vapour_pressure_;
  std::string title_;
  std::string text_;
  ProfileSource source_;
};

// Reads a profile from `text`; `path` names it in the reports. Throws
// ProfileError for bad JSON, a value of the wrong type or out of range, an
// unknown key, kind, field, unit, phase, series or role, a key given twice.
Profile ReadProfile(std::string_view text, ProfileSource source);

// The built-in default's bytes, and the profile read from them (once; a
// fault in them throws ProfileError at the first call).
std::string_view DefaultProfileText();
const Profile& DefaultProfile();

// The name of the profile a bank keeps beside its name file.
inline constexpr std::string_view kProfileFileName = "morvex-profile.json";
// morvex-profile.json in the folder of the name file `name_file`.
std::string ProfileBesideNameFile(const std::string& name_file);

// The profile in force: the file `option` names (--profile FILE), else the
// profile beside the name file where one exists, else the built-in default.
// A file named or found that cannot be read throws ProfileError.
Profile ChooseProfile(FileSystem& files, const std::optional<std::string>& option,
                      const std::string& name_file);

// Writes the profile in force exactly as it was read, for a keeper to copy
// and edit (`morvex-inspect profile`).
void PrintProfile(const Profile& profile, std::ostream& out);
// "the built-in default profile", "profile x.json (--profile)",
// "profile demo/morvex-profile.json beside the name file": for a note on
// standard error.
std::string ProfileSourceText(const ProfileSource& source);

}  // namespace morvex::inspect

#endif  // MORVEX_INSPECT_PROFILE_H_
