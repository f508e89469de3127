/*
 * Turns the JSON text of a profile into a model of what the stored fields mean, and answers
 * questions on it: labels, conditions, units, series, phases. The path is ChooseProfile, which
 * picks the file or the built-in text, then ReadProfile, which runs ParseJson for syntax and
 * repeated keys and ProfileReader for content. The first fault met ends the reading with a
 * ProfileError that names the source and the place, so no half-checked profile leaves ReadProfile.
 * Field names are checked against FieldsOf, a table built from the banks' own record layouts. The
 * name tables near the top are parallel to the enums, and their order is what turns a name into an
 * enum value and back.
 */
#include "inspect/profile.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <set>
#include <span>
#include <system_error>
#include <utility>

#include "banks/act_layout.h"
#include "banks/mixture_codec.h"
#include "banks/packed_banks.h"
#include "directory/component_directory.h"

namespace morvex::inspect {

// The format's name and version, the first member of every profile.
constexpr std::string_view kProfileFormat = "morvex-profile 1";
// A profile is a few kilobytes; a file far larger is no profile.
constexpr uint64_t kMostProfileBytes = uint64_t{1} << 20;

namespace {

// Indexed by ProfileKind, and serving both as the keys under "kinds" and as the names in reports.
// Read() casts the index back to a ProfileKind, so the order here and in the enum must change
// together.
constexpr std::array<std::string_view, kProfileKindCount> kKindNames = {
    "COMPONENT", "JOURNAL", "REFERENCE", "VLE", "LLE", "HE", "ACT", "GLE", "CPE"};
// In the order of Phase: ReadMeaning casts the index found to a Phase and PhaseName goes the other
// way. "vapour" stands at index 1 and so becomes the Phase of value 1.
constexpr std::array<std::string_view, 6> kPhaseNames = {"liquid",   "vapour",   "liquid 1",
                                                         "liquid 2", "liquid 3", "solid"};
// In the order of Series, by the same cast in ReadKindCodes and SeriesName.
constexpr std::array<std::string_view, 2> kSeriesNames = {"isobaric T-x-y", "isothermal P-x-y"};
// In the order of ComponentRole, and parallel to kRoleDimensions below: ReadRoles uses one index
// for both tables and for the slot of roles_ it fills.
constexpr std::array<std::string_view, kComponentRoleCount> kRoleNames = {
    "name",           "otherName",           "casNumber",        "formula",
    "molarMass",      "criticalTemperature", "criticalPressure", "criticalCompressibility",
    "criticalVolume", "normalBoilingPoint",  "meltingPoint",     "acentricFactor",
};
// In the order of VapourPressureEquation; ReadVapourPressure casts the index found.
constexpr std::array<std::string_view, 2> kEquationNames = {"antoine-log10", "antoine-ln"};

// A text role names a text field (no dimension); every other role a field
// whose unit has this dimension. By ComponentRole.
constexpr std::array<std::optional<Dimension>, kComponentRoleCount> kRoleDimensions = {
    std::nullopt,               // name
    std::nullopt,               // otherName
    std::nullopt,               // casNumber
    std::nullopt,               // formula
    Dimension::kMolarMass,      // molarMass
    Dimension::kTemperature,    // criticalTemperature
    Dimension::kPressure,       // criticalPressure
    Dimension::kDimensionless,  // criticalCompressibility
    Dimension::kMolarVolume,    // criticalVolume
    Dimension::kTemperature,    // normalBoilingPoint
    Dimension::kTemperature,    // meltingPoint
    Dimension::kDimensionless,  // acentricFactor
};

// What a unit of each Dimension measures, for reports.
constexpr std::array<std::string_view, 9> kDimensionNames = {
    "dimensionless (\"1\")", "a temperature",         "a pressure",
    "a molar energy",        "a molar heat capacity", "a molar mass",
    "a molar volume",        "a mass density",        "a dipole moment",
};
// Indexes the table without a range check, so a Dimension added to the enum needs its entry in
// kDimensionNames at the same place.
std::string DimensionName(Dimension dimension) {
  return std::string(kDimensionNames[static_cast<size_t>(dimension)]);
}

// The index of `name` in `names`; nothing when it is not there.
template <size_t kCount>
std::optional<size_t> IndexOf(const std::array<std::string_view, kCount>& names,
                              std::string_view name) {
  // The comparison is exact, case included: "Liquid" is not found among the phases.
  const auto found = std::find(names.begin(), names.end(), name);
  if (found == names.end()) return std::nullopt;
  return static_cast<size_t>(found - names.begin());
}

// Joins names with ", " for the reports that tell the keeper what would have been accepted. Takes
// a container of strings or of string views; an empty one gives an empty text.
template <typename Names>
std::string Listed(const Names& names) {
  std::string list;
  for (const auto& name : names) list += (list.empty() ? "" : ", ") + std::string(name);
  return list;
}

// What each kind stores, by the names the inspector shows.
struct KindFields {
  std::vector<std::string> header;          // the fields of a record or a data set's header
  std::vector<std::string> point;           // the values of a point (mixture banks)
  // std::less<> lets count() take a string_view without building a string first.
  std::set<std::string, std::less<>> text;  // the text fields
  // Stays 0 for a kind without slots, which makes ReadMeaning refuse the member "component" there.
  int component_slots = 0;                  // mixture banks
  // Set where the bank's index record keeps the kind code; ReadKind then allows the member
  // "kindCodes".
  bool has_kind_code = false;

