// morvex-inspect plot: a data set's points as an SVG picture, written as
// text. The point values go up the vertical axis against the composition
// values along the horizontal one, one series per composition column (a
// binary VLE data set: pointValue1 against x1 and against y1). Every point
// is a marker that carries its values, so that a reader of the file, or a
// test, finds each one.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "banks/pointer_file.h"
#include "inspect/component_names.h"
#include "inspect/inspector.h"
#include "inspect/number_range.h"
#include "inspect/output_file.h"
#include "inspect/report.h"
#include "inspect/stored_data_set.h"
#include "inspect/command_table.h"

namespace morvex::inspect {
namespace {

constexpr double kWidth = 780;
constexpr double kHeight = 500;
constexpr double kLeft = 90;     // room for the vertical axis' ticks and name
constexpr double kRight = 600;   // the plot area's right edge; the legend beyond
constexpr double kTop = 70;      // room for the title
constexpr double kBottom = 430;  // the plot area's lower edge

constexpr const char* kColours[] = {"#1f5fa8", "#c0392b", "#2e8b57", "#b8860b",
                                    "#6a3d9a", "#d35400", "#008b8b", "#7f7f7f"};

struct PlotPoint {
  int64_t number;  // the point's number in the data set, from 1
  float x;
  float y;
};

struct Curve {
  std::string x_name;  // "x1"
  std::string y_name;  // "pointValue1"
  std::vector<PlotPoint> points;
};

bool IsComposition(PointValue value) {
  return value != PointValue::kPointValue && value != PointValue::kPointValue1 &&
         value != PointValue::kPointValue2 && value != PointValue::kPhaseMask &&
         value != PointValue::kNone;
}

bool IsPointValue(PointValue value) {
  return value == PointValue::kPointValue || value == PointValue::kPointValue1 ||
         value == PointValue::kPointValue2;
}

// A single as the shortest text that reads back as the same value.
std::string Shortest(float value) {
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

// `value` with at most `decimals` decimals, no trailing zeros.
std::string Number(double value, int decimals = 2) {
  std::ostringstream out;
  out.precision(decimals);
  out << std::fixed << value;
  std::string text = out.str();
  if (text.find('.') != std::string::npos) {
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.') text.pop_back();
  }
  return text == "-0" ? "0" : text;
}

std::string Escaped(const std::string& text) {
  std::string escaped;
  // A text of the bank is written as JSON and CSV write it: UTF-8 as it
  // stands, any other bytes read as Windows-1252.
  for (char c : Utf8Text(text)) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      default:
        // Control bytes have no place in XML text.
        escaped += static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? '?' : c;
    }
  }
  return escaped;
}

// An axis from `low` to `high` with ticks at round steps.
struct Axis {
  double low = 0;
  double high = 1;
  double step = 0.1;

