#include "inspect/export_thermoml.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <streambuf>
#include <string>
#include <vector>

#include "directory/reference_file.h"
#include "inspect/checks.h"
#include "inspect/export_kinds.h"
#include "inspect/export_lines.h"
#include "inspect/output_file.h"
#include "inspect/records.h"
#include "inspect/units.h"
#include "inspect/xml_writer.h"

namespace morvex::inspect {

const char kThermoMlMethodNotRecorded[] = "not recorded in the data bank";

namespace {

constexpr char kNamespace[] =
    "xmlns=\"http://www.iupac.org/namespaces/ThermoML\" "
    "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"";

// What every document says of the elements the standard requires and the
// bank cannot fill.
constexpr char kFixedChoices[] =
    "Written by morvex-inspect from a morvex data bank. The bank records no measurement "
    "method: every property names the method \"not recorded in the data bank\" (ACT: the "
    "method its code means in the profile of quantities). The bank keeps binary reals, not "
    "the digits measured: each digit count is that of the shortest decimal that reads back "
    "as the stored value (after conversion to the standard's unit), a lower bound.";

// Objects of a JSON export, one per line as the exports write them, handed
// to `each` as the export writes them, so that a bank is read in order
// without being held whole.
class ObjectLines : public std::streambuf {
 public:
  explicit ObjectLines(std::function<void(const Json&)> each) : each_(std::move(each)) {}

 protected:
  int overflow(int c) override {
    if (c != traits_type::eof()) Put(static_cast<char>(c));
    return traits_type::not_eof(c);
  }
  std::streamsize xsputn(const char* text, std::streamsize count) override {
    for (std::streamsize i = 0; i < count; ++i) Put(text[i]);
    return count;
  }

 private:
  void Put(char c) {
    if (c != '\n') {
      line_ += c;
      return;
    }
    if (!line_.empty() && line_.back() == ',') line_.pop_back();
    if (!line_.empty() && line_.front() == '{') each_(Json::parse(line_));
    line_.clear();
  }

  std::function<void(const Json&)> each_;
  std::string line_;
};

void ForEachObject(const std::function<void(std::ostream&)>& write,
                   const std::function<void(const Json&)>& each) {
  ObjectLines lines(each);
  std::ostream out(&lines);
  // A refusal of `each` leaves the stream as it was thrown, not as a bad bit.
  out.exceptions(std::ios::badbit);
  write(out);
  out.flush();
}

std::string Trimmed(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  while (!text.empty() && text.front() == ' ') text.erase(text.begin());
  return text;
}

std::string TextOf(const Json& object, std::string_view field) {
  const auto found = object.find(std::string(field));
  if (found == object.end() || !found->is_string()) return {};
  return Trimmed(found->get<std::string>());
}

int64_t IntegerOf(const Json& object, const std::string& field) {
  const auto found = object.find(field);
  return found == object.end() || !found->is_number() ? 0 : found->get<int64_t>();
}

// A component as the directory holds it.
struct CompoundEntry {
  std::vector<std::string> names;
  std::string cas;
  std::string formula;
};

// The components of the directory, where it is built; `notes` says what
// the documents leave out and why.
struct CompoundDirectory {
  std::map<int64_t, CompoundEntry> entries;
  std::vector<std::string> notes;
};

CompoundDirectory ReadDirectory(BankFiles& files, const Profile& profile) {
  CompoundDirectory directory;
  if (!SourceOf(files, BankKind::kComponentDirectory, FileRole::kStoffDat).exists) {
    directory.notes.push_back(
        "the component directory is not built: compounds are given by their number alone");
    return directory;
  }
  if (const std::optional<std::string> violation =
          FirstViolation(files, BankKind::kComponentDirectory, NumberRange{})) {
    throw UsageError(*violation +
                     "; morvex-inspect check COMPONENT reports it: nothing is exported");
  }
  const auto field = [&](ComponentRole role, const char* what) -> std::string {
    const std::optional<std::string_view> name = profile.ComponentField(role);
    if (!name) {
      directory.notes.push_back(std::string("the profile names no field of the ") + what +
                                ": it is left out");
      return {};
    }
    return std::string(*name);
  };
  const std::string name = field(ComponentRole::kName, "name");
  const std::string other = field(ComponentRole::kOtherName, "other name");
  const std::string cas = field(ComponentRole::kCasNumber, "CAS registry number");
  const std::string formula = field(ComponentRole::kFormula, "molecular formula");
  ForEachObject(
      [&](std::ostream& out) { ExportComponents(files, NumberRange{}, ExportFormat::kJson, out); },
      [&](const Json& object) {
        CompoundEntry entry;
        for (const std::string& text : {TextOf(object, name), TextOf(object, other)}) {
          if (!text.empty() &&
              std::find(entry.names.begin(), entry.names.end(), text) == entry.names.end()) {
            entry.names.push_back(text);
          }
        }
        entry.cas = TextOf(object, cas);
        entry.formula = TextOf(object, formula);
        directory.entries[IntegerOf(object, "component")] = std::move(entry);
      });
  return directory;
}

// A reference entry of a bank: its code and text.
struct ReferenceEntry {
  int64_t code = 0;
  std::string text;
};

// The reference entries of a bank, kept compact (their texts side by side
// in one string), as a bank may hold as many as it holds data sets.
class References {
 public:
  void Add(int64_t entry, int64_t code, const std::string& text) {
    entries_.push_back({entry, code, texts_.size(), texts_.size() + text.size()});
    texts_ += text;
  }
  // Sorted by entry once all are added; the last of an entry given twice
  // counts.
  void Sort() {
    std::stable_sort(entries_.begin(), entries_.end(),
                     [](const Stored& a, const Stored& b) { return a.entry < b.entry; });
  }
  std::optional<ReferenceEntry> Find(int64_t entry) const {
    const auto found = std::upper_bound(entries_.begin(), entries_.end(), entry,
                                        [](int64_t e, const Stored& s) { return e < s.entry; });
    if (found == entries_.begin() || std::prev(found)->entry != entry) return std::nullopt;
    const Stored& stored = *std::prev(found);
    return ReferenceEntry{stored.code, texts_.substr(stored.begin, stored.end - stored.begin)};
  }