  bool Holds(std::string_view field) const {
    return std::find(header.begin(), header.end(), field) != header.end() ||
           std::find(point.begin(), point.end(), field) != point.end();
  }
  // Narrower than Holds: a field held constant needs one value for the whole data set, which a
  // point's value is not.
  bool IsHeader(std::string_view field) const {
    return std::find(header.begin(), header.end(), field) != header.end();
  }
};

// For the kinds with one flat record. The point values, the slots and the kind code keep their
// defaults, so a profile can give these kinds neither "component" nor "kindCodes".
KindFields FieldsOfRecord(std::span<const RecordField> record) {
  KindFields fields;
  for (const RecordField& field : record) {
    fields.header.emplace_back(field.name);
    if (field.type == BinaryType::kText) fields.text.emplace(field.name);
  }
  return fields;
}

// A mixture bank's header fields (those its index record keeps) and the
// values a data line of the largest data set can carry.
KindFields FieldsOfBank(const MixtureBankDescription& bank) {
  KindFields fields;
  for (const BinaryField& field : bank.index_record) {
    fields.header.emplace_back(HeaderFieldName(field.field));
    if (field.field == HeaderField::kKindCode) fields.has_kind_code = true;
  }
  // Which slots a data line has depends on the header values, so a header with the bank's own
  // maximum of components and phases is made up to ask for the order. Fields missing from the
  // result would be refused in a profile.
  HeaderValues largest;
  largest[HeaderField::kComponentCount] = bank.component_slots;
  largest[HeaderField::kPhaseCount] = bank.max_phases;
  largest[HeaderField::kKindCode] = 9;
  largest[HeaderField::kTypeCode] = 2;
  PointSlots slots;
  bank.data_line_order(largest, 0, &slots);
  // A value named twice in the order does no harm to the check, as Holds only looks for the first
  // match.
  for (const PointSlot& slot : slots) fields.point.emplace_back(PointValueName(slot.value));
  fields.component_slots = bank.component_slots;
  return fields;
}

const KindFields& FieldsOf(ProfileKind kind) {
  // Built once, on the first call, and kept until the program ends, so the reference returned may
  // be held. Kinds are filled by their enum value, not by their position in this code.
  static const std::array<KindFields, kProfileKindCount> kFields = [] {
    std::array<KindFields, kProfileKindCount> all;
    all[static_cast<size_t>(ProfileKind::kComponent)] = FieldsOfRecord(kStoffComponentRecord);
    for (ProfileKind entries : {ProfileKind::kJournal, ProfileKind::kReference}) {
      // These two kinds have no record layout to take names from; their two fields are named here
      // by hand.
      KindFields& fields = all[static_cast<size_t>(entries)];
      fields.header = {"code", "text"};
      fields.text = {"text"};
    }
    all[static_cast<size_t>(ProfileKind::kAct)] = FieldsOfRecord(kActIndexRecord);
    // The same five kinds as in IsMixture; a mixture bank added to one list must be added to the
    // other. The pointer from MixtureBankOf is dereferenced unchecked, so each bank listed must
    // have a description.
    for (BankKind bank :
         {BankKind::kVle, BankKind::kLle, BankKind::kHe, BankKind::kGle, BankKind::kCpe}) {
      all[static_cast<size_t>(ProfileKindOf(bank))] = FieldsOfBank(*MixtureBankOf(bank));
    }
    return all;
  }();
  return kFields[static_cast<size_t>(kind)];
}

// Decides whether a kind may carry the member "constant", which names header fields shared by all
// points of a data set.
bool IsMixture(ProfileKind kind) {
  return kind == ProfileKind::kVle || kind == ProfileKind::kLle || kind == ProfileKind::kHe ||
         kind == ProfileKind::kGle || kind == ProfileKind::kCpe;
}

// The cast matters where char is signed: a byte such as 0xC3 would be negative there and pass the
// comparison. An empty text counts as ASCII, so a meaning without a symbol needs no "asciiSymbol".
bool IsAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// One step of a JSON Pointer, with the two characters that have a meaning there escaped. The key
// "a/b~c" gives "/a~1b~0c". Going character by character keeps the '~' of an escape from being
// escaped again.
std::string PointerStep(std::string_view key) {
  std::string step = "/";
  for (char c : key) {
    if (c == '~') {
      step += "~0";
    } else if (c == '/') {
      step += "~1";
    } else {
      step += c;
    }
  }
  return step;
}

// Goes through the JSON writer, so quotes, backslashes and control characters in a key come out
// escaped and the report stays on one line.
std::string Quoted(std::string_view text) { return Json(std::string(text)).dump(); }

// A value as a report names what was found instead.
std::string Found(const Json& value) {
  // Containers are named by their type alone, since their content could run over many lines.
  if (value.is_object()) return "an object";
  if (value.is_array()) return "an array";
  std::string text = value.dump();
  // 57 bytes and the three dots make 60, the longest text let through uncut.
  if (text.size() > 60) text = text.substr(0, 57) + "...";
  return text;
}

// An integer written as the key of a code: "1", "-2".
std::optional<int64_t> CodeKey(std::string_view key) {
  // The whole key must be read: "12a" stops before the end and is refused, and so is a number
  // beyond 64 bits, which from_chars reports as an error. An empty key is refused before front()
  // is called on it.
  int64_t code = 0;
  const char* end = key.data() + key.size();
  const std::from_chars_result read = std::from_chars(key.data(), end, code);
  if (key.empty() || read.ec != std::errc() || read.ptr != end || key.front() == '+') {
    return std::nullopt;
  }
  return code;
}

// The view points into `source` for a file, so it must not outlive it; the callers copy it into a
// string at once.
std::string_view SourceLabel(const ProfileSource& source) {
  return source.place == ProfileSource::Place::kBuiltIn ? std::string_view("(built-in default)")
                                                        : std::string_view(source.path);
}

// Parses JSON text, refusing a key given twice in one object (the parser
// would keep the last one silently, so that a keeper's correction above a
// forgotten line would be lost).
Json ParseJson(std::string_view text, const ProfileSource& source) {
  // An object or array whose end has not been read yet, with its own JSON Pointer. `keys` collects
  // the keys seen so far, which is how a second one is noticed.
  struct Container {
    std::string pointer;
    bool array = false;
    std::set<std::string> keys;
    std::string key;   // the last key read (object)
    size_t index = 0;  // the next element's index (array)
  };
  // The containers around the parser's present position, outermost first; empty before the root
  // begins.
  std::vector<Container> open;
  // The pointer of the value about to begin, from its parent's last key or next index. With the
  // root object at "" and its last key "kinds", an object starting there gets "/kinds"; the third
  // element of an array at "/a" gets "/a/2".
  auto child_pointer = [&open]() {
    if (open.empty()) return std::string();
    const Container& parent = open.back();
    return parent.pointer +
           (parent.array ? "/" + std::to_string(parent.index) : PointerStep(parent.key));
  };
  // Moves an array on to its next index once an element is complete. An object needs nothing: its
  // next key sets the place.
  auto element_done = [&open]() {
    if (!open.empty() && open.back().array) ++open.back().index;
  };
  // Called by the parser at each event, in the order of the text. The result true keeps the value;
  // the callback is here to watch, not to filter.
  const Json::parser_callback_t check = [&](int, Json::parse_event_t event, Json& parsed) {
    switch (event) {
      case Json::parse_event_t::object_start:
      case Json::parse_event_t::array_start:
        // The pointer is worked out before the new container goes on the stack, so it still sees
        // the parent at the back.
        open.push_back({child_pointer(), event == Json::parse_event_t::array_start, {}, {}, 0});
        break;
      case Json::parse_event_t::object_end:
      case Json::parse_event_t::array_end:
        // The container must be off the stack before element_done, which then counts it as an
        // element of its parent and not of itself.
        open.pop_back();
        element_done();
        break;
      case Json::parse_event_t::key: {
        Container& object = open.back();
        object.key = parsed.get<std::string>();
        // insert tells by its second member whether the key was new. Keys are collected per
        // container, so the same key in two different objects is no fault. The ProfileError passes
        // the handler below, which catches parse errors of the JSON library alone.
        if (!object.keys.insert(object.key).second) {
          throw ProfileError(
              std::string(SourceLabel(source)), object.pointer + PointerStep(object.key),
              "expected each key once in an object, not " + Quoted(object.key) + " a second time");
        }
        break;
      }
      case Json::parse_event_t::value:
        // A scalar has no end event, so its place in an array is counted here.
        element_done();
        break;
    }
    return true;
  };
  try {
    return Json::parse(text.begin(), text.end(), check);
  } catch (const Json::parse_error& error) {
    // The place from the byte the parser stopped at, 1-based.
    const size_t at = std::min<size_t>(error.byte > 0 ? error.byte - 1 : 0, text.size());
    // The search starts one byte before `at`, so that a line break at `at` itself still belongs to
    // the line it ends. With `at` 0 there is nothing before it, and subtracting 1 would wrap.
    const size_t line_start = text.rfind('\n', at == 0 ? 0 : at - 1);
    const int64_t line =
        1 + std::count(text.begin(), text.begin() + static_cast<ptrdiff_t>(at), '\n');
    const size_t column =
        (line_start == std::string_view::npos || at == 0) ? at + 1 : at - line_start;
    std::string reason = error.what();
    // The library's message opens with its own identifier and position. Searching from "parse
    // error" and cutting after the next ": " leaves the reason, so the position is not told twice;
    // a message of another shape is kept whole.
    const size_t parse_error = reason.find("parse error");
    const size_t colon = reason.find(": ", parse_error == std::string::npos ? 0 : parse_error);
    if (colon != std::string::npos) reason = reason.substr(colon + 2);
    reason = Utf8Text(reason);  // the bytes last read may be no UTF-8
    throw ProfileError(std::string(SourceLabel(source)),
                       "line " + std::to_string(line) + ", column " + std::to_string(column),
                       "expected JSON: " + reason);
  }
}

}  // namespace

// Reads a parsed profile into the model, checking each member as it goes.
class ProfileReader {
 public:
  // Keeps references to both arguments, which must outlive the reader. The profile is filled as
  // the reading goes, so after an exception it is incomplete and must be dropped.
  ProfileReader(const ProfileSource& source, Profile* profile)
      : source_(source), profile_(*profile) {}

