// The GLE bank.
//
// Header line (2I1,I3,2I2,2I1,F10.4,I2,2I1,I2,5I5,I6,I4), values in the
// order taken:
//   componentCount n (I1), kindCode (I1), pointCount np (I3),
//   typeCode (I2), headerNumber1 (I2), headerNumber2, headerNumber3 (I1),
//   headerValue (F10.4), headerNumber4 (I2), headerNumber5,
//   headerNumber6 (I1), headerNumber7 (I2), headerNumber8 (I5), n component
//   numbers, two 2-byte integers not kept.
// A header line with np of 0 or less is read over. A data set with n of 1 or
// less has its data lines read and is shown as empty, not stored; a data set
// is numbered only once its data lines are read.
// Data line (8F12.5): pointValue, x1..x(n-1) and, when typeCode carries y,
// y1..y(n-1).
//
// Packed data set, from its start element s:
//   s..s+3     componentCount (8 bytes)
//   s+4..s+7   kindCode (8 bytes)
//   s+8..s+11  pointCount (8 bytes)
//   s+12..s+15 typeCode (8 bytes)
//   s+16..s+19 headerNumber1 (8 bytes)
//   per point pointValue, x1 and, when typeCode carries y, y1, ...,
//   x(n-1), y(n-1) (single reals); then two zero elements. The records are
//   written up to the one holding the next free element, at most eleven.
//
// DataSetIndexFile record (160 bytes):
//   OFFSET SIZE TYPE  FIELD
//      0     8  i64   componentCount
//      8     8  i64   kindCode
//     16     8  i64   pointCount
//     24     8  i64   typeCode
//     32     8  i64   headerNumber1
//     40     8  i64   headerNumber2
//     48     8  i64   headerNumber3
//     56     8  i64   headerNumber4
//     64     8  f64   headerValue
//     72     8  i64   headerNumber5
//     80     8  i64   headerNumber6
//     88     8  i64   headerNumber7
//     96     8  i64   headerNumber8
//    104    32  i64   component slots 1-4
//    136    24        zero
#include "banks/gle_bank.h"

#include <algorithm>

#include "banks/mixture_bank.h"

namespace morvex {
namespace {

constexpr int kGleComponentSlots = 4;

// The points of a data set carry y as well as x when its typeCode is 0 or
// more and ends in the digit 2 or 3.
bool CarriesY(int64_t type_code) {
  return type_code >= 0 && (type_code % 10 == 2 || type_code % 10 == 3);
}

// The data line: pointValue, x1..x(n-1) and, when the data set carries y,
// y1..y(n-1).
void GleDataLineOrder(const HeaderValues& header, int64_t, PointSlots* slots) {
  const int64_t compositions = CompositionCount(header, kGleComponentSlots);
  slots->Add(PointValue::kPointValue, PointSlotType::kReal);
  for (int64_t c = 0; c < compositions; ++c) slots->Add(XValue(c), PointSlotType::kReal);
  if (!CarriesY(header[HeaderField::kTypeCode])) return;
  for (int64_t c = 0; c < compositions; ++c) slots->Add(YValue(c), PointSlotType::kReal);
}

// The packed point interleaves x and y by component.
void GlePackedOrder(const HeaderValues& header, int64_t, PointSlots* slots) {
  const int64_t compositions = CompositionCount(header, kGleComponentSlots);
  const bool carries_y = CarriesY(header[HeaderField::kTypeCode]);
  slots->Add(PointValue::kPointValue, PointSlotType::kReal);
  for (int64_t c = 0; c < compositions; ++c) {
    slots->Add(XValue(c), PointSlotType::kReal);
    if (carries_y) slots->Add(YValue(c), PointSlotType::kReal);
  }
}

MixtureBankDescription MakeGleBank() {
  using F = HeaderField;
  MixtureBankDescription bank;
  bank.code = "GLE";
  bank.header_layout = "2I1,I3,2I2,2I1,F10.4,I2,2I1,I2,5I5,I6,I4";
  bank.header_steps = {
      {F::kComponentCount, HeaderRead::kInteger}, {F::kKindCode, HeaderRead::kInteger},
      {F::kPointCount, HeaderRead::kInteger},     {F::kTypeCode, HeaderRead::kInteger},
      {F::kHeaderNumber1, HeaderRead::kInteger},  {F::kHeaderNumber2, HeaderRead::kInteger},
      {F::kHeaderNumber3, HeaderRead::kInteger},  {F::kHeaderValue, HeaderRead::kReal},
      {F::kHeaderNumber4, HeaderRead::kInteger},  {F::kHeaderNumber5, HeaderRead::kInteger},
      {F::kHeaderNumber6, HeaderRead::kInteger},  {F::kHeaderNumber7, HeaderRead::kInteger},
      {F::kHeaderNumber8, HeaderRead::kInteger},  {F::kComponentNumber1, HeaderRead::kComponents},
      {F::kNotKept, HeaderRead::kShort},          {F::kNotKept, HeaderRead::kShort},
  };
  bank.data_layout = "8F12.5";
  bank.data_line_order = GleDataLineOrder;
  bank.packed_order = GlePackedOrder;
  bank.component_slots = kGleComponentSlots;
  bank.first_cleared_slot = 3;
  bank.packed_header = {
      {0, F::kComponentCount, BinaryType::kI64}, {8, F::kKindCode, BinaryType::kI64},
      {16, F::kPointCount, BinaryType::kI64},    {24, F::kTypeCode, BinaryType::kI64},
      {32, F::kHeaderNumber1, BinaryType::kI64},
  };
  bank.packed_header_elements = 20;
  bank.records_written = RecordsWritten::kToNextFreeElement;
  bank.header_failure = HeaderFailure::kEndsRun;
  bank.header_skip = HeaderSkip::kNoPoints;
  bank.reports_empty_data_sets = true;
  bank.data_line_failure_ends_run = true;
  bank.index_record_length = kGleIndexRecordLength;
  bank.index_record = {
      {0, F::kComponentCount, BinaryType::kI64},     {8, F::kKindCode, BinaryType::kI64},
      {16, F::kPointCount, BinaryType::kI64},        {24, F::kTypeCode, BinaryType::kI64},
      {32, F::kHeaderNumber1, BinaryType::kI64},     {40, F::kHeaderNumber2, BinaryType::kI64},
      {48, F::kHeaderNumber3, BinaryType::kI64},     {56, F::kHeaderNumber4, BinaryType::kI64},
      {64, F::kHeaderValue, BinaryType::kF64},       {72, F::kHeaderNumber5, BinaryType::kI64},
      {80, F::kHeaderNumber6, BinaryType::kI64},     {88, F::kHeaderNumber7, BinaryType::kI64},
      {96, F::kHeaderNumber8, BinaryType::kI64},     {104, F::kComponentNumber1, BinaryType::kI64},
      {112, F::kComponentNumber2, BinaryType::kI64}, {120, F::kComponentNumber3, BinaryType::kI64},
      {128, F::kComponentNumber4, BinaryType::kI64},
  };
  bank.number_check_message = "WRONG DATA SET NUMBER";
  bank.initial_count_label = "     INITIAL STORED GLE DATA SETS = ";
  bank.initial_count_width = 5;
  bank.final_count_width = 7;
  return bank;
}

}  // namespace

const MixtureBankDescription& GleBank() {
  static const MixtureBankDescription kBank = MakeGleBank();
  return kBank;
}

void BuildGleBank(BuildContext& context) { BuildMixtureBank(context, GleBank()); }

void StartGleBank(BuildContext& context) { StartMixtureBank(context, GleBank()); }

}  // namespace morvex
