/*
 * Turns a bank's description into decisions and sizes without keeping state between calls, so the
 * same header gets the same answer each time. FateOf asks ReadsOver first and Outside second, and
 * only then looks for empty data sets. For the layout, a caller adds up PointElements over the
 * points, and ElementsTaken puts the header and trailing zeros around that sum. RecordsToWrite
 * instead starts from the element after the last value, before the trailing zeros.
 */
#include "banks/mixture_rules.h"

#include <algorithm>

namespace morvex {

DataSetFate MixtureRules::FateOf(const HeaderValues& header, CountsFrom from) const {
  // Must come before the limits: a GLE header with 9 components and 0 points is read over, not
  // refused.
  if (ReadsOver(header)) return DataSetFate::kReadOver;
  if (!Outside(header, from).empty()) return DataSetFate::kBeyondLimits;
  // Negative component counts were refused above, so only 0 and 1 get here.
  if (bank_.reports_empty_data_sets && header[HeaderField::kComponentCount] <= 1) {
    return DataSetFate::kEmpty;
  }
  return DataSetFate::kStored;
}

bool MixtureRules::ReadsOver(const HeaderValues& header) const {
  switch (bank_.header_skip) {
    case HeaderSkip::kNone:
      return false;
    case HeaderSkip::kNoComponents:
      // Only exactly 0 is read over; a negative component count goes on to Outside and is refused
      // there.
      return header[HeaderField::kComponentCount] == 0;
    case HeaderSkip::kNoPoints:
      return header[HeaderField::kPointCount] <= 0;
  }
  return false;
}

HeaderField MixtureRules::ReadOverCount() const {
  return bank_.header_skip == HeaderSkip::kNoPoints ? HeaderField::kPointCount
                                                    : HeaderField::kComponentCount;
}

CountsOutside MixtureRules::Outside(const HeaderValues& header, CountsFrom from) const {
  CountsOutside outside;
  const int64_t components = header[HeaderField::kComponentCount];
  if (components < 0 || components > bank_.component_slots) {
    outside.Add({HeaderField::kComponentCount, components, 0, bank_.component_slots, false});
  }
  const int64_t points = header[HeaderField::kPointCount];
  const int64_t phases = header[HeaderField::kPhaseCount];
  // A bank with max_phases of 0 has its phase count ignored, whatever the header holds.
  const bool has_phases = bank_.max_phases > 0;
  // Both negative checks precede both upper checks, which fixes the count that is named first: 200
  // points and -1 phases in an LLE export report the phases. CountsOutside has room for three
  // entries, so a check of a further field needs a larger array.
  if (from == CountsFrom::kExport && bank_.rejects_negative_counts) {
    if (points < 0) outside.Add({HeaderField::kPointCount, points, 0, bank_.max_points, true});
    if (has_phases && phases < 0) {
      outside.Add({HeaderField::kPhaseCount, phases, 0, bank_.max_phases, true});
    }
  }
  if (points > bank_.max_points) {
    outside.Add({HeaderField::kPointCount, points, 0, bank_.max_points, false});
  }
  if (has_phases && phases > bank_.max_phases) {
    outside.Add({HeaderField::kPhaseCount, phases, 0, bank_.max_phases, false});
  }
  return outside;
}

std::string MixtureRules::OutsideText(const CountOutside& count) const {
  const std::string code(bank_.code);
  const std::string value = std::to_string(count.value);
  // One text covers both sides of the range, so `below` is not consulted and Outside leaves it
  // false even for -1.
  if (count.field == HeaderField::kComponentCount) {
    const std::string slots = std::to_string(bank_.component_slots);
    return "COMPONENT COUNT " + value + " IS OUTSIDE 0 TO " + slots + ", THE " + code +
           " BANK HAS " + slots + " COMPONENT SLOTS";
  }
  const bool points = count.field == HeaderField::kPointCount;
  const std::string name = points ? "POINT COUNT " : "PHASE COUNT ";
  const std::string per = points ? "POINTS PER " : "PHASES PER ";
  if (count.below) return name + value + " IS BELOW 0, THE FEWEST " + per + code + " DATA SET";
  return name + value + " IS ABOVE " + std::to_string(count.most) + ", THE MOST " + per + code +
         " DATA SET";
}

int64_t MixtureRules::DataLines(const HeaderValues& header) {
  return std::max<int64_t>(0, header[HeaderField::kPointCount]);
}

int64_t MixtureRules::PointElements(const HeaderValues& header, int64_t phase_mask) const {
  PointSlots order;
  bank_.packed_order(header, phase_mask, &order);
  int64_t elements = 0;
  // A real takes two elements, any other slot one.
  for (const PointSlot& slot : order) elements += slot.type == PointSlotType::kReal ? 2 : 1;
  return elements;
}

int64_t MixtureRules::ElementsTaken(int64_t point_elements) const {
  // For LLE, 100 points of 28 elements take 2800 + 12 = 2812 and fit in 2816; 101 points take 2840
  // and do not.
  return bank_.packed_header_elements + point_elements + (bank_.trailing_zero_elements ? 2 : 0);
}

int64_t MixtureRules::RecordsToWrite(const HeaderValues& header, int64_t next_element) const {
  switch (bank_.records_written) {
    case RecordsWritten::kToTrailingElements: {
      // The bank's own bound counts 4n elements per point; it is kept where
      // it reaches the two trailing elements and raised where it would not.
      const int64_t bound =
          (12 + 4 * header[HeaderField::kComponentCount] * header[HeaderField::kPointCount]) /
              kElementsPerBlock +
          2;
      const int64_t reach = next_element / kElementsPerBlock + 1;  // record of element q+1
      // A stored data set may have a negative point count, which can pull the bound below 1; reach
      // still gives at least one record.
      return std::min<int64_t>(kWorkAreaBlocks, std::max(bound, reach));
    }
    case RecordsWritten::kAlwaysEleven:
      return kWorkAreaBlocks;
    case RecordsWritten::kToNextFreeElement:
      // With next_element at kElementsPerBlock - 2 this gives 2 records, with one less it gives 1.
      return std::min<int64_t>(kWorkAreaBlocks, (next_element + 2) / kElementsPerBlock + 1);
  }
  return kWorkAreaBlocks;
}

std::string MixtureRules::NumberedDataSet(int64_t number, int64_t header_line) {
  return "DATA SET " + std::to_string(number) + " (HEADER LINE " + std::to_string(header_line) +
         ")";
}

std::string MixtureRules::DataSetOfLine(int64_t header_line) {
  return "THE DATA SET OF HEADER LINE " + std::to_string(header_line);
}

std::string MixtureRules::EndsAfterText(int64_t lines_read, int64_t lines,
                                        std::string_view data_set) {
  return "THE EXPORT ENDS AFTER " + std::to_string(lines_read) + " OF THE " +
         std::to_string(lines) + " DATA LINES OF " + std::string(data_set);
}

std::string MixtureRules::DoesNotFitText(std::string_view data_set) {
  return std::string(data_set) + " DOES NOT FIT THE WORK AREA OF " +
         std::to_string(kWorkAreaElements) + " ELEMENTS";
}

}  // namespace morvex