 private:
  struct Stored {
    int64_t entry;
    int64_t code;
    size_t begin;
    size_t end;
  };
  std::vector<Stored> entries_;
  std::string texts_;
};

References ReadReferences(BankFiles& files, BankKind bank, std::vector<std::string>* notes) {
  References entries;
  const RecordSource source = SourceOf(files, bank, FileRole::kReferenceFile);
  if (!source.exists) {
    notes->push_back("the " + KindName(bank) +
                     " reference file is not built: the citation names the entry alone");
    return entries;
  }
  if (const std::optional<std::string> violation =
          FirstViolation(files, bank, NumberRange{}, true)) {
    throw UsageError(*violation + "; morvex-inspect check " + KindName(bank) +
                     " reports it: nothing is exported");
  }
  ForEachObject(
      [&](std::ostream& out) {
        ExportEntries(source, kReferenceFileLayout, KindName(bank) + " REFERENCE", NumberRange{},
                      ExportFormat::kJson, out, {}, ProfileKind::kReference);
      },
      [&](const Json& object) {
        entries.Add(IntegerOf(object, "entry"), IntegerOf(object, "code"), TextOf(object, "text"));
      });
  entries.Sort();
  return entries;
}

// The unit of the standard for a dimension, and how a value in SI becomes
// one in it.
struct StandardUnit {
  const Unit* unit = nullptr;  // null: dimensionless, written as stored
  double si_per_unit = 1;
};

std::optional<StandardUnit> StandardUnitOf(const Unit* unit) {
  if (unit == nullptr) return StandardUnit{};
  switch (unit->dimension) {
    case Dimension::kDimensionless:
      return StandardUnit{};
    case Dimension::kTemperature:
      return StandardUnit{FindUnit("K"), 1};
    case Dimension::kPressure:
      return StandardUnit{FindUnit("kPa"), 1000};
    case Dimension::kMolarEnergy:
      return StandardUnit{FindUnit("kJ/mol"), 1000};
    case Dimension::kMolarHeatCapacity:
      return StandardUnit{&SiUnit(Dimension::kMolarHeatCapacity), 1};
    default:
      return std::nullopt;
  }
}

enum class Role { kConstraint, kVariable, kProperty };

// One quantity of a data set as ThermoML names it.
struct Quantity {
  Role role = Role::kProperty;
  std::string field;     // the bank's field it comes from
  std::string group;     // a property's group element: "VaporPBoilingTAzeotropTandP"
  std::string type;      // a constraint's or variable's type element: "eTemperature"
  std::string name;      // ePropName, or the type's text: "Pressure, kPa"
  std::string phase;     // "Liquid", "Gas", "Liquid mixture 1"; empty: none
  std::string method;    // a property's method
  int64_t compound = 0;  // the component it is of; 0: none
  double value = 0;      // a constraint's value as stored
  const FieldMeaning* meaning = nullptr;
};

// The phases of the standard for the profile's.
std::string PhaseText(Phase phase) {
  switch (phase) {
    case Phase::kLiquid:
      return "Liquid";
    case Phase::kVapour:
      return "Gas";
    case Phase::kLiquid1:
      return "Liquid mixture 1";
    case Phase::kLiquid2:
      return "Liquid mixture 2";
    case Phase::kLiquid3:
      return "Liquid mixture 3";
    case Phase::kSolid:
      return {};
  }
  return {};
}

// The field that holds a packed bank's reference entry.
std::string ReferenceFieldOf(BankKind kind) {
  return kind == BankKind::kLle || kind == BankKind::kGle ? "headerNumber1" : "headerNumber";
}

// The ThermoML elements of one data set (ACT: one set and method) of a
// bank: Prepare takes its values, and says whether it is written or left
// out; Xml is then its PureOrMixtureData, LeftOutXml the comment in its
// place.
class DataSetXml {
 public:
  DataSetXml(BankKind kind, const Profile& profile)
      : kind_(kind), profile_kind_(ProfileKindOf(kind)), profile_(profile) {}