  // The bytes read and where they came from, kept for the printed profile.
  void Keep(std::string_view text) {
    profile_.text_ = std::string(text);
    profile_.source_ = source_;
  }

  void Read(const Json& root) {
    // Unknown keys are refused before anything is looked up, here and in the nested objects, so
    // that a misspelt optional member is reported and not taken as absent.
    Members(root, "", {"format", "title", "kinds"});
    const Json* format = Member(root, "", "format", true);
    // The whole text must match, version included: a profile of any other version is refused, not
    // read as far as it goes.
    if (!format->is_string() || format->get<std::string>() != kProfileFormat) {
      Fail("/format", Quoted(kProfileFormat), *format);
    }
    if (const Json* title = Member(root, "", "title")) profile_.title_ = Text(*title, "/title");
    const Json* kinds = Member(root, "", "kinds");
    // A profile without "kinds" is valid; its fields then simply have no meaning given.
    if (kinds == nullptr) return;
    std::vector<std::string_view> kind_keys(kKindNames.begin(), kKindNames.end());
    Members(*kinds, "/kinds", kind_keys);
    // Walks the kinds in enum order, not in the order of the text, so with faults in two kinds the
    // one reported may be the later in the file.
    for (size_t k = 0; k < kProfileKindCount; ++k) {
      if (const Json* kind = Member(*kinds, "/kinds", kKindNames[k])) {
        ReadKind(static_cast<ProfileKind>(k), *kind, "/kinds" + PointerStep(kKindNames[k]));
      }
    }
  }

 private:
  // The usual form of a report: what was expected, then what stands there. Being [[noreturn]],
  // both forms let the callers go on without a branch for the failed case.
  [[noreturn]] void Fail(const std::string& pointer, std::string_view expected,
                         const Json& found) const {
    Fail(pointer, std::string(expected) + ", not " + Found(found));
  }
  [[noreturn]] void Fail(const std::string& pointer, const std::string& what) const {
    throw ProfileError(std::string(SourceLabel(source_)), pointer, "expected " + what);
  }

