// morvex-inspect plot: data sets as the diagram a chemist draws of their
// kind, an SVG picture written as text. The profile in force says what each
// stored field is, and so what goes on which axis:
//   VLE  an isobaric T-x-y or isothermal P-x-y series: pointValue1 up the
//        vertical axis against the liquid and vapour compositions of the
//        component in slot 1 (the liquid and vapour curves);
//   LLE  the temperature against the composition of slot 1 in each phase;
//   HE, CPE  the point value against the composition of slot 1, with the
//        zero line (HE's axis always reaches zero: an excess quantity);
//   GLE  the solubility of the gas (slot 1, liquid) against the point value
//        (the temperature or the pressure);
//   ACT  the activity coefficient at infinite dilution (R2) against the
//        temperature (R1), a curve per set.
// The axes carry the profile's labels, the title the system's component
// names and the constant condition. Where the profile gives no meaning for
// what the diagram needs, the picture falls back to the point values
// against the composition values by their field names, and standard error
// says "no meaning given".
#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "banks/act_layout.h"
#include "banks/packed_banks.h"
#include "banks/pointer_file.h"
#include "inspect/command_table.h"
#include "inspect/component_names.h"
#include "inspect/inspector.h"
#include "inspect/list_command.h"
#include "inspect/number_range.h"
#include "inspect/output_file.h"
#include "inspect/profile.h"
#include "inspect/records.h"
#include "inspect/report.h"
#include "inspect/stored_data_set.h"
#include "inspect/svg_chart.h"