  // A mixture data set of the JSON export; false: it is left out.
  bool PrepareDataSet(const Json& object) {
    const int64_t number = IntegerOf(object, "dataSet");
    number_ = number;
    what_ = KindName(kind_) + " data set " + std::to_string(number);
    code_ = object.contains("kindCode") ? std::optional<int64_t>(IntegerOf(object, "kindCode"))
                                        : std::nullopt;
    std::vector<int64_t> components;
    for (int64_t slot = 1; slot <= IntegerOf(object, "componentCount"); ++slot) {
      components.push_back(IntegerOf(object, "componentNumber" + std::to_string(slot)));
    }
    notes_.clear();
    entry_ = IntegerOf(object, ReferenceFieldOf(kind_));
    components_ = components;
    quantities_.clear();
    points_ = &object["points"];
    if (kind_ == BankKind::kVle && !profile_.SeriesOf(profile_kind_, code_.value_or(0))) {
      left_out_ = "the profile gives kind code " + std::to_string(code_.value_or(0)) +
                  " no series, which ThermoML's VLE properties need: no meaning given";
      return false;
    }
    std::vector<Quantity>& quantities = quantities_;
    for (const std::string& field : profile_.ConstantFields(profile_kind_, code_)) {
      if (!object.contains(field) || !object[field].is_number()) continue;
      if (std::optional<Quantity> constant = Constant(field, object, components)) {
        constant->value = object[field].get<double>();
        quantities.push_back(*constant);
      }
    }
    std::vector<std::string> point_fields;
    for (const Json& point : object["points"]) {
      for (const auto& [field, value] : point.items()) {
        if (field == "point" || field == "phaseMask") continue;
        if (std::find(point_fields.begin(), point_fields.end(), field) == point_fields.end()) {
          point_fields.push_back(field);
        }
      }
    }
    for (const std::string& field : point_fields) {
      if (std::optional<Quantity> quantity = PointQuantity(field, components)) {
        quantities.push_back(*quantity);
      }
    }
    return Check();
  }

  // An ACT set: its lines (JSON objects of the ACT export) of one method;
  // false: it is left out.
  bool PrepareActSet(const std::vector<Json>& lines) {
    const Json& first = lines.front();
    const int64_t set = IntegerOf(first, "setNumber");
    what_ = "ACT set " + std::to_string(set);
    code_.reset();
    notes_.clear();
    entry_ = 0;
    const int64_t solute = IntegerOf(first, "C3");
    components_ = {solute, IntegerOf(first, "C4")};
    const std::vector<int64_t>& components = components_;
    Quantity dilution;
    dilution.role = Role::kConstraint;
    dilution.type = "eComponentComposition";
    dilution.name = "Mole fraction";
    dilution.phase = "Liquid";
    dilution.compound = solute;
    quantities_ = {dilution};
    std::vector<Quantity>& quantities = quantities_;
    for (const char* field : {"R1", "R2"}) {
      if (std::optional<Quantity> quantity = PointQuantity(field, components)) {
        if (quantity->role == Role::kProperty) quantity->method = ActMethod(first);
        quantities.push_back(*quantity);
      }
    }
    act_points_ = Json(lines);
    points_ = &act_points_;
    return Check();
  }

  // What the data set prepared last is called ("VLE data set 7"), the
  // reference entry its document cites, its components, and why it is
  // left out (empty: it is written).
  const std::string& what() const { return what_; }
  int64_t number() const { return number_; }
  int64_t entry() const { return entry_; }
  const std::vector<int64_t>& components() const { return components_; }
  const std::string& left_out() const { return left_out_; }

  // The comment that stands in a document for the data set left out.
  std::string LeftOutXml() const {
    XmlWriter xml(1);
    xml.Comment("left out: " + what_ + KindCodeText() + ": " + left_out_);
    return xml.Finish();
  }

 private:
  // The method of an ACT line: what its method code means in the profile.
  std::string ActMethod(const Json& line) const {
    const FieldMeaning* meaning = profile_.Meaning(ProfileKind::kAct, "C8");
    if (meaning != nullptr) {
      const auto code = meaning->codes.find(IntegerOf(line, "C8"));
      if (code != meaning->codes.end()) return code->second;
    }
    return kThermoMlMethodNotRecorded;
  }