  // `value` must be an object whose keys are among `allowed`.
  void Members(const Json& value, const std::string& pointer,
               const std::vector<std::string_view>& allowed) const {
    if (!value.is_object()) Fail(pointer, "an object", value);
    for (const auto& [key, member] : value.items()) {
      if (std::find(allowed.begin(), allowed.end(), key) == allowed.end()) {
        Fail(pointer + PointerStep(key),
             "one of the keys " + Listed(allowed) + ", not " + Quoted(key));
      }
    }
  }
  // Lets a call write its keys in braces; the kinds and roles, whose keys come from tables, use
  // the vector form.
  void Members(const Json& value, const std::string& pointer,
               std::initializer_list<std::string_view> allowed) const {
    Members(value, pointer, std::vector<std::string_view>(allowed));
  }

  // Null means the member is absent and optional. With `required` the result is not null, since
  // Fail throws, and the callers dereference it directly. The pointer leads into `object` and
  // lives as long as that does. A missing member is reported at its parent's place, having none of
  // its own.
  const Json* Member(const Json& object, const std::string& pointer, std::string_view key,
                     bool required = false) const {
    const auto found = object.find(std::string(key));
    if (found != object.end()) return &*found;
    if (required) Fail(pointer, "a member " + Quoted(key));
    return nullptr;
  }

  // Accepts an empty string; a caller that needs some text, as for "quantity", checks that itself.
  std::string Text(const Json& value, const std::string& pointer) const {
    if (!value.is_string()) Fail(pointer, "a string", value);
    return value.get<std::string>();
  }

  // A field name of `kind`: a key under "fields", a constant, a role.
  void CheckField(ProfileKind kind, std::string_view field, const std::string& pointer,
                  bool header_only = false) const {
    // Without this check a misspelt field name would be stored and no lookup would ever reach it.
    // The report lists the names that would have passed, without the point values when only a
    // header field will do.
    const KindFields& fields = FieldsOf(kind);
    if (header_only ? fields.IsHeader(field) : fields.Holds(field)) return;
    std::vector<std::string> names = fields.header;
    if (!header_only) names.insert(names.end(), fields.point.begin(), fields.point.end());
    Fail(pointer, std::string(header_only ? "a header field" : "a field") + " of " +
                      std::string(ProfileKindName(kind)) + " (" + Listed(names) + "), not " +
                      Quoted(field));
  }

  // The result is not null. The profile stores this pointer and not a copy of the unit.
  const Unit* ReadUnit(const Json& value, const std::string& pointer) const {
    const Unit* unit = FindUnit(Text(value, pointer));
    if (unit == nullptr) Fail(pointer, "a unit (" + KnownUnitNames() + ")", value);
    return unit;
  }

  void ReadKind(ProfileKind kind, const Json& value, const std::string& pointer) {
    // The keys allowed depend on the kind, so "roles" under VLE or "kindCodes" in a bank without a
    // kind code is refused as an unknown key. The lookups below need no test of the kind for that
    // reason.
    std::vector<std::string_view> keys = {"fields"};
    if (IsMixture(kind)) keys.push_back("constant");
    if (FieldsOf(kind).has_kind_code) keys.push_back("kindCodes");
    if (kind == ProfileKind::kComponent) {
      keys.push_back("roles");
      keys.push_back("vapourPressure");
    }
    Members(value, pointer, keys);
    Profile::KindEntry& entry = profile_.kinds_[static_cast<size_t>(kind)];
    // "fields" must be read first, wherever it stands in the text: the constants, kind codes and
    // roles below are checked against the meanings it gives.
    if (const Json* fields = Member(value, pointer, "fields")) {
      entry.fields = ReadFields(kind, *fields, pointer + "/fields");
    }
    if (const Json* constant = Member(value, pointer, "constant")) {
      // The kind's own list has no outer fields to fall back on, hence the null.
      entry.constant = ReadConstant(kind, *constant, pointer + "/constant", entry.fields, nullptr);
    }
    if (const Json* codes = Member(value, pointer, "kindCodes")) {
      ReadKindCodes(kind, *codes, pointer + "/kindCodes", &entry);
    }
    if (const Json* roles = Member(value, pointer, "roles")) {
      ReadRoles(*roles, pointer + "/roles", entry.fields);
    }
    if (const Json* form = Member(value, pointer, "vapourPressure")) {
      ReadVapourPressure(*form, pointer + "/vapourPressure");
    }
  }

  // Serves the fields of a kind and those of a single kind code, which follow the same rules. An
  // empty object is accepted and gives no meanings.
  std::map<std::string, FieldMeaning, std::less<>> ReadFields(ProfileKind kind, const Json& value,
                                                              const std::string& pointer) const {
    if (!value.is_object()) Fail(pointer, "an object", value);
    std::map<std::string, FieldMeaning, std::less<>> fields;
    for (const auto& [field, meaning] : value.items()) {
      const std::string at = pointer + PointerStep(field);
      CheckField(kind, field, at);
      fields[field] = ReadMeaning(kind, field, meaning, at);
    }
    return fields;
  }