  static Axis Of(double least, double most) {
    if (!(most > least)) {  // one value, or none
      const double margin = least == 0 ? 1 : std::abs(least) * 0.1;
      least -= margin;
      most += margin;
    }
    const double rough = (most - least) / 6;
    const double magnitude = std::pow(10, std::floor(std::log10(rough)));
    double step = magnitude;
    for (double factor : {1.0, 2.0, 2.5, 5.0, 10.0}) {
      step = factor * magnitude;
      if (step >= rough) break;
    }
    Axis axis;
    axis.step = step;
    axis.low = std::floor(least / step) * step;
    axis.high = std::ceil(most / step) * step;
    return axis;
  }
  double Place(double value, double from, double to) const {
    return from + (value - low) / (high - low) * (to - from);
  }
  // Decimals enough to tell the ticks apart.
  int Decimals() const {
    return std::clamp(static_cast<int>(std::ceil(-std::log10(step))) + 1, 0, 15);
  }
  std::vector<double> Ticks() const {
    std::vector<double> ticks;
    const auto count = static_cast<int64_t>(std::llround((high - low) / step));
    for (int64_t i = 0; i <= count; ++i) ticks.push_back(low + static_cast<double>(i) * step);
    return ticks;
  }
};

// The names, each once, in the order first named.
std::string Joined(const std::vector<std::string>& names) {
  std::string joined;
  for (size_t i = 0; i < names.size(); ++i) {
    if (std::find(names.begin(), names.begin() + static_cast<std::ptrdiff_t>(i), names[i]) !=
        names.begin() + static_cast<std::ptrdiff_t>(i)) {
      continue;
    }
    joined += (joined.empty() ? "" : ", ") + names[i];
  }
  return joined;
}

std::string Picture(const std::string& title, const std::string& subtitle,
                    const std::vector<Curve>& series, int64_t not_finite) {
  double x_least = INFINITY, x_most = -INFINITY, y_least = INFINITY, y_most = -INFINITY;
  std::vector<std::string> x_names, y_names;
  for (const Curve& one : series) {
    x_names.push_back(one.x_name);
    y_names.push_back(one.y_name);
    for (const PlotPoint& point : one.points) {
      x_least = std::min<double>(x_least, point.x);
      x_most = std::max<double>(x_most, point.x);
      y_least = std::min<double>(y_least, point.y);
      y_most = std::max<double>(y_most, point.y);
    }
  }
  if (x_least > x_most) x_least = x_most = 0;
  if (y_least > y_most) y_least = y_most = 0;
  const Axis x_axis = Axis::Of(x_least, x_most);
  const Axis y_axis = Axis::Of(y_least, y_most);
  auto px = [&](double x) { return Number(x_axis.Place(x, kLeft, kRight)); };
  auto py = [&](double y) { return Number(y_axis.Place(y, kBottom, kTop)); };

  std::ostringstream svg;
  svg << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << kWidth << "\" height=\"" << kHeight
      << "\" viewBox=\"0 0 " << kWidth << ' ' << kHeight
      << "\" font-family=\"sans-serif\" font-size=\"12\">\n"
      << "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n"
      << "<text x=\"" << Number((kLeft + kRight) / 2)
      << "\" y=\"26\" text-anchor=\"middle\" font-size=\"16\" font-weight=\"bold\">"
      << Escaped(title) << "</text>\n"
      << "<text x=\"" << Number((kLeft + kRight) / 2) << "\" y=\"46\" text-anchor=\"middle\">"
      << Escaped(subtitle) << "</text>\n";

  // Grid, ticks and their values.
  svg << "<g stroke=\"#dddddd\" stroke-width=\"1\">\n";
  for (double x : x_axis.Ticks()) {
    svg << "<line x1=\"" << px(x) << "\" y1=\"" << Number(kTop) << "\" x2=\"" << px(x) << "\" y2=\""
        << Number(kBottom) << "\"/>\n";
  }
  for (double y : y_axis.Ticks()) {
    svg << "<line x1=\"" << Number(kLeft) << "\" y1=\"" << py(y) << "\" x2=\"" << Number(kRight)
        << "\" y2=\"" << py(y) << "\"/>\n";
  }
  svg << "</g>\n<g stroke=\"black\" stroke-width=\"1\" fill=\"none\">\n"
      << "<rect x=\"" << Number(kLeft) << "\" y=\"" << Number(kTop) << "\" width=\""
      << Number(kRight - kLeft) << "\" height=\"" << Number(kBottom - kTop) << "\"/>\n";
  for (double x : x_axis.Ticks()) {
    svg << "<line x1=\"" << px(x) << "\" y1=\"" << Number(kBottom) << "\" x2=\"" << px(x)
        << "\" y2=\"" << Number(kBottom + 5) << "\"/>\n";
  }
  for (double y : y_axis.Ticks()) {
    svg << "<line x1=\"" << Number(kLeft - 5) << "\" y1=\"" << py(y) << "\" x2=\"" << Number(kLeft)
        << "\" y2=\"" << py(y) << "\"/>\n";
  }
  svg << "</g>\n<g>\n";
  for (double x : x_axis.Ticks()) {
    svg << "<text x=\"" << px(x) << "\" y=\"" << Number(kBottom + 19)
        << "\" text-anchor=\"middle\">" << Number(x, x_axis.Decimals()) << "</text>\n";
  }
  for (double y : y_axis.Ticks()) {
    svg << "<text x=\"" << Number(kLeft - 8) << "\" y=\"" << Number(std::stod(py(y)) + 4)
        << "\" text-anchor=\"end\">" << Number(y, y_axis.Decimals()) << "</text>\n";
  }
  svg << "<text x=\"" << Number((kLeft + kRight) / 2) << "\" y=\"" << Number(kBottom + 44)
      << "\" text-anchor=\"middle\">" << Escaped(Joined(x_names)) << "</text>\n"
      << "<text transform=\"translate(24 " << Number((kTop + kBottom) / 2)
      << ") rotate(-90)\" text-anchor=\"middle\">" << Escaped(Joined(y_names)) << "</text>\n"
      << "</g>\n";

  // The series: a line through the points in the order of their composition
  // value, and a marker for each point with its values.
  for (size_t s = 0; s < series.size(); ++s) {
    const Curve& one = series[s];
    const std::string colour = kColours[s % std::size(kColours)];
    std::vector<PlotPoint> by_x = one.points;
    std::stable_sort(by_x.begin(), by_x.end(),
                     [](const PlotPoint& a, const PlotPoint& b) { return a.x < b.x; });
    svg << "<g class=\"series\" data-x=\"" << Escaped(one.x_name) << "\" data-y=\""
        << Escaped(one.y_name) << "\">\n<polyline fill=\"none\" stroke=\"" << colour
        << "\" stroke-width=\"1.5\" points=\"";
    for (size_t i = 0; i < by_x.size(); ++i) {
      svg << (i == 0 ? "" : " ") << px(by_x[i].x) << ',' << py(by_x[i].y);
    }
    svg << "\"/>\n";
    for (const PlotPoint& point : one.points) {
      const std::string x = Shortest(point.x);
      const std::string y = Shortest(point.y);
      svg << "<circle class=\"point\" data-point=\"" << point.number << "\" data-x=\"" << x
          << "\" data-y=\"" << y << "\" cx=\"" << px(point.x) << "\" cy=\"" << py(point.y)
          << "\" r=\"3.5\" fill=\"" << colour << "\"><title>point " << point.number << ": "
          << Escaped(one.x_name) << ' ' << x << ", " << Escaped(one.y_name) << ' ' << y
          << "</title></circle>\n";
    }
    svg << "</g>\n";
    // Its entry in the legend.
    const double y = kTop + 10 + 22 * static_cast<double>(s);
    svg << "<line x1=\"" << Number(kRight + 20) << "\" y1=\"" << Number(y) << "\" x2=\""
        << Number(kRight + 44) << "\" y2=\"" << Number(y) << "\" stroke=\"" << colour
        << "\" stroke-width=\"1.5\"/>\n<circle cx=\"" << Number(kRight + 32) << "\" cy=\""
        << Number(y) << "\" r=\"3.5\" fill=\"" << colour << "\"/>\n<text x=\""
        << Number(kRight + 52) << "\" y=\"" << Number(y + 4) << "\">" << Escaped(one.y_name) << " ("
        << Escaped(one.x_name) << ")</text>\n";
  }
  if (not_finite > 0) {
    svg << "<text x=\"" << Number(kLeft) << "\" y=\"" << Number(kHeight - 8) << "\">" << not_finite
        << (not_finite == 1 ? " value is" : " values are") << " not finite and not drawn</text>\n";
  }
  svg << "</svg>\n";
  return svg.str();
}

}  // namespace