  // A constant of the data set's header as a constraint.
  std::optional<Quantity> Constant(const std::string& field, const Json& object,
                                   const std::vector<int64_t>& components) {
    const FieldMeaning* meaning = profile_.Meaning(profile_kind_, field, code_);
    Quantity quantity;
    quantity.role = Role::kConstraint;
    quantity.field = field;
    quantity.meaning = meaning;
    const Dimension dimension =
        meaning->unit == nullptr ? Dimension::kDimensionless : meaning->unit->dimension;
    if (dimension == Dimension::kTemperature) {
      quantity.type = "eTemperature";
      quantity.name = "Temperature, K";
    } else if (dimension == Dimension::kPressure) {
      quantity.type = "ePressure";
      quantity.name = "Pressure, kPa";
      // The GLE bank does not say whether its pressure is the gas's partial
      // pressure or the total: a data set without the vapour's composition
      // is taken at the gas's partial pressure, one with it at the total.
      if (kind_ == BankKind::kGle && IntegerOf(object, "typeCode") != 2 && !components.empty()) {
        quantity.name = "Partial pressure, kPa";
        quantity.compound = components.front();
      }
    } else {
      notes_.push_back(field + " (" + meaning->quantity + "): no constraint of the standard");
      return std::nullopt;
    }
    return quantity;
  }

  // A field of the points as a variable or a property; nothing (a note)
  // where the profile gives it no meaning the standard has.
  std::optional<Quantity> PointQuantity(const std::string& field,
                                        const std::vector<int64_t>& components) {
    const FieldMeaning* meaning = profile_.Meaning(profile_kind_, field, code_);
    if (meaning == nullptr) {
      notes_.push_back(field + ": not applicable: no meaning given");
      return std::nullopt;
    }
    Quantity quantity;
    quantity.field = field;
    quantity.meaning = meaning;
    quantity.method = kThermoMlMethodNotRecorded;
    if (meaning->composition) {
      const int slot = meaning->composition->slot;
      if (slot < 1 || slot > static_cast<int>(components.size())) {
        notes_.push_back(field + ": its component slot " + std::to_string(slot) +
                         " is not one of the data set's");
        return std::nullopt;
      }
      quantity.compound = components[static_cast<size_t>(slot - 1)];
      quantity.phase = meaning->composition->phase ? PhaseText(*meaning->composition->phase)
                                                   : std::string("Liquid");
      if (quantity.phase.empty()) {
        notes_.push_back(field + ": its phase has no name in the standard");
        return std::nullopt;
      }
      const bool variable = kind_ == BankKind::kHe || kind_ == BankKind::kCpe ||
                            (kind_ == BankKind::kVle && quantity.phase == "Liquid");
      quantity.role = variable ? Role::kVariable : Role::kProperty;
      quantity.name = "Mole fraction";
      if (variable) {
        quantity.type = "eComponentComposition";
      } else {
        quantity.group = "CompositionAtPhaseEquilibrium";
      }
      return quantity;
    }
    const Dimension dimension =
        meaning->unit == nullptr ? Dimension::kDimensionless : meaning->unit->dimension;
    quantity.phase = "Liquid";
    quantity.role = Role::kProperty;
    if (kind_ == BankKind::kVle) {
      const std::optional<Series> series = profile_.SeriesOf(profile_kind_, code_.value_or(0));
      quantity.group = "VaporPBoilingTAzeotropTandP";
      if (*series == Series::kIsobaricTxy && dimension == Dimension::kTemperature) {
        quantity.name = "Boiling temperature at pressure P, K";
        return quantity;
      }
      if (*series == Series::kIsothermalPxy && dimension == Dimension::kPressure) {
        quantity.name = "Vapor or sublimation pressure, kPa";
        return quantity;
      }
    } else if (kind_ == BankKind::kHe && dimension == Dimension::kMolarEnergy) {
      quantity.group = "ExcessPartialApparentEnergyProp";
      quantity.name = "Excess molar enthalpy (molar enthalpy of mixing), kJ/mol";
      return quantity;
    } else if (kind_ == BankKind::kCpe && dimension == Dimension::kMolarHeatCapacity) {
      // Excess values or those of the mixture: the profile's quantity says.
      if (meaning->quantity.find("excess") != std::string::npos) {
        quantity.group = "ExcessPartialApparentEnergyProp";
        quantity.name = "Excess molar heat capacity, J/K/mol";
      } else {
        quantity.group = "HeatCapacityAndDerivedProp";
        quantity.name = "Molar heat capacity at constant pressure, J/K/mol";
      }
      return quantity;
    } else if (kind_ == BankKind::kAct && dimension == Dimension::kDimensionless &&
               meaning->unit != nullptr) {
      quantity.group = "ActivityFugacityOsmoticProp";
      quantity.name = "Activity coefficient";
      quantity.compound = components.front();
      return quantity;
    } else if (kind_ != BankKind::kHe && kind_ != BankKind::kCpe) {
      quantity.role = Role::kVariable;
      quantity.phase.clear();
      if (dimension == Dimension::kTemperature) {
        quantity.type = "eTemperature";
        quantity.name = "Temperature, K";
        return quantity;
      }
      if (dimension == Dimension::kPressure) {
        quantity.type = "ePressure";
        quantity.name = "Pressure, kPa";
        return quantity;
      }
    }
    notes_.push_back(field + " (" + meaning->quantity +
                     "): not applicable to this kind's ThermoML");
    return std::nullopt;
  }

