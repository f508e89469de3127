// The VLE bank.
//
// Header line (2I1,I3,F10.2,5I5,I6,I4,2I5), values in the order taken:
//   componentCount n (I1), kindCode (I1), pointCount np (I3),
//   headerValue (F10.2), headerNumber (I5), n component numbers,
//   two 2-byte integers not kept, shortValue1, shortValue2 (2-byte).
// Data line (8F10.0): x1..x(n-1), y1..y(n-1), pointValue1, pointValue2.
//
// Packed data set, from its start element s:
//   s..s+3    componentCount (8 bytes)
//   s+4..s+7  kindCode (8 bytes)
//   s+8..s+9  low 4 bytes of pointCount
//   per point x1, y1, ..., x(n-1), y(n-1), pointValue1 and, when kindCode
//   is 9, pointValue2 (single reals); then two zero elements.
//
// DataSetIndexFile record (96 bytes):
//   OFFSET SIZE TYPE  FIELD
//      0     8  i64   componentCount
//      8     8  i64   kindCode
//     16     8  i64   pointCount
//     24     8  i64   headerNumber
//     32     8  f64   headerValue
//     40    32  i64   component slots 1-4
//     72     2  i16   shortValue1
//     74     2  i16   shortValue2
//     76    20        zero
#include "banks/vle_bank.h"

#include <algorithm>
#include <string>

#include "banks/mixture_bank.h"

namespace morvex {
namespace {

constexpr int kVleComponentSlots = 4;
constexpr int64_t kPointValue2Kind = 9;  // kindCode whose points keep pointValue2

// The data line: x1..x(n-1), y1..y(n-1), pointValue1, pointValue2 (read from
// every line, kept for kind 9 only).
void VleDataLineOrder(const HeaderValues& header, int64_t, PointSlots* slots) {
  const int64_t compositions = CompositionCount(header, kVleComponentSlots);
  for (int64_t c = 0; c < compositions; ++c) slots->Add(XValue(c), PointSlotType::kReal);
  for (int64_t c = 0; c < compositions; ++c) slots->Add(YValue(c), PointSlotType::kReal);
  slots->Add(PointValue::kPointValue1, PointSlotType::kReal);
  slots->Add(PointValue::kPointValue2, PointSlotType::kReal);
}

// The packed point interleaves x and y by component.
void VlePackedOrder(const HeaderValues& header, int64_t, PointSlots* slots) {
  const int64_t compositions = CompositionCount(header, kVleComponentSlots);
  for (int64_t c = 0; c < compositions; ++c) {
    slots->Add(XValue(c), PointSlotType::kReal);
    slots->Add(YValue(c), PointSlotType::kReal);
  }
  slots->Add(PointValue::kPointValue1, PointSlotType::kReal);
  if (header[HeaderField::kKindCode] == kPointValue2Kind) {
    slots->Add(PointValue::kPointValue2, PointSlotType::kReal);
  }
}

// pointValue2 is read from every data line and kept for kind code 9 alone.
std::string VleNotKeptReason(const HeaderValues& header, PointValue, int64_t) {
  return "ONLY KIND CODE " + std::to_string(kPointValue2Kind) +
         " KEEPS pointValue2, AND THE HEADER LINE GIVES KIND CODE " +
         std::to_string(header[HeaderField::kKindCode]) + "; KIND CODE " +
         std::to_string(kPointValue2Kind) + " WAS PROBABLY MEANT, OR THE FIELD LEFT BLANK";
}

MixtureBankDescription MakeVleBank() {
  using F = HeaderField;
  MixtureBankDescription bank;
  bank.code = "VLE";
  bank.header_layout = "2I1,I3,F10.2,5I5,I6,I4,2I5";
  bank.header_steps = {
      {F::kComponentCount, HeaderRead::kInteger}, {F::kKindCode, HeaderRead::kInteger},
      {F::kPointCount, HeaderRead::kInteger},     {F::kHeaderValue, HeaderRead::kReal},
      {F::kHeaderNumber, HeaderRead::kInteger},   {F::kComponentNumber1, HeaderRead::kComponents},
      {F::kNotKept, HeaderRead::kShort},          {F::kNotKept, HeaderRead::kShort},
      {F::kShortValue1, HeaderRead::kShort},      {F::kShortValue2, HeaderRead::kShort},
  };
  bank.data_layout = "8F10.0";
  bank.data_line_order = VleDataLineOrder;
  bank.packed_order = VlePackedOrder;
  bank.not_kept_reason = VleNotKeptReason;
  bank.component_slots = kVleComponentSlots;
  bank.first_cleared_slot = 3;
  bank.packed_header = {
      {0, F::kComponentCount, BinaryType::kI64},
      {8, F::kKindCode, BinaryType::kI64},
      {16, F::kPointCount, BinaryType::kLow32},
  };
  bank.packed_header_elements = 10;
  bank.records_written = RecordsWritten::kToTrailingElements;
  bank.header_failure = HeaderFailure::kEndsRun;
  bank.index_record_length = kVleIndexRecordLength;
  bank.index_record = {
      {0, F::kComponentCount, BinaryType::kI64},    {8, F::kKindCode, BinaryType::kI64},
      {16, F::kPointCount, BinaryType::kI64},       {24, F::kHeaderNumber, BinaryType::kI64},
      {32, F::kHeaderValue, BinaryType::kF64},      {40, F::kComponentNumber1, BinaryType::kI64},
      {48, F::kComponentNumber2, BinaryType::kI64}, {56, F::kComponentNumber3, BinaryType::kI64},
      {64, F::kComponentNumber4, BinaryType::kI64}, {72, F::kShortValue1, BinaryType::kI16},
      {74, F::kShortValue2, BinaryType::kI16},
  };
  bank.number_check_message = "WRONG DATA SET NUMBER";
  bank.initial_count_label = "     INITIAL STORED VLE DATA SETS = ";
  bank.initial_count_width = 7;
  bank.final_count_width = 7;
  return bank;
}

}  // namespace

const MixtureBankDescription& VleBank() {
  static const MixtureBankDescription kBank = MakeVleBank();
  return kBank;
}

void BuildVleBank(BuildContext& context) { BuildMixtureBank(context, VleBank()); }

void StartVleBank(BuildContext& context) { StartMixtureBank(context, VleBank()); }

}  // namespace morvex
