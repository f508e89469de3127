// An x-y chart drawn as an SVG picture, written as text: a title and a
// subtitle, a plot area with a grid, ticks and their values, the axes'
// labels, one series of markers joined by a line for each curve, and a
// legend beside the plot area naming each curve. Every point is a marker
// that carries its stored values (data-x, data-y and a tooltip), so that a
// reader of the file, or a test, finds each one; the plot area is the rect
// of class "plot-area", the legend the group of class "legend".
#ifndef MORVEX_INSPECT_SVG_CHART_H_
#define MORVEX_INSPECT_SVG_CHART_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace morvex::inspect {

struct ChartPoint {
  int64_t number = 0;  // the point's number in its data set, from 1
  float x = 0;
  float y = 0;
};

struct ChartSeries {
  std::string legend;   // "liquid (x1)"
  std::string x_field;  // the stored fields drawn: "x1"
  std::string y_field;  // "pointValue1"
  int64_t data_set = 0;
  std::vector<ChartPoint> points;
  // The line joins the points in the order of their vertical values (a
  // phase's composition against the temperature), else of their horizontal
  // ones.
  bool join_by_y = false;
};

struct Chart {
  std::string title;
  std::string subtitle;
  std::string x_label;  // "x1, y1 (ETHANOL)"
  std::string y_label;  // "T / °C"
  std::vector<ChartSeries> series;
  // A dashed line at y = 0 where the vertical axis reaches it; with
  // `with_zero` the axis is made to reach it (an excess quantity, zero for
  // the pure components).
  bool zero_line = false;
  bool with_zero = false;
  int64_t not_finite = 0;  // values left out, said below the plot area
  int width = 780;
  int height = 500;
};

// The smallest picture that still has room for its plot area.
inline constexpr int kChartMinWidth = 320;
inline constexpr int kChartMinHeight = 240;
inline constexpr int kChartMaxSide = 10000;

// The characters of a title that fit a picture `width` wide; a longer one
// is cut.
size_t ChartTitleCharacters(int width);
// The characters of a UTF-8 text.
size_t TitleCharacters(const std::string& title);

// The picture as SVG text (UTF-8).
std::string DrawChart(const Chart& chart);

}  // namespace morvex::inspect

#endif  // MORVEX_INSPECT_SVG_CHART_H_