  // `value` of `quantity` in the standard's unit, as text: as stored where
  // the profile's unit is the standard's, else converted through SI.
  std::string ValueText(const Quantity& quantity, double value) const {
    if (quantity.meaning == nullptr) return ShortestText(value);
    const Unit* unit = quantity.meaning->unit;
    const std::optional<StandardUnit> standard = StandardUnitOf(unit);
    if (!standard || standard->unit == nullptr || standard->unit == unit) {
      return ShortestText(value);
    }
    return ShortestText(profile_.ToSi(profile_kind_, quantity.field, code_, value) /
                        standard->si_per_unit);
  }

  static void RegNum(XmlWriter& xml, int64_t compound) {
    xml.Open("RegNum");
    xml.Leaf("nOrgNum", std::to_string(compound));
    xml.Close();
  }

  // A constraint's or variable's ConstraintID or VariableID and its phase
  // (`prefix` "Constraint" or "Var").
  static void Identify(XmlWriter& xml, const Quantity& quantity, const std::string& prefix,
                       const char* phase_name) {
    const std::string element = prefix == "Var" ? "Variable" : prefix;
    xml.Open(element + "ID");
    xml.Open(element + "Type");
    xml.Leaf(quantity.type, quantity.name);
    xml.Close();
    if (quantity.compound != 0) RegNum(xml, quantity.compound);
    xml.Close();
    if (!quantity.phase.empty()) {
      xml.Open(prefix + "PhaseID");
      xml.Leaf(phase_name, quantity.phase);
      xml.Close();
    }
  }

  std::string KindCodeText() const {
    return code_ ? " (kind code " + std::to_string(*code_) + ")" : std::string();
  }

  // Whether the data set prepared can be written: a property the standard
  // has, each in a unit the standard's can be had from.
  bool Check() {
    left_out_.clear();
    if (std::none_of(quantities_.begin(), quantities_.end(),
                     [](const Quantity& q) { return q.role == Role::kProperty; })) {
      left_out_ =
          "the profile gives none of its fields the meaning of a property the ThermoML export "
          "writes for " +
          KindName(kind_) + ": no meaning given";
      return false;
    }
    for (const Quantity& quantity : quantities_) {
      if (quantity.meaning != nullptr && !StandardUnitOf(quantity.meaning->unit)) {
        left_out_ = quantity.field + " is in " + std::string(quantity.meaning->unit->name) +
                    ", which ThermoML's unit for it cannot be had from";
        return false;
      }
    }
    return true;
  }

 public:
  // The PureOrMixtureData of the data set prepared last, which is written.
  std::string Xml() const {
    const std::vector<Quantity>& quantities = quantities_;
    const Json& points = *points_;
    XmlWriter xml(1);
    xml.Open("PureOrMixtureData");
    xml.Comment(what_ + KindCodeText());
    for (const std::string& note : notes_) xml.Comment("left out: " + note);
    for (const int64_t component : components_) {
      xml.Open("Component");
      RegNum(xml, component);
      xml.Close();
    }
    std::vector<std::string> phases;
    std::map<std::string, int> numbers;  // field: nPropNumber or nVarNumber
    int properties = 0;
    int variables = 0;
    for (const Quantity& quantity : quantities) {
      if (!quantity.phase.empty() &&
          std::find(phases.begin(), phases.end(), quantity.phase) == phases.end()) {
        phases.push_back(quantity.phase);
      }
      if (quantity.role != Role::kProperty) continue;
      numbers[quantity.field] = ++properties;
      xml.Open("Property");
      xml.Leaf("nPropNumber", std::to_string(properties));
      xml.Open("Property-MethodID");
      xml.Open("PropertyGroup");
      xml.Open(quantity.group);
      xml.Leaf("ePropName", quantity.name);
      xml.Leaf("sMethodName", quantity.method);
      xml.Close();
      xml.Close();
      if (quantity.compound != 0) RegNum(xml, quantity.compound);
      xml.Close();
      xml.Open("PropPhaseID");
      xml.Leaf("ePropPhase", quantity.phase);
      xml.Close();
      xml.Leaf("ePresentation", "Direct value, X");
      xml.Close();
    }
    for (const std::string& phase : phases) {
      xml.Open("PhaseID");
      xml.Leaf("ePhase", phase);
      xml.Close();
    }
    int constraints = 0;
    for (const Quantity& quantity : quantities) {
      if (quantity.role != Role::kConstraint) continue;
      xml.Open("Constraint");
      xml.Leaf("nConstraintNumber", std::to_string(++constraints));
      Identify(xml, quantity, "Constraint", "eConstraintPhase");
      const std::string text = ValueText(quantity, quantity.value);
      xml.Leaf("nConstraintValue", text);
      xml.Leaf("nConstrDigits", std::to_string(SignificantDigits(text)));
      xml.Close();
    }
    for (const Quantity& quantity : quantities) {
      if (quantity.role != Role::kVariable) continue;
      numbers[quantity.field] = ++variables;
      xml.Open("Variable");
      xml.Leaf("nVarNumber", std::to_string(variables));
      Identify(xml, quantity, "Var", "eVarPhase");
      xml.Close();
    }
    int64_t point_number = 0;
    for (const Json& point : points) {
      ++point_number;
      const auto has_property = std::any_of(quantities.begin(), quantities.end(), [&](auto& q) {
        return q.role == Role::kProperty && point.contains(q.field);
      });
      if (!has_property) {
        xml.Comment("left out: point " + std::to_string(point_number) +
                    ", which holds no property");
        continue;
      }
      xml.Open("NumValues");
      for (const Role role : {Role::kVariable, Role::kProperty}) {
        for (const Quantity& quantity : quantities) {
          if (quantity.role != role || !point.contains(quantity.field)) continue;
          const std::string text = ValueText(quantity, point[quantity.field].get<double>());
          const std::string digits = std::to_string(SignificantDigits(text));
          const std::string number = std::to_string(numbers[quantity.field]);
          if (role == Role::kVariable) {
            xml.Open("VariableValue");
            xml.Leaf("nVarNumber", number);
            xml.Leaf("nVarValue", text);
            xml.Leaf("nVarDigits", digits);
          } else {
            xml.Open("PropertyValue");
            xml.Leaf("nPropNumber", number);
            xml.Leaf("nPropValue", text);
            xml.Leaf("nPropDigits", digits);
          }
          xml.Close();
        }
      }
      xml.Close();
    }
    return xml.Finish();
  }

