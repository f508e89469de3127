#include "inspect/svg_chart.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <sstream>
#include <string>
#include <vector>

#include "inspect/report.h"

namespace morvex::inspect {
namespace {

constexpr const char* kColours[] = {"#1f5fa8", "#c0392b", "#2e8b57", "#b8860b",
                                    "#6a3d9a", "#d35400", "#008b8b", "#7f7f7f"};
// The dash patterns that tell apart series of one colour (the liquid and
// vapour curves of one data set share a colour where several are drawn).
constexpr const char* kDashes[] = {"", "6 3", "2 3", "8 3 2 3"};

// Widths of a character of the legend (12 px) and the title (16 px bold),
// rounded up, to keep texts inside the picture.
constexpr double kLegendCharWidth = 9;
constexpr double kTitleCharWidth = 11.5;
constexpr double kLegendLine = 18;  // px from one legend entry to the next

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

// The characters of a UTF-8 text, for its width.
size_t Characters(const std::string& text) {
  return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

// `text` cut to `most` characters, "…" in place of what is cut.
std::string Fitted(const std::string& text, size_t most) {
  if (Characters(text) <= most) return text;
  std::string cut;
  size_t kept = 0;
  for (char c : text) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80 && ++kept > most - 1) break;
    cut += c;
  }
  return cut + "…";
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

// The colour and dash of each series: one colour a data set where several
// data sets are drawn (its curves told apart by their dashes), else one a
// series.
struct Style {
  std::string colour;
  std::string dash;
};
std::vector<Style> Styles(const std::vector<ChartSeries>& series) {
  std::vector<int64_t> data_sets;
  for (const ChartSeries& one : series) {
    if (std::find(data_sets.begin(), data_sets.end(), one.data_set) == data_sets.end()) {
      data_sets.push_back(one.data_set);
    }
  }
  std::vector<Style> styles;
  std::vector<size_t> drawn(data_sets.size(), 0);
  for (size_t s = 0; s < series.size(); ++s) {
    if (data_sets.size() <= 1) {
      styles.push_back({kColours[s % std::size(kColours)], ""});
      continue;
    }
    const auto d = static_cast<size_t>(
        std::find(data_sets.begin(), data_sets.end(), series[s].data_set) - data_sets.begin());
    styles.push_back({kColours[d % std::size(kColours)], kDashes[drawn[d]++ % std::size(kDashes)]});
  }
  return styles;
}

}  // namespace

size_t ChartTitleCharacters(int width) {
  return static_cast<size_t>((static_cast<double>(width) - 20) / kTitleCharWidth);
}

size_t TitleCharacters(const std::string& title) { return Characters(title); }

std::string DrawChart(const Chart& chart) {
  const double width = chart.width;
  const double height = chart.height;
  // The legend takes the room its longest entry needs, up to nine twentieths of
  // the picture, beside the plot area, so that it never hides a point.
  size_t longest = 0;
  for (const ChartSeries& one : chart.series) longest = std::max(longest, Characters(one.legend));
  const double legend_width =
      std::clamp(52 + kLegendCharWidth * static_cast<double>(longest), 120.0, width * 0.45);
  const size_t legend_chars = static_cast<size_t>((legend_width - 52) / kLegendCharWidth);
  const double left = 90;  // room for the vertical axis' tick values and label
  const double right = width - legend_width;
  const double top = 70;  // the title and subtitle
  const double bottom = height - 70;

  double x_least = INFINITY, x_most = -INFINITY, y_least = INFINITY, y_most = -INFINITY;
  for (const ChartSeries& one : chart.series) {
    for (const ChartPoint& point : one.points) {
      x_least = std::min<double>(x_least, point.x);
      x_most = std::max<double>(x_most, point.x);
      y_least = std::min<double>(y_least, point.y);
      y_most = std::max<double>(y_most, point.y);
    }
  }
  if (x_least > x_most) x_least = x_most = 0;
  if (y_least > y_most) y_least = y_most = 0;
  if (chart.with_zero) {
    y_least = std::min(y_least, 0.0);
    y_most = std::max(y_most, 0.0);
  }
  const Axis x_axis = Axis::Of(x_least, x_most);
  const Axis y_axis = Axis::Of(y_least, y_most);
  auto px = [&](double x) { return Number(x_axis.Place(x, left, right)); };
  auto py = [&](double y) { return Number(y_axis.Place(y, bottom, top)); };
  const size_t title_chars = ChartTitleCharacters(chart.width);
  const size_t line_chars = static_cast<size_t>((width - 20) / kLegendCharWidth);

  std::ostringstream svg;
  svg << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << chart.width << "\" height=\""
      << chart.height << "\" viewBox=\"0 0 " << chart.width << ' ' << chart.height
      << "\" font-family=\"sans-serif\" font-size=\"12\">\n"
      << "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n"
      << "<text class=\"title\" x=\"" << Number(width / 2)
      << "\" y=\"26\" text-anchor=\"middle\" font-size=\"16\" font-weight=\"bold\">"
      << Escaped(Fitted(chart.title, title_chars)) << "</text>\n"
      << "<text class=\"subtitle\" x=\"" << Number(width / 2)
      << "\" y=\"46\" text-anchor=\"middle\">" << Escaped(Fitted(chart.subtitle, line_chars))
      << "</text>\n";

  // Grid, ticks and their values.
  svg << "<g stroke=\"#dddddd\" stroke-width=\"1\">\n";
  for (double x : x_axis.Ticks()) {
    svg << "<line x1=\"" << px(x) << "\" y1=\"" << Number(top) << "\" x2=\"" << px(x) << "\" y2=\""
        << Number(bottom) << "\"/>\n";
  }
  for (double y : y_axis.Ticks()) {
    svg << "<line x1=\"" << Number(left) << "\" y1=\"" << py(y) << "\" x2=\"" << Number(right)
        << "\" y2=\"" << py(y) << "\"/>\n";
  }
  svg << "</g>\n";
  if (chart.zero_line && y_axis.low <= 0 && y_axis.high >= 0) {
    svg << "<line class=\"zero-line\" x1=\"" << Number(left) << "\" y1=\"" << py(0) << "\" x2=\""
        << Number(right) << "\" y2=\"" << py(0)
        << "\" stroke=\"#555555\" stroke-width=\"1\" stroke-dasharray=\"4 3\"/>\n";
  }
  svg << "<g stroke=\"black\" stroke-width=\"1\" fill=\"none\">\n"
      << "<rect class=\"plot-area\" x=\"" << Number(left) << "\" y=\"" << Number(top)
      << "\" width=\"" << Number(right - left) << "\" height=\"" << Number(bottom - top)
      << "\"/>\n";
  for (double x : x_axis.Ticks()) {
    svg << "<line x1=\"" << px(x) << "\" y1=\"" << Number(bottom) << "\" x2=\"" << px(x)
        << "\" y2=\"" << Number(bottom + 5) << "\"/>\n";
  }
  for (double y : y_axis.Ticks()) {
    svg << "<line x1=\"" << Number(left - 5) << "\" y1=\"" << py(y) << "\" x2=\"" << Number(left)
        << "\" y2=\"" << py(y) << "\"/>\n";
  }
  svg << "</g>\n<g>\n";
  for (double x : x_axis.Ticks()) {
    svg << "<text x=\"" << px(x) << "\" y=\"" << Number(bottom + 19) << "\" text-anchor=\"middle\">"
        << Number(x, x_axis.Decimals()) << "</text>\n";
  }
  for (double y : y_axis.Ticks()) {
    svg << "<text x=\"" << Number(left - 8) << "\" y=\"" << Number(std::stod(py(y)) + 4)
        << "\" text-anchor=\"end\">" << Number(y, y_axis.Decimals()) << "</text>\n";
  }
  const size_t x_label_chars = static_cast<size_t>((right - left) / kLegendCharWidth);
  const size_t y_label_chars = static_cast<size_t>((bottom - top) / kLegendCharWidth);
  svg << "<text class=\"x-label\" x=\"" << Number((left + right) / 2) << "\" y=\""
      << Number(bottom + 42) << "\" text-anchor=\"middle\">"
      << Escaped(Fitted(chart.x_label, x_label_chars)) << "</text>\n"
      << "<text class=\"y-label\" transform=\"translate(22 " << Number((top + bottom) / 2)
      << ") rotate(-90)\" text-anchor=\"middle\">" << Escaped(Fitted(chart.y_label, y_label_chars))
      << "</text>\n"
      << "</g>\n";

  // The series: a line through the points, and a marker for each point
  // with its values.
  const std::vector<Style> styles = Styles(chart.series);
  for (size_t s = 0; s < chart.series.size(); ++s) {
    const ChartSeries& one = chart.series[s];
    const Style& style = styles[s];
    std::vector<ChartPoint> joined = one.points;
    std::stable_sort(joined.begin(), joined.end(), [&](const ChartPoint& a, const ChartPoint& b) {
      return one.join_by_y ? a.y < b.y : a.x < b.x;
    });
    svg << "<g class=\"series\" data-set=\"" << one.data_set << "\" data-x=\""
        << Escaped(one.x_field) << "\" data-y=\"" << Escaped(one.y_field)
        << "\">\n<polyline fill=\"none\" stroke=\"" << style.colour << "\" stroke-width=\"1.5\"";
    if (!style.dash.empty()) svg << " stroke-dasharray=\"" << style.dash << '"';
    svg << " points=\"";
    for (size_t i = 0; i < joined.size(); ++i) {
      svg << (i == 0 ? "" : " ") << px(joined[i].x) << ',' << py(joined[i].y);
    }
    svg << "\"/>\n";
    for (const ChartPoint& point : one.points) {
      const std::string x = Shortest(point.x);
      const std::string y = Shortest(point.y);
      svg << "<circle class=\"point\" data-point=\"" << point.number << "\" data-x=\"" << x
          << "\" data-y=\"" << y << "\" cx=\"" << px(point.x) << "\" cy=\"" << py(point.y)
          << "\" r=\"3.5\" fill=\"" << style.colour << "\"><title>"
          << Escaped(one.legend.empty() ? one.y_field : one.legend) << ", point " << point.number
          << ": " << Escaped(one.x_field) << ' ' << x << ", " << Escaped(one.y_field) << ' ' << y
          << "</title></circle>\n";
    }
    svg << "</g>\n";
  }

  // The legend, beside the plot area; what does not fit below it is
  // counted.
  const auto room =
      static_cast<size_t>(std::max(1.0, std::floor((bottom - top - 10) / kLegendLine)));
  svg << "<g class=\"legend\">\n";
  for (size_t s = 0; s < chart.series.size(); ++s) {
    const double y = top + 10 + kLegendLine * static_cast<double>(s);
    if (s + 1 == room && chart.series.size() > room) {
      svg << "<text x=\"" << Number(right + 20) << "\" y=\"" << Number(y + 4) << "\">and "
          << chart.series.size() - s << " more</text>\n";
      break;
    }
    const Style& style = styles[s];
    svg << "<g class=\"legend-entry\">\n<line x1=\"" << Number(right + 20) << "\" y1=\""
        << Number(y) << "\" x2=\"" << Number(right + 44) << "\" y2=\"" << Number(y)
        << "\" stroke=\"" << style.colour << "\" stroke-width=\"1.5\"";
    if (!style.dash.empty()) svg << " stroke-dasharray=\"" << style.dash << '"';
    svg << "/>\n<circle cx=\"" << Number(right + 32) << "\" cy=\"" << Number(y)
        << "\" r=\"3.5\" fill=\"" << style.colour << "\"/>\n<text x=\"" << Number(right + 52)
        << "\" y=\"" << Number(y + 4) << "\">"
        << Escaped(Fitted(chart.series[s].legend, legend_chars)) << "</text>\n</g>\n";
  }
  svg << "</g>\n";
  if (chart.not_finite > 0) {
    svg << "<text x=\"" << Number(left) << "\" y=\"" << Number(height - 8) << "\">"
        << chart.not_finite << (chart.not_finite == 1 ? " value is" : " values are")
        << " not finite and not drawn</text>\n";
  }
  svg << "</svg>\n";
  return svg.str();
}

}  // namespace morvex::inspect