  // Builds one field's meaning, of which "quantity" is the one required member. Members left out
  // stay at their defaults, and the lookups further down treat those as not given.
  FieldMeaning ReadMeaning(ProfileKind kind, std::string_view field, const Json& value,
                           const std::string& pointer) const {
    Members(value, pointer,
            {"quantity", "symbol", "asciiSymbol", "unit", "component", "phase", "codes", "note"});
    FieldMeaning meaning;
    meaning.quantity = Text(*Member(value, pointer, "quantity", true), pointer + "/quantity");
    if (meaning.quantity.empty()) Fail(pointer + "/quantity", "a name of the quantity", "");
    if (const Json* symbol = Member(value, pointer, "symbol")) {
      meaning.symbol = Text(*symbol, pointer + "/symbol");
    }
    // Three cases: an "asciiSymbol" given must be ASCII; without one, a symbol that is not ASCII
    // is refused; an ASCII symbol serves as both forms. A symbol "x1" therefore needs no second
    // entry, while one with a Greek letter does.
    if (const Json* ascii = Member(value, pointer, "asciiSymbol")) {
      meaning.ascii_symbol = Text(*ascii, pointer + "/asciiSymbol");
      if (!IsAscii(meaning.ascii_symbol)) {
        Fail(pointer + "/asciiSymbol", "ASCII characters only", *ascii);
      }
    } else if (!IsAscii(meaning.symbol)) {
      Fail(pointer, "a member \"asciiSymbol\" beside the symbol " + Quoted(meaning.symbol) +
                        ", which is not ASCII");
    } else {
      meaning.ascii_symbol = meaning.symbol;
    }
    // Left null when absent, which ToSi takes as no conversion to make.
    if (const Json* unit = Member(value, pointer, "unit")) {
      meaning.unit = ReadUnit(*unit, pointer + "/unit");
      if (FieldsOf(kind).text.count(field) != 0) {
        Fail(pointer + "/unit", "no unit for the text field " + Quoted(field), *unit);
      }
    }
    const Json* component = Member(value, pointer, "component");
    const Json* phase = Member(value, pointer, "phase");
    if (component != nullptr) {
      const int slots = FieldsOf(kind).component_slots;
      if (slots == 0) {
        Fail(pointer + "/component",
             "no component: " + std::string(ProfileKindName(kind)) + " has no component slots");
      }
      // The type is tested first, so the comparisons are between numbers. Slots count from 1; a
      // value written as 1.0 is no integer to the JSON library and is refused.
      if (!component->is_number_integer() || *component < 1 || *component > slots) {
        Fail(pointer + "/component", "a component slot from 1 to " + std::to_string(slots),
             *component);
      }
      meaning.composition = Composition{component->get<int>(), std::nullopt};
    }
    if (phase != nullptr) {
      // The phase is stored inside the composition, so without a component there would be nothing
      // to put it in and the assignment below would write through an empty optional.
      if (component == nullptr) Fail(pointer, "a member \"component\" beside \"phase\"");
      const std::optional<size_t> index = IndexOf(kPhaseNames, Text(*phase, pointer + "/phase"));
      if (!index) Fail(pointer + "/phase", "a phase (" + Listed(kPhaseNames) + ")", *phase);
      meaning.composition->phase = static_cast<Phase>(*index);
    }
    if (const Json* codes = Member(value, pointer, "codes")) {
      if (!codes->is_object()) Fail(pointer + "/codes", "an object", *codes);
      for (const auto& [key, text] : codes->items()) {
        const std::string at = pointer + "/codes" + PointerStep(key);
        // JSON keys are text, so the code is read back from it as an integer.
        const std::optional<int64_t> code = CodeKey(key);
        if (!code) Fail(at, "an integer as the key of a code, not " + Quoted(key));
        meaning.codes[*code] = Text(text, at);
      }
    }
    if (const Json* note = Member(value, pointer, "note")) {
      meaning.note = Text(*note, pointer + "/note");
    }
    return meaning;
  }

  // A list of header fields held constant, each given a meaning with a unit
  // in `fields` (or, for a kind code's list, in the kind's `outer` fields).
  std::vector<std::string> ReadConstant(
      ProfileKind kind, const Json& value, const std::string& pointer,
      const std::map<std::string, FieldMeaning, std::less<>>& fields,
      const std::map<std::string, FieldMeaning, std::less<>>* outer) const {
    if (!value.is_array()) Fail(pointer, "an array of field names", value);
    std::vector<std::string> constant;
    for (size_t i = 0; i < value.size(); ++i) {
      const std::string at = pointer + "/" + std::to_string(i);
      const std::string field = Text(value[i], at);
      CheckField(kind, field, at, true);
      auto found = fields.find(field);
      // The list's own meaning of the field comes first, as in Profile::Meaning. If it has no unit
      // the field is refused, even where the outer meaning has one, because the outer one would
      // not be used for this kind code.
      if (found == fields.end() && outer != nullptr) {
        found = outer->find(field);
        // Turns "not found" in the outer map into the end of `fields`, so that the single test
        // below covers both maps; iterators of different maps must not be compared.
        if (found == outer->end()) found = fields.end();
      }
      // The constant is shown as a condition with its value, which takes both a quantity and a
      // unit.
      if (found == fields.end() || found->second.unit == nullptr) {
        Fail(at, "a field the profile gives a quantity with a unit", value[i]);
      }
      constant.push_back(field);
    }
    return constant;
  }

  // Reads what differs by kind code. `entry` must hold the kind's fields already, since a constant
  // may rely on a meaning given there.
  void ReadKindCodes(ProfileKind kind, const Json& value, const std::string& pointer,
                     Profile::KindEntry* entry) const {
    if (!value.is_object()) Fail(pointer, "an object", value);
    for (const auto& [key, code_value] : value.items()) {
      const std::string at = pointer + PointerStep(key);
      const std::optional<int64_t> code = CodeKey(key);
      if (!code) Fail(at, "an integer as the key of a kind code, not " + Quoted(key));
      Members(code_value, at, {"series", "constant", "fields"});
      // Creates the entry even if the object under the code is empty, so KindCodes lists the code
      // although it has neither a series nor fields of its own.
      Profile::KindCodeEntry& code_entry = entry->kind_codes[*code];
      if (const Json* fields = Member(code_value, at, "fields")) {
        code_entry.fields = ReadFields(kind, *fields, at + "/fields");
      }
      if (const Json* series = Member(code_value, at, "series")) {
        const std::optional<size_t> index = IndexOf(kSeriesNames, Text(*series, at + "/series"));
        if (!index) Fail(at + "/series", "a series (" + Listed(kSeriesNames) + ")", *series);
        code_entry.series = static_cast<Series>(*index);
      }
      // An empty array still sets the optional and says that nothing is constant for this code;
      // leaving the member out falls back to the kind's list, as ConstantFields shows.
      if (const Json* constant = Member(code_value, at, "constant")) {
        code_entry.constant =
            ReadConstant(kind, *constant, at + "/constant", code_entry.fields, &entry->fields);
      }
    }
  }