 private:
  BankKind kind_;
  ProfileKind profile_kind_;
  const Profile& profile_;
  std::string what_;
  int64_t number_ = 0;
  int64_t entry_ = 0;
  std::optional<int64_t> code_;
  std::vector<int64_t> components_;
  std::vector<Quantity> quantities_;
  const Json* points_ = nullptr;
  Json act_points_;
  std::string left_out_;
  std::vector<std::string> notes_;
};

void WriteCitation(XmlWriter& xml, BankKind kind, int64_t entry, const References& references,
                   const Profile& profile) {
  xml.Open("Citation");
  if (kind == BankKind::kAct) {
    xml.Comment("the ACT bank keeps no reference entry with its values");
    xml.Close();
    return;
  }
  const std::optional<ReferenceEntry> found = references.Find(entry);
  if (!found) {
    xml.Comment("reference entry " + std::to_string(entry) + " is not in the reference file");
  } else {
    // The kind of publication, where the profile's meaning of the entry's
    // code names one the standard has.
    const FieldMeaning* meaning = profile.Meaning(ProfileKind::kReference, "code");
    if (meaning != nullptr) {
      const auto code = meaning->codes.find(found->code);
      if (code != meaning->codes.end()) {
        if (code->second.find("journal") != std::string::npos) {
          xml.Leaf("eType", "journal");
        } else if (code->second.find("book") != std::string::npos) {
          xml.Leaf("eType", "book");
        }
      }
    }
    if (!found->text.empty()) xml.Leaf("sTitle", found->text);
  }
  xml.Leaf("sIDNum", KindName(kind) + " reference entry " + std::to_string(entry));
  xml.Close();
}

void WriteCompound(XmlWriter& xml, int64_t number, const CompoundDirectory& directory) {
  xml.Open("Compound");
  xml.Open("RegNum");
  xml.Leaf("nOrgNum", std::to_string(number));
  xml.Close();
  const auto found = directory.entries.find(number);
  if (found == directory.entries.end()) {
    if (!directory.notes.empty() || number != 0) {
      xml.Comment("component " + std::to_string(number) + " is not in the component directory");
    }
    xml.Close();
    return;
  }
  const CompoundEntry& entry = found->second;
  if (!entry.cas.empty()) {
    // The CAS number goes beside the number, not into RegNum, whose first
    // child readers take as the compound's index.
    xml.Open("sOrgID");
    xml.Leaf("sOrgIdentifier", entry.cas);
    xml.Leaf("sOrganization", "CAS registry number");
    xml.Close();
  }
  for (const std::string& name : entry.names) xml.Leaf("sCommonName", name);
  if (!entry.formula.empty()) xml.Leaf("sFormulaMolec", entry.formula);
  xml.Close();
}

std::string DocumentName(BankKind kind, int64_t entry) {
  return kind == BankKind::kAct ? "ACT.xml" : KindName(kind) + "-" + std::to_string(entry) + ".xml";
}

// Each data set of `kind` in `range` (ACT: each set's lines, split where
// their method codes differ) prepared in `xml` and handed to `each`, in
// the bank's order, a data set at a time.
void ForEachDataSet(BankFiles& files, BankKind kind, const NumberRange& range, DataSetXml& xml,
                    const std::function<void()>& each) {
  if (kind != BankKind::kAct) {
    ForEachObject(
        [&](std::ostream& json) {
          ExportMixtureBank(files, kind, range, ExportFormat::kJson, json);
        },
        [&](const Json& data_set) {
          xml.PrepareDataSet(data_set);
          each();
        });
    return;
  }
  std::vector<Json> lines;
  const auto flush = [&] {
    if (lines.empty()) return;
    xml.PrepareActSet(lines);
    each();
    lines.clear();
  };
  ForEachObject(
      [&](std::ostream& out) { ExportAct(files, range, ExportFormat::kJson, out); },
      [&](const Json& line) {
        if (!lines.empty() && (IntegerOf(line, "setNumber") != IntegerOf(lines[0], "setNumber") ||
                               IntegerOf(line, "C8") != IntegerOf(lines[0], "C8"))) {
          flush();
        }
        lines.push_back(line);
      });
  flush();
}

// What a first pass over a bank learns of each data set: the document it
// goes into and whether it is written, a few bytes each, so that the
// documents are then written one at a time whatever the size of the bank.
struct PlannedDataSet {
  int64_t entry = 0;
  int64_t number = 0;  // ACT: 0, the one document read in order
  bool written = false;
};

// The data sets of one document: a run of a bank plan's.
using DocumentPlan = std::span<const PlannedDataSet>;

struct BankPlan {
  BankKind kind = BankKind::kVle;
  References references;
  std::vector<std::string> reference_notes;
  std::vector<PlannedDataSet> data_sets;  // by entry, then in the bank's order