int Plot(BankFiles& files, BankKind kind, int64_t number, const std::string& output_path,
         std::ostream& console) {
  if (!IsMixtureBank(kind) || kind == BankKind::kAct) {
    throw UsageError("plot takes a data set of VLE, LLE, HE, GLE or CPE");
  }
  const bool to_console = IsStandardOutput(output_path);
  if (!to_console) CheckOutputPath(files, output_path);
  CheckedNumber(
      number,
      PointerCounterOrFail(SourceOf(files, kind, FileRole::kPointerFile), kNextNumberRecord) - 1,
      NumberedName(kind));
  StoredDataSets data_sets(files, kind);
  const StoredDataSet stored = data_sets.Read(number);
  const MixtureBankDescription& bank = data_sets.bank();
  if (!stored.packed.complete) {
    throw UsageError(KindName(kind) + " data set " + std::to_string(number) +
                     " cannot be read whole from its PackedDataFile");
  }

  // One series per composition column and point value, in the packed order
  // of the first point that holds them.
  std::vector<Curve> series;
  std::map<std::pair<PointValue, PointValue>, size_t> series_of;
  int64_t not_finite = 0;
  for (size_t i = 0; i < stored.packed.points.size(); ++i) {
    const PointValues& point = stored.packed.points[i];
    PointSlots order;
    bank.packed_order(stored.packed.header_values, point[PointValue::kPhaseMask], &order);
    for (const PointSlot& x : order) {
      if (x.type != PointSlotType::kReal || !IsComposition(x.value)) continue;
      for (const PointSlot& y : order) {
        if (y.type != PointSlotType::kReal || !IsPointValue(y.value)) continue;
        const auto x_value = static_cast<float>(point.Real(x.value));
        const auto y_value = static_cast<float>(point.Real(y.value));
        if (!std::isfinite(x_value) || !std::isfinite(y_value)) {
          ++not_finite;
          continue;
        }
        auto [at, added] = series_of.emplace(std::make_pair(x.value, y.value), series.size());
        if (added) {
          series.push_back(
              {std::string(PointValueName(x.value)), std::string(PointValueName(y.value)), {}});
        }
        series[at->second].points.push_back({static_cast<int64_t>(i) + 1, x_value, y_value});
      }
    }
  }

  const ComponentNames names(files);
  std::string components;
  const int64_t component_count =
      std::clamp<int64_t>(stored.header[HeaderField::kComponentCount], 0, bank.component_slots);
  for (int64_t c = 0; c < component_count; ++c) {
    const int64_t component = stored.header[static_cast<HeaderField>(
        static_cast<int64_t>(HeaderField::kComponentNumber1) + c)];
    const std::vector<std::string>& texts = names.TextsOf(component);
    components += (c == 0 ? "" : " + ") + std::to_string(component);
    if (!texts.empty()) components += " " + texts[0];
  }
  if (components.empty()) components = "no component";
  const std::string title = KindName(kind) + " data set " + std::to_string(number);
  const std::string subtitle = components + "; " + std::to_string(stored.packed.points.size()) +
                               (stored.packed.points.size() == 1 ? " point" : " points");

  const std::string picture = Picture(title, subtitle, series, not_finite);
  if (to_console) {
    console << picture;
    console.flush();
  } else {
    WriteWhole(files.file_system(), output_path, false, [&](std::ostream& out) { out << picture; });
  }
  return 0;
}

namespace {

struct PlotArguments {
  std::string bank;
  int64_t number = 0;
  std::string output;
};

CommandRun AddPlot(CLI::App& command, CommonOptions&) {
  auto arguments = std::make_shared<PlotArguments>();
  command.add_option("bank", arguments->bank, "VLE, LLE, HE, GLE or CPE")->required();
  command.add_option("number", arguments->number, "the data set")->required();
  command.add_option("--output", arguments->output, "the SVG file to write; -: standard output")
      ->required();
  return [arguments](const Invocation& run) {
    BankFiles files = run.Bank();
    return Plot(files, ParseKind(arguments->bank), arguments->number, arguments->output, run.out);
  };
}

}  // namespace

const CommandRow kPlotCommand{
    "plot",
    "plot BANK N --output FILE.svg: data set N's point values against its composition\n"
    "values as an SVG picture, one series per composition column",
    AddPlot};

}  // namespace morvex::inspect