  // Ties the inspector's roles to fields of the component record, each role being optional. A
  // field is checked to fit its role here, so that code asking for a role need not test text
  // against number or the dimension.
  void ReadRoles(const Json& value, const std::string& pointer,
                 const std::map<std::string, FieldMeaning, std::less<>>& fields) {
    Members(value, pointer, std::vector<std::string_view>(kRoleNames.begin(), kRoleNames.end()));
    for (size_t r = 0; r < kComponentRoleCount; ++r) {
      const Json* role = Member(value, pointer, kRoleNames[r]);
      if (role == nullptr) continue;
      const std::string at = pointer + PointerStep(kRoleNames[r]);
      const std::string field = Text(*role, at);
      CheckField(ProfileKind::kComponent, field, at);
      const std::optional<Dimension> dimension = kRoleDimensions[r];
      const bool text = FieldsOf(ProfileKind::kComponent).text.count(field) != 0;
      if (!dimension && !text) Fail(at, "a text field", *role);
      // A text field fails here too: ReadMeaning allows it no unit. For criticalPressure, a field
      // whose unit is a temperature is refused, and so is one without a meaning.
      if (dimension) {
        const auto meaning = fields.find(field);
        if (meaning == fields.end() || meaning->second.unit == nullptr ||
            meaning->second.unit->dimension != *dimension) {
          Fail(at, "a field whose unit the profile gives as " + DimensionName(*dimension), *role);
        }
      }
      profile_.roles_[r] = field;
    }
  }

  // Collects the form in a local and stores it at the end, once all six members have passed.
  void ReadVapourPressure(const Json& value, const std::string& pointer) {
    Members(value, pointer, {"equation", "A", "B", "C", "pressureUnit", "temperatureUnit"});
    VapourPressureForm form;
    const std::string equation_at = pointer + "/equation";
    const Json& equation = *Member(value, pointer, "equation", true);
    const std::optional<size_t> index = IndexOf(kEquationNames, Text(equation, equation_at));
    if (!index) Fail(equation_at, "an equation (" + Listed(kEquationNames) + ")", equation);
    form.equation = static_cast<VapourPressureEquation>(*index);
    // Pairs each key with the string it fills, so that one loop checks the three constants alike.
    // They need not have an entry under "fields"; naming a number field of the component record is
    // enough.
    const std::array<std::pair<std::string_view, std::string*>, 3> constants = {
        {{"A", &form.a}, {"B", &form.b}, {"C", &form.c}}};
    for (const auto& [key, constant] : constants) {
      const std::string at = pointer + PointerStep(key);
      const Json& name = *Member(value, pointer, key, true);
      *constant = Text(name, at);
      CheckField(ProfileKind::kComponent, *constant, at);
      if (FieldsOf(ProfileKind::kComponent).text.count(*constant) != 0) {
        Fail(at, "a field that holds a number", name);
      }
    }
    // Both units are required, as the constants have no meaning without them: the same A, B and C
    // give another pressure in another unit.
    form.pressure_unit = UnitOf(value, pointer, "pressureUnit", Dimension::kPressure);
    form.temperature_unit = UnitOf(value, pointer, "temperatureUnit", Dimension::kTemperature);
    profile_.vapour_pressure_ = form;
  }

  // A required unit of one given dimension; the result is not null.
  const Unit* UnitOf(const Json& object, const std::string& pointer, std::string_view key,
                     Dimension dimension) const {
    const std::string at = pointer + PointerStep(key);
    const Json& value = *Member(object, pointer, key, true);
    const Unit* unit = ReadUnit(value, at);
    if (unit->dimension != dimension) {
      Fail(at, "a unit of " + DimensionName(dimension), value);
    }
    return unit;
  }