namespace morvex::inspect {
namespace {

// More curves than this make a picture no one reads; a larger choice is
// refused rather than cut.
constexpr size_t kMostDataSets = 20;

struct PlotRequest {
  BankKind kind = BankKind::kVle;
  std::vector<int64_t> numbers;
  std::vector<std::string> components;
  std::optional<std::string> title;
  int width = 780;
  int height = 500;
  std::string output;
};

// A data set (an ACT set) as the plot reads it: its header's meaning and
// its points, each the real values it holds by field name.
struct PlotData {
  int64_t number = 0;
  std::optional<int64_t> kind_code;
  std::vector<std::string> names;  // of the components by slot, from 1
  std::string system;              // "ETHANOL + WATER"
  std::string condition;           // "P = 101.325 kPa"; empty without one
  std::vector<std::vector<std::pair<std::string, float>>> points;
  int64_t not_finite = 0;
};

// A curve of the diagram: the stored fields on the axes and the name the
// legend gives it ("liquid (x1)"; empty: the data set's alone).
struct CurveSpec {
  std::string x_field;
  std::string y_field;
  std::string name;
};

struct Diagram {
  std::vector<CurveSpec> curves;
  bool zero_line = false;
  bool with_zero = false;
  bool join_by_y = false;
};

std::string ShortestText(double value) {
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

std::optional<HeaderField> HeaderFieldNamed(std::string_view name) {
  for (int f = 0; f < static_cast<int>(HeaderField::kCount); ++f) {
    if (HeaderFieldName(static_cast<HeaderField>(f)) == name) return static_cast<HeaderField>(f);
  }
  return std::nullopt;
}

bool IsComposition(PointValue value) {
  return value != PointValue::kPointValue && value != PointValue::kPointValue1 &&
         value != PointValue::kPointValue2 && value != PointValue::kPhaseMask &&
         value != PointValue::kNone;
}

bool IsPointValue(PointValue value) {
  return value == PointValue::kPointValue || value == PointValue::kPointValue1 ||
         value == PointValue::kPointValue2;
}

// The fields the data set's points hold, each once, in the order first held.
std::vector<std::string> FieldsHeld(const PlotData& data) {
  std::vector<std::string> fields;
  for (const auto& point : data.points) {
    for (const auto& [field, value] : point) {
      if (std::find(fields.begin(), fields.end(), field) == fields.end()) fields.push_back(field);
    }
  }
  return fields;
}

std::string ComponentName(const ComponentNames& names, int64_t number) {
  const std::vector<std::string>& texts = names.TextsOf(number);
  return texts.empty() ? "component " + std::to_string(number) : texts[0];
}

std::string Joined(const std::vector<std::string>& parts, const std::string& between) {
  std::string joined;
  for (const std::string& part : parts) joined += (joined.empty() ? "" : between) + part;
  return joined;
}

// The conditions held constant over the data set, as the profile names them.
std::string ConditionOf(const Profile& profile, ProfileKind kind, const PlotData& data,
                        const HeaderValues& header) {
  std::vector<std::string> conditions;
  for (const std::string& field : profile.ConstantFields(kind, data.kind_code)) {
    const std::optional<HeaderField> header_field = HeaderFieldNamed(field);
    if (!header_field) continue;
    conditions.push_back(
        profile.Condition(kind, field, data.kind_code, ShortestText(header.Real(*header_field))));
  }
  return Joined(conditions, ", ");
}

// Data set `number` of a packed bank, read whole.
PlotData ReadDataSet(StoredDataSets& data_sets, BankKind kind, int64_t number,
                     const Profile& profile, const ComponentNames& names) {
  const StoredDataSet stored = data_sets.Read(number);
  const MixtureBankDescription& bank = data_sets.bank();
  if (!stored.packed.complete) {
    throw UsageError(KindName(kind) + " data set " + std::to_string(number) +
                     " cannot be read whole from its PackedDataFile");
  }
  PlotData data;
  data.number = number;
  if (std::any_of(bank.index_record.begin(), bank.index_record.end(),
                  [](const BinaryField& f) { return f.field == HeaderField::kKindCode; })) {
    data.kind_code = stored.header[HeaderField::kKindCode];
  }
  for (int64_t component : ComponentNumbersOf(bank, stored.header)) {
    data.names.push_back(ComponentName(names, component));
  }
  data.system = data.names.empty() ? "no component" : Joined(data.names, " + ");
  data.condition = ConditionOf(profile, ProfileKindOf(kind), data, stored.header);
  for (const PointValues& point : stored.packed.points) {
    PointSlots order;
    bank.packed_order(stored.packed.header_values, point[PointValue::kPhaseMask], &order);
    auto& values = data.points.emplace_back();
    for (const PointSlot& slot : order) {
      if (slot.type != PointSlotType::kReal || slot.value == PointValue::kNone) continue;
      const auto value = static_cast<float>(point.Real(slot.value));
      if (!std::isfinite(value)) {
        ++data.not_finite;
        continue;
      }
      values.emplace_back(std::string(PointValueName(slot.value)), value);
    }
  }
  return data;
}

// ACT set `number`: its lines' temperatures (R1) and activity coefficients
// (R2), the solute (C3) and solvent (C4) of its first line named.
PlotData ReadActSet(BankFiles& files, int64_t number, const ComponentNames& names) {
  const RecordSource pointer = SourceOf(files, BankKind::kAct, FileRole::kPointerFile);
  const RecordSource index = SourceOf(files, BankKind::kAct, FileRole::kDataSetIndexFile);
  const int64_t record = kNextPositionRecord + number;
  const std::optional<std::vector<std::byte>> range = pointer.Read(record);
  if (!range) {
    throw UsageError(pointer.label + " " + pointer.path + " ends before record " +
                     std::to_string(record));
  }
  const PointerRecordLayout layout = PointerRecordFields(true, record);
  const int64_t first = std::max<int64_t>(DecodeInteger(*range, layout.first), 1);
  const int64_t last = DecodeInteger(*range, layout.second);
  if (last >= first && last > index.whole_records()) {
    throw UsageError("ACT set " + std::to_string(number) + " cannot be read whole from its " +
                     index.label + " " + index.path);
  }
  PlotData data;
  data.number = number;
  for (int64_t line = first; line <= last; ++line) {
    const std::vector<std::byte> bytes = *index.Read(line);
    if (line == first) {
      data.names = {ComponentName(names, DecodeInteger(bytes, ActIndexField(ActLineField::kC3))),
                    ComponentName(names, DecodeInteger(bytes, ActIndexField(ActLineField::kC4)))};
      data.system = data.names[0] + " in " + data.names[1];
    }
    auto& values = data.points.emplace_back();
    for (ActLineField field : {ActLineField::kR1, ActLineField::kR2}) {
      const auto value = static_cast<float>(DecodeReal(bytes, ActIndexField(field)));
      if (!std::isfinite(value)) {
        ++data.not_finite;
        continue;
      }
      values.emplace_back(std::string(ActIndexField(field).name), value);
    }
  }
  if (data.system.empty()) data.system = "no line";
  return data;
}

// The data sets chosen: the numbers given, else every data set of the bank,
// kept where they hold every component named.
std::vector<int64_t> ChosenNumbers(BankFiles& files, const PlotRequest& request,
                                   const ComponentNames& names) {
  const BankKind kind = request.kind;
  const RecordSource pointer = SourceOf(files, kind, FileRole::kPointerFile);
  const bool act = kind == BankKind::kAct;
  const int64_t count =
      PointerCounterOrFail(pointer, act ? kNextPositionRecord : kNextNumberRecord) - 1;
  for (int64_t number : request.numbers) CheckedNumber(number, count, NumberedName(kind));
  if (request.components.empty()) {
    if (request.numbers.empty()) {
      throw UsageError("plot " + KindName(kind) + ": give the " + NumberedName(kind) +
                       "s to draw, or --component");
    }
    return request.numbers;
  }
  if (act) throw UsageError("--component: the lines of the ACT bank hold no component numbers");
  const std::vector<std::set<int64_t>> wanted = WantedComponents(request.components, names);
  std::vector<int64_t> candidates = request.numbers;
  if (candidates.empty()) {
    for (int64_t n = 1; n <= count; ++n) candidates.push_back(n);
  }
  const MixtureBankDescription& bank = *MixtureBankOf(kind);
  const RecordSource index = SourceOf(files, kind, FileRole::kDataSetIndexFile);
  std::vector<int64_t> chosen;
  for (int64_t number : candidates) {
    const std::optional<std::vector<std::byte>> record = index.Read(number);
    if (!record) continue;
    HeaderValues values;
    DecodeFields(bank.index_record, *record, &values);
    const std::vector<int64_t> held = ComponentNumbersOf(bank, values);
    const bool holds_all = std::all_of(wanted.begin(), wanted.end(), [&](const auto& any_of) {
      return std::any_of(held.begin(), held.end(), [&](int64_t n) { return any_of.count(n) > 0; });
    });
    if (holds_all) chosen.push_back(number);
    if (chosen.size() > kMostDataSets) break;
  }
  if (chosen.empty()) {
    throw UsageError("--component: no " + NumberedName(kind) + " holds every component named");
  }
  return chosen;
}

// The composition fields of slot 1 among `fields`, with their phases.
std::vector<std::pair<std::string, std::optional<Phase>>> SlotOneCompositions(
    const Profile& profile, ProfileKind kind, const PlotData& data,
    const std::vector<std::string>& fields) {
  std::vector<std::pair<std::string, std::optional<Phase>>> found;
  for (const std::string& field : fields) {
    const std::optional<Composition> composition =
        profile.CompositionOf(kind, field, data.kind_code);
    if (composition && composition->slot == 1) found.emplace_back(field, composition->phase);
  }
  return found;
}

// "liquid (x1)": the phase and the symbol of a composition column.
std::string PhaseCurveName(const Profile& profile, ProfileKind kind, const PlotData& data,
                           const std::string& field, Phase phase) {
  const FieldMeaning* meaning = profile.Meaning(kind, field, data.kind_code);
  return std::string(PhaseName(phase)) + " (" +
         (meaning && !meaning->symbol.empty() ? meaning->symbol : field) + ")";
}

// The kind's diagram of `data`, from the profile; nothing, with what is
// missing in `missing`, where the profile gives no meaning for it.
std::optional<Diagram> DiagramOf(const Profile& profile, BankKind bank_kind, const PlotData& data,
                                 std::string* missing) {
  const ProfileKind kind = ProfileKindOf(bank_kind);
  const std::vector<std::string> fields = FieldsHeld(data);
  auto needs = [&](const std::string& field) {
    if (profile.Meaning(kind, field, data.kind_code) != nullptr) return true;
    *missing = field;
    return false;
  };
  const auto compositions = SlotOneCompositions(profile, kind, data, fields);
  Diagram diagram;
  switch (bank_kind) {
    case BankKind::kVle: {
      if (!profile.SeriesOf(kind, *data.kind_code)) {
        *missing = "kind code " + std::to_string(*data.kind_code);
        return std::nullopt;
      }
      if (!needs("pointValue1")) return std::nullopt;
      for (const auto& [field, phase] : compositions) {
        if (phase == Phase::kLiquid || phase == Phase::kVapour) {
          diagram.curves.push_back(
              {field, "pointValue1", PhaseCurveName(profile, kind, data, field, *phase)});
        }
      }
      break;
    }
    case BankKind::kLle:
      if (!needs("pointValue")) return std::nullopt;
      for (const auto& [field, phase] : compositions) {
        if (phase) {
          diagram.curves.push_back(
              {field, "pointValue", PhaseCurveName(profile, kind, data, field, *phase)});
        }
      }
      diagram.join_by_y = true;
      break;
    case BankKind::kHe:
    case BankKind::kCpe:
      if (!needs("pointValue")) return std::nullopt;
      if (!compositions.empty())
        diagram.curves.push_back({compositions[0].first, "pointValue", ""});
      diagram.zero_line = true;
      diagram.with_zero = bank_kind == BankKind::kHe;
      break;
    case BankKind::kGle:
      if (!needs("pointValue")) return std::nullopt;
      for (const auto& [field, phase] : compositions) {
        if (phase == Phase::kLiquid) diagram.curves.push_back({"pointValue", field, ""});
      }
      break;
    case BankKind::kAct:
      if (!needs("R1") || !needs("R2")) return std::nullopt;
      diagram.curves.push_back({"R1", "R2", ""});
      break;
    default:
      return std::nullopt;
  }
  if (diagram.curves.empty()) {
    *missing = "the composition of the component in slot 1";
    return std::nullopt;
  }
  return diagram;
}

// Today's plain picture of a data set: every point value against every
// composition value, by field names.
Diagram PlainDiagram(const PlotData& data, bool act) {
  Diagram diagram;
  if (act) {
    diagram.curves.push_back({"R1", "R2", "R2 (R1)"});
    return diagram;
  }
  const std::vector<std::string> fields = FieldsHeld(data);
  for (const std::string& x : fields) {
    for (const std::string& y : fields) {
      const auto is = [](const std::string& name, bool (*test)(PointValue)) {
        for (int v = 0; v < static_cast<int>(PointValue::kNone); ++v) {
          if (PointValueName(static_cast<PointValue>(v)) == name) {
            return test(static_cast<PointValue>(v));
          }
        }
        return false;
      };
      if (is(x, IsComposition) && is(y, IsPointValue))
        diagram.curves.push_back({x, y, y + " (" + x + ")"});
    }
  }
  return diagram;
}

// The curve's points: those holding both its fields.
std::vector<ChartPoint> PointsOf(const PlotData& data, const CurveSpec& curve) {
  std::vector<ChartPoint> points;
  for (size_t i = 0; i < data.points.size(); ++i) {
    std::optional<float> x, y;
    for (const auto& [field, value] : data.points[i]) {
      if (field == curve.x_field) x = value;
      if (field == curve.y_field) y = value;
    }
    if (x && y) points.push_back({static_cast<int64_t>(i) + 1, *x, *y});
  }
  return points;
}

// An axis' label: the profile's labels of its fields, each once; the
// component's name in them where every data set has the same in slot 1.
std::string AxisLabel(const Profile& profile, ProfileKind kind, const std::vector<PlotData>& data,
                      const std::vector<std::vector<CurveSpec>>& curves, bool vertical,
                      bool plain) {
  bool one_component = true;
  for (const PlotData& one : data) {
    one_component = one_component && !one.names.empty() && !data[0].names.empty() &&
                    one.names[0] == data[0].names[0];
  }
  std::vector<std::string> labels;
  for (size_t d = 0; d < data.size(); ++d) {
    for (const CurveSpec& curve : curves[d]) {
      const std::string& field = vertical ? curve.y_field : curve.x_field;
      const std::string label =
          plain ? field
                : profile.Label(kind, field, data[d].kind_code,
                                one_component && kind != ProfileKind::kAct ? data[0].names[0] : "");
      if (std::find(labels.begin(), labels.end(), label) == labels.end()) labels.push_back(label);
    }
  }
  return Joined(labels, ", ");
}

std::string Numbers(const std::vector<int64_t>& numbers) {
  std::vector<std::string> texts;
  for (int64_t n : numbers) texts.push_back(std::to_string(n));
  return Joined(texts, ", ");
}

int Plot(BankFiles& files, const Profile& profile, const PlotRequest& request,
         std::ostream& console, std::ostream& err) {
  const BankKind kind = request.kind;
  if (!IsMixtureBank(kind)) {
    throw UsageError("plot takes data sets of VLE, LLE, HE, GLE, CPE or sets of ACT");
  }
  if (request.width < kChartMinWidth || request.width > kChartMaxSide ||
      request.height < kChartMinHeight || request.height > kChartMaxSide) {
    throw UsageError("--width and --height: a picture of " + std::to_string(kChartMinWidth) +
                     " to " + std::to_string(kChartMaxSide) + " by " +
                     std::to_string(kChartMinHeight) + " to " + std::to_string(kChartMaxSide) +
                     " pixels");
  }
  const bool to_console = IsStandardOutput(request.output);
  if (!to_console) CheckOutputPath(files, request.output);
  const ComponentNames names(files);
  const std::vector<int64_t> numbers = ChosenNumbers(files, request, names);
  if (numbers.size() > kMostDataSets) {
    throw UsageError("plot draws at most " + std::to_string(kMostDataSets) + " " +
                     NumberedName(kind) + "s in one picture; choose fewer");
  }
  const bool act = kind == BankKind::kAct;
  std::vector<PlotData> data;
  if (act) {
    for (int64_t number : numbers) data.push_back(ReadActSet(files, number, names));
  } else {
    StoredDataSets data_sets(files, kind);
    for (int64_t number : numbers)
      data.push_back(ReadDataSet(data_sets, kind, number, profile, names));
  }

  // The kind's diagram where the profile gives every data set its meaning,
  // else the plain one for all.
  const ProfileKind profile_kind = ProfileKindOf(kind);
  std::vector<std::vector<CurveSpec>> curves;
  Diagram diagram;
  bool plain = false;
  for (const PlotData& one : data) {
    std::string missing;
    const std::optional<Diagram> found = DiagramOf(profile, kind, one, &missing);
    if (!found) {
      err << "morvex-inspect: " << NumberedName(kind) << ' ' << one.number << ": " << missing
          << ": " << kNoMeaningGiven << "; drawn by field names\n";
      plain = true;
      continue;
    }
    diagram = *found;
    curves.push_back(found->curves);
  }
  if (plain) {
    curves.clear();
    for (const PlotData& one : data) curves.push_back(PlainDiagram(one, act).curves);
    diagram = Diagram{};
  }

  Chart chart;
  chart.width = request.width;
  chart.height = request.height;
  chart.zero_line = diagram.zero_line;
  chart.with_zero = diagram.with_zero;
  chart.y_label = AxisLabel(profile, profile_kind, data, curves, true, plain);
  chart.x_label = AxisLabel(profile, profile_kind, data, curves, false, plain);
  if (!plain) {
    // One vertical quantity: data sets of an isobaric and an isothermal
    // series do not share a picture.
    for (size_t d = 1; d < data.size(); ++d) {
      const std::string first =
          profile.Label(profile_kind, curves[0][0].y_field, data[0].kind_code);
      const std::string other =
          profile.Label(profile_kind, curves[d][0].y_field, data[d].kind_code);
      if (first != other) {
        throw UsageError(NumberedName(kind) + "s " + std::to_string(data[0].number) + " and " +
                         std::to_string(data[d].number) + " put " + first + " and " + other +
                         " on the vertical axis; plot them apart");
      }
    }
  }
  std::vector<std::string> systems;
  bool one_condition = true;
  size_t points = 0;
  for (size_t d = 0; d < data.size(); ++d) {
    const PlotData& one = data[d];
    if (std::find(systems.begin(), systems.end(), one.system) == systems.end()) {
      systems.push_back(one.system);
    }
    one_condition = one_condition && one.condition == data[0].condition;
    points += one.points.size();
    chart.not_finite += one.not_finite;
  }
  for (size_t d = 0; d < data.size(); ++d) {
    const PlotData& one = data[d];
    for (const CurveSpec& curve : curves[d]) {
      std::string legend = curve.name;
      if (data.size() > 1 || legend.empty()) {
        std::string set = one.system;
        if (!one_condition && !one.condition.empty()) set += " at " + one.condition;
        if (data.size() > 1) set = std::to_string(one.number) + ": " + set;
        legend = legend.empty() ? set : set + ", " + legend;
      }
      chart.series.push_back({legend, curve.x_field, curve.y_field, one.number,
                              PointsOf(one, curve), diagram.join_by_y});
    }
  }
  // The systems by name, or their count where the names do not fit.
  const std::string condition =
      one_condition && !data[0].condition.empty() ? " at " + data[0].condition : "";
  std::string title = Joined(systems, "; ") + condition;
  if (systems.size() > 1 && TitleCharacters(title) > ChartTitleCharacters(request.width)) {
    title = std::to_string(systems.size()) + " systems" + condition;
  }
  chart.title = request.title ? *request.title : title;
  std::string subtitle =
      (data.size() == 1 ? NumberedName(kind) + " " : NumberedName(kind) + "s ") + Numbers(numbers);
  if (!plain && !act && data[0].kind_code) {
    if (const auto series = profile.SeriesOf(profile_kind, *data[0].kind_code)) {
      subtitle += ", " + std::string(SeriesName(*series));
    }
  }
  subtitle += "; " + std::to_string(points) + (points == 1 ? " point" : " points");
  chart.subtitle = subtitle;

  const std::string picture = DrawChart(chart);
  if (to_console) {
    console << picture;
    console.flush();
  } else {
    WriteWhole(files.file_system(), request.output, false,
               [&](std::ostream& out) { out << picture; });
  }
  return 0;
}

CommandRun AddPlot(CLI::App& command, CommonOptions&) {
  auto request = std::make_shared<PlotRequest>();
  auto bank = std::make_shared<std::string>();
  command.add_option("bank", *bank, "VLE, LLE, HE, GLE, CPE or ACT")->required();
  command.add_option("numbers", request->numbers, "the data sets (ACT: the sets) to draw");
  command.add_option("--component", request->components,
                     "draw the data sets holding this component (a number or a text of it)");
  command.add_option("--output", request->output, "the SVG file to write; -: standard output")
      ->required();
  command.add_option("--title", request->title, "the picture's title");
  command.add_option("--width", request->width, "the picture's width in pixels (780)");
  command.add_option("--height", request->height, "the picture's height in pixels (500)");
  return [request, bank](const Invocation& run) {
    request->kind = ParseKind(*bank);
    BankFiles files = run.Bank();
    const Profile profile = run.ChosenProfile();
    return Plot(files, profile, *request, run.out, run.err);
  };
}

}  // namespace

const CommandRow kPlotCommand{
    "plot",
    "plot BANK N... --output FILE.svg [--component NR|TEXT]... [--title T] [--width W]\n"
    "[--height H]: the data sets as the diagram of their kind (VLE T or P against x1\n"
    "and y1, LLE T against the phases' compositions, HE and CPE against x1, GLE the\n"
    "solubility against T or P, ACT the activity coefficients at infinite dilution\n"
    "against T), axes and title as the profile names them, a legend per curve",
    AddPlot};

}  // namespace morvex::inspect