  // Each document's run of data sets handed to `each`, in the order of the
  // entries.
  void ForEachDocument(const std::function<void(int64_t, DocumentPlan)>& each) const {
    for (auto first = data_sets.begin(); first != data_sets.end();) {
      const auto last = std::find_if(
          first, data_sets.end(), [&](const PlannedDataSet& d) { return d.entry != first->entry; });
      each(first->entry, DocumentPlan(first, last));
      first = last;
    }
  }
};

std::string DocumentPath(const ThermoMlTarget& target, BankKind kind, int64_t entry) {
  std::string folder = target.folder;
  if (folder.back() != '/' && folder.back() != '\\') folder += '/';
  return folder + DocumentName(kind, entry);
}

// Each data set of one document prepared in `data_set` and handed to
// `each`: the ACT bank's in order, a packed bank's by number through
// `read` (MixtureObjects).
void ForEachInDocument(BankFiles& files, const BankPlan& plan, DocumentPlan document,
                       const NumberRange& range, const std::function<Json(int64_t)>& read,
                       DataSetXml& data_set, const std::function<void()>& each) {
  if (plan.kind == BankKind::kAct) {
    ForEachDataSet(files, plan.kind, range, data_set, each);
    return;
  }
  for (const PlannedDataSet& planned : document) {
    const Json object = read(planned.number);
    data_set.PrepareDataSet(object);
    each();
  }
}

// One document of `plan`, streamed to `file`: its head with a Compound per
// component of the data sets written (a first reading of them), then each
// data set's PureOrMixtureData (or the comment left in place of one) as it
// is read again.
void WriteDocument(BankFiles& files, const BankPlan& plan, int64_t entry, DocumentPlan document,
                   const NumberRange& range, const std::function<Json(int64_t)>& read,
                   const CompoundDirectory& directory, const Profile& profile, std::ostream& file) {
  DataSetXml data_set(plan.kind, profile);
  std::set<int64_t> compounds;
  ForEachInDocument(files, plan, document, range, read, data_set, [&] {
    if (!data_set.left_out().empty()) return;
    compounds.insert(data_set.components().begin(), data_set.components().end());
  });
  XmlWriter xml;
  xml.Open("DataReport", kNamespace);
  xml.Comment(kFixedChoices);
  for (const std::string& note : directory.notes) xml.Comment(note);
  for (const std::string& note : plan.reference_notes) xml.Comment(note);
  xml.Open("Version");
  xml.Leaf("nVersionMajor", "4");
  xml.Leaf("nVersionMinor", "0");
  xml.Close();
  WriteCitation(xml, plan.kind, entry, plan.references, profile);
  for (const int64_t compound : compounds) WriteCompound(xml, compound, directory);
  ForEachInDocument(files, plan, document, range, read, data_set, [&] {
    xml.Raw(data_set.left_out().empty() ? data_set.Xml() : data_set.LeftOutXml());
    xml.Flush(file);
  });
  file << xml.Finish();
}

}  // namespace

int SignificantDigits(std::string_view text) {
  const size_t exponent = text.find_first_of("eE");
  if (exponent != std::string_view::npos) text = text.substr(0, exponent);
  std::string digits;
  for (const char c : text) {
    if (c >= '0' && c <= '9') digits += c;
  }
  const size_t first = digits.find_first_not_of('0');
  if (first == std::string::npos) return 1;
  int count = static_cast<int>(digits.size() - first);
  // Trailing zeros of a whole number carry no digit of their own.
  if (text.find('.') == std::string_view::npos) {
    while (count > 1 && digits[first + static_cast<size_t>(count) - 1] == '0') --count;
  }
  return count;
}

int ExportThermoMl(BankFiles& files, const std::vector<BankKind>& kinds, const NumberRange& range,
                   const Profile& profile, const ThermoMlTarget& target, bool skip_unbuilt,
                   std::ostream& out, std::ostream& notes) {
  if (target.folder.empty() || IsStandardOutput(target.folder)) {
    throw UsageError(
        "--format thermoml writes one document per reference entry: --output names the folder "
        "to write them in");
  }
  if (files.file_system().TypeOf(target.folder) != FileType::kDirectory) {
    throw UsageError("--output " + target.folder +
                     " is no folder: the ThermoML export writes its documents into a folder "
                     "that exists");
  }
  const CompoundDirectory directory = ReadDirectory(files, profile);
  // A first pass over each bank: which data sets go into which document,
  // and which are left out.
  std::vector<BankPlan> plans;
  int64_t written = 0;
  int64_t left_out = 0;
  for (const BankKind kind : kinds) {
    if (!IsMixtureBank(kind)) {
      throw UsageError(
          "--format thermoml writes the data sets of the mixture banks (VLE, LLE, "
          "HE, ACT, GLE, CPE, or ALL), not " +
          KindName(kind));
    }
    if (!SourceOf(files, kind, FileRole::kPointerFile).exists && skip_unbuilt) {
      notes << "morvex-inspect: " << KindName(kind) << " is not built: no ThermoML document\n";
      continue;
    }
    if (const std::optional<std::string> violation = FirstViolation(files, kind, range)) {
      throw UsageError(*violation + "; morvex-inspect check " + KindName(kind) +
                       " reports it: nothing is exported");
    }
    BankPlan& plan = plans.emplace_back();
    plan.kind = kind;
    if (kind != BankKind::kAct) {
      plan.references = ReadReferences(files, kind, &plan.reference_notes);
    }
    DataSetXml data_set(kind, profile);
    ForEachDataSet(files, kind, range, data_set, [&] {
      const bool writes = data_set.left_out().empty();
      plan.data_sets.push_back(
          {data_set.entry(), kind == BankKind::kAct ? 0 : data_set.number(), writes});
      if (writes) {
        ++written;
        return;
      }
      ++left_out;
      notes << "morvex-inspect: " << data_set.what() << " left out of "
            << DocumentPath(target, kind, data_set.entry()) << ": " << data_set.left_out() << '\n';
    });
    std::stable_sort(
        plan.data_sets.begin(), plan.data_sets.end(),
        [](const PlannedDataSet& a, const PlannedDataSet& b) { return a.entry < b.entry; });
  }
  if (written == 0 && left_out > 0) {
    throw UsageError(
        "every data set asked for is left out, as the notes above say: no ThermoML "
        "document is written");
  }
  // Every refusal comes before the first document is written.
  for (const BankPlan& plan : plans) {
    plan.ForEachDocument([&](int64_t entry, DocumentPlan) {
      const std::string path = DocumentPath(target, plan.kind, entry);
      CheckOutputPath(files, path);
      if (!target.force && files.file_system().TypeOf(path) != FileType::kMissing) {
        throw UsageError(path +
                         " exists: --force replaces the documents already there; nothing is "
                         "written");
      }
    });
  }
  // Then one document at a time, each whole before the next.
  for (const BankPlan& plan : plans) {
    // The bank's files stay open from one document to the next.
    const std::function<Json(int64_t)> read =
        plan.kind == BankKind::kAct ? nullptr : MixtureObjects(files, plan.kind);
    plan.ForEachDocument([&](int64_t entry, DocumentPlan document) {
      const std::string path = DocumentPath(target, plan.kind, entry);
      WriteWhole(files.file_system(), path, false, [&](std::ostream& file) {
        WriteDocument(files, plan, entry, document, range, read, directory, profile, file);
      });
      const auto writes = std::count_if(document.begin(), document.end(),
                                        [](const PlannedDataSet& d) { return d.written; });
      out << path << ": " << Plural(writes, "data set", "data sets");
      if (writes < static_cast<int64_t>(document.size())) {
        out << ", " << static_cast<int64_t>(document.size()) - writes << " left out";
      }
      out << '\n';
    });
  }
  if (written == 0) {
    notes << "morvex-inspect: no data set to export: no document written\n";
  }
  return 0;
}

}  // namespace morvex::inspect