  // Neither is owned; ReadProfile keeps both alive while the reader works.
  const ProfileSource& source_;
  Profile& profile_;
};

// The base is initialized before the members, so the message is put together while `path` and
// `where` still hold their text; the moves come after. An empty `where` is left out together with
// its colon, for faults of the file as a whole.
ProfileError::ProfileError(std::string path, std::string where, std::string what)
    : UsageError("profile " + path + ": " + (where.empty() ? "" : where + ": ") + what),
      path_(std::move(path)),
      where_(std::move(where)) {}

ProfileKind ProfileKindOf(BankKind kind) {
  // By BankKind, 1 to 8.
  static constexpr std::array<ProfileKind, kKindCount> kOfBank = {
      ProfileKind::kComponent, ProfileKind::kJournal, ProfileKind::kVle, ProfileKind::kLle,
      ProfileKind::kHe,        ProfileKind::kAct,     ProfileKind::kGle, ProfileKind::kCpe};
  // Banks count from 1, the table from 0: the bank of value 3 takes index 2, which is kVle. No
  // bank maps to kReference, so the result does not cover all profile kinds.
  return kOfBank[static_cast<size_t>(kind) - 1];
}

// These name functions index their tables unchecked and return views of constant text, which stay
// valid for the whole run.
std::string_view ProfileKindName(ProfileKind kind) { return kKindNames[static_cast<size_t>(kind)]; }
std::string_view PhaseName(Phase phase) { return kPhaseNames[static_cast<size_t>(phase)]; }
std::string_view SeriesName(Series series) { return kSeriesNames[static_cast<size_t>(series)]; }
std::string_view ComponentRoleName(ComponentRole role) {
  return kRoleNames[static_cast<size_t>(role)];
}

// The Antoine equation, with the right-hand side A - B / (C + T) taken as a decimal or a natural
// logarithm. T is in the form's temperature unit, so the kelvin are converted first, and the
// result is scaled from the form's pressure unit to pascal.
std::optional<double> VapourPressurePa(const VapourPressureForm& form, double a, double b, double c,
                                       double kelvin) {
  // Three zeros stand for a component without constants. Calculated, they would give a right-hand
  // side of 0 and so a pressure of 1 unit, which looks like a real value.
  if (a == 0 && b == 0 && c == 0) return std::nullopt;
  const double t = FromSi(*form.temperature_unit, kelvin);
  // With a = 5, b = 1000, c = 200 and t = 50 this is 5 - 1000 / 250 = 1, so the decimal form gives
  // p = 10; in a unit of 1000 Pa the result is 10000 Pa.
  const double right = a - b / (c + t);
  const double p = form.equation == VapourPressureEquation::kAntoineLog10 ? std::pow(10.0, right)
                                                                          : std::exp(right);
  return ScaleToSi(*form.pressure_unit, p);
}

// The one lookup that the labels, conditions, units and compositions go through. A meaning under
// the kind code replaces the kind's general one as a whole, it is not merged with it: a unit left
// out there is not taken from the general meaning. A code the profile does not know falls back to
// the general fields. The pointer leads into the profile and must not outlive it; null means no
// meaning given.
const FieldMeaning* Profile::Meaning(ProfileKind kind, std::string_view field,
                                     std::optional<int64_t> kind_code) const {
  const KindEntry& entry = Kind(kind);
  if (kind_code) {
    const auto code = entry.kind_codes.find(*kind_code);
    if (code != entry.kind_codes.end()) {
      const auto found = code->second.fields.find(field);
      if (found != code->second.fields.end()) return &found->second;
    }
  }
  const auto found = entry.fields.find(field);
  return found == entry.fields.end() ? nullptr : &found->second;
}

std::string Profile::Label(ProfileKind kind, std::string_view field,
                           std::optional<int64_t> kind_code, std::string_view component_name,
                           bool ascii_form) const {
  const FieldMeaning* meaning = Meaning(kind, field, kind_code);
  // Without a meaning the stored name stands in, so a caller gets a usable label in either case.
  if (meaning == nullptr) return std::string(field);
  std::string symbol = ascii_form ? meaning->ascii_symbol : meaning->symbol;
  if (symbol.empty()) symbol = meaning->quantity;
  // The component's name is added where the field is a composition and a name was passed: "x1" and
  // "ETHANOL" give "x1 (ETHANOL)". For other fields the name is ignored, so callers may pass it
  // without asking.
  if (meaning->composition && !component_name.empty()) {
    symbol += " (" + std::string(component_name) + ")";
  }
  return QuantityLabel(symbol, meaning->unit, ascii_form);
}

// Takes the value as text, so the caller decides how many digits are shown. Symbol, quantity and
// bare field name stand in for one another as in Label.
std::string Profile::Condition(ProfileKind kind, std::string_view field,
                               std::optional<int64_t> kind_code, std::string_view value_text,
                               bool ascii_form) const {
  const FieldMeaning* meaning = Meaning(kind, field, kind_code);
  if (meaning == nullptr) return std::string(field) + " = " + std::string(value_text);
  std::string condition = ascii_form ? meaning->ascii_symbol : meaning->symbol;
  if (condition.empty()) condition = meaning->quantity;
  condition += " = " + std::string(value_text);
  // A dimensionless unit is left out, as its name would read like a second number after the value.
  if (meaning->unit != nullptr && meaning->unit->dimension != Dimension::kDimensionless) {
    condition += " " + std::string(meaning->unit->Name(ascii_form));
  }
  return condition;
}

// Members the profile does not give are left out and not written as null, so a reader of the JSON
// must test for them. The "meaning" member appears solely where there is none.
Json Profile::Describe(ProfileKind kind, std::string_view field,
                       std::optional<int64_t> kind_code) const {
  Json described = {{"field", std::string(field)}};
  const FieldMeaning* meaning = Meaning(kind, field, kind_code);
  if (meaning == nullptr) {
    described["meaning"] = std::string(kNoMeaningGiven);
    return described;
  }
  described["quantity"] = meaning->quantity;
  if (!meaning->symbol.empty()) described["symbol"] = meaning->symbol;
  if (meaning->unit != nullptr) described["unit"] = std::string(meaning->unit->name);
  if (meaning->composition) {
    described["component"] = meaning->composition->slot;
    if (meaning->composition->phase) {
      described["phase"] = std::string(PhaseName(*meaning->composition->phase));
    }
  }
  if (!meaning->codes.empty()) {
    Json codes = Json::object();
    // The keys of a JSON object are text, so the codes are written the way CodeKey reads them.
    for (const auto& [code, text] : meaning->codes) codes[std::to_string(code)] = text;
    described["codes"] = std::move(codes);
  }
  if (!meaning->note.empty()) described["note"] = meaning->note;
  described["label"] = Label(kind, field, kind_code);
  return described;
}

// A value without a meaning or a unit comes back unchanged, so the result is in SI units only
// where the profile gives a unit. The free function is called by its qualified name because the
// members named ToSi hide it here.
double Profile::ToSi(ProfileKind kind, std::string_view field, std::optional<int64_t> kind_code,
                     double value) const {
  const FieldMeaning* meaning = Meaning(kind, field, kind_code);
  return meaning == nullptr || meaning->unit == nullptr ? value
                                                        : inspect::ToSi(*meaning->unit, value);
}

// Hands the value on as the float it is, without widening it first; it is widened here just for
// the case without a unit.
double Profile::ToSi(ProfileKind kind, std::string_view field, std::optional<int64_t> kind_code,
                     float value) const {
  const FieldMeaning* meaning = Meaning(kind, field, kind_code);
  return meaning == nullptr || meaning->unit == nullptr ? static_cast<double>(value)
                                                        : inspect::ToSi(*meaning->unit, value);
}

// Nothing comes back both for a code the profile does not list and for one listed without a
// series; a caller cannot tell the two apart.
std::optional<Series> Profile::SeriesOf(ProfileKind kind, int64_t kind_code) const {
  const auto code = Kind(kind).kind_codes.find(kind_code);
  return code == Kind(kind).kind_codes.end() ? std::nullopt : code->second.series;
}

std::vector<std::string> Profile::ConstantFields(ProfileKind kind,
                                                 std::optional<int64_t> kind_code) const {
  const KindEntry& entry = Kind(kind);
  if (kind_code) {
    const auto code = entry.kind_codes.find(*kind_code);
    // The code's list replaces the kind's and does not add to it.
    if (code != entry.kind_codes.end() && code->second.constant) return *code->second.constant;
  }
  return entry.constant;
}

std::vector<int64_t> Profile::KindCodes(ProfileKind kind) const {
  std::vector<int64_t> codes;
  for (const auto& [code, entry] : Kind(kind).kind_codes) codes.push_back(code);
  return codes;
}

// Nothing both for a field without a meaning and for one that is no composition.
std::optional<Composition> Profile::CompositionOf(ProfileKind kind, std::string_view field,
                                                  std::optional<int64_t> kind_code) const {
  const FieldMeaning* meaning = Meaning(kind, field, kind_code);
  return meaning == nullptr ? std::nullopt : meaning->composition;
}

// The view points into the profile's own text and must not outlive it.
std::optional<std::string_view> Profile::ComponentField(ComponentRole role) const {
  const std::optional<std::string>& field = roles_[static_cast<size_t>(role)];
  if (!field) return std::nullopt;
  return std::string_view(*field);
}

// Syntax first, then content; the text is kept last, once it has passed. `source` is a parameter
// of this function, so it outlives the reader that refers to it.
Profile ReadProfile(std::string_view text, ProfileSource source) {
  Profile profile;
  ProfileReader reader(source, &profile);
  reader.Read(ParseJson(text, source));
  reader.Keep(text);
  return profile;
}

// Read on the first call and shared from then on. The built-in text passes through the same checks
// as a file.
const Profile& DefaultProfile() {
  static const Profile kDefault = ReadProfile(DefaultProfileText(), ProfileSource{});
  return kDefault;
}

// For "data/names" the result lies in "data"; a bare "names" has no folder part, and the plain
// file name is then taken relative to the current folder.
std::string ProfileBesideNameFile(const std::string& name_file) {
  const std::filesystem::path folder = std::filesystem::path(name_file).parent_path();
  if (folder.empty()) return std::string(kProfileFileName);
  return (folder / std::string(kProfileFileName)).string();
}

namespace {

Profile ReadProfileFile(FileSystem& files, const std::string& path, ProfileSource::Place place) {
  FileError error;
  const std::unique_ptr<File> file = files.Open(path, OpenStatus::kOld, Access::kRead, &error);
  uint64_t size = 0;
  // The null test comes first, since Size is called on the file. `error` is filled by whichever of
  // the two calls failed.
  if (file == nullptr || !file->Size(&size, &error)) {
    throw ProfileError(path, "", "cannot be read: " + error.reason);
  }
  // Checked before the buffer is made, so a huge file chosen by mistake costs no memory. The limit
  // is 2^20 = 1048576 bytes, and a file of exactly that size is still read.
  if (size > kMostProfileBytes) {
    throw ProfileError(path, "",
                       "expected a profile of at most " + std::to_string(kMostProfileBytes) +
                           " bytes, not " + std::to_string(size));
  }
  std::string text(static_cast<size_t>(size), '\0');
  size_t done = 0;
  if (!file->ReadAt(0, std::as_writable_bytes(std::span(text)), &done, &error)) {
    throw ProfileError(path, "", "cannot be read: " + error.reason);
  }
  // The read may deliver fewer bytes than the size promised; the zero bytes left at the end would
  // otherwise reach the parser as part of the JSON.
  text.resize(done);
  return ReadProfile(text, ProfileSource{place, path});
}

}  // namespace

Profile ChooseProfile(FileSystem& files, const std::optional<std::string>& option,
                      const std::string& name_file) {
  // A profile named by the option wins, and if it cannot be read that is an error: there is no
  // falling back to another profile, which would label the data by other rules than those asked
  // for.
  if (option) return ReadProfileFile(files, *option, ProfileSource::Place::kOption);
  const std::string beside = ProfileBesideNameFile(name_file);
  const FileType type = files.TypeOf(beside);
  // Just a missing file leads to the default. One that is there but unreadable or faulty is
  // reported, so that a keeper's profile is not passed over in silence.
  if (type == FileType::kMissing) return DefaultProfile();
  if (type != FileType::kRegular) {
    std::string found(FileTypeText(type));  // "A FIFO (NAMED PIPE)"
    // The text comes in capitals and is lowered to fit into the sentence. The parameter is
    // unsigned char because tolower is undefined for negative values.
    std::transform(found.begin(), found.end(), found.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    throw ProfileError(beside, "", "expected a file, not " + found);
  }
  return ReadProfileFile(files, beside, ProfileSource::Place::kBesideNameFile);
}

// Writes the text as it was read and not the model, so spacing and key order are kept and the
// output can serve as a profile again.
void PrintProfile(const Profile& profile, std::ostream& out) { out << profile.text(); }

std::string ProfileSourceText(const ProfileSource& source) {
  switch (source.place) {
    case ProfileSource::Place::kBuiltIn:
      return "the built-in default profile";
    case ProfileSource::Place::kOption:
      return "profile " + source.path + " (--profile)";
    case ProfileSource::Place::kBesideNameFile:
      return "profile " + source.path + " beside the name file";
  }
  // Reached by no listed place; it gives the function a result on the path after the switch.
  return "";
}

}  // namespace morvex::inspect
