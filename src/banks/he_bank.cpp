// The HE and CPE banks.
//
// Header line (2I1,I3,2F10.4,7I5,I6,I4,I5), values in the order taken:
//   componentCount n (I1), kindCode (I1), pointCount np (I3),
//   headerValue1, headerValue2 (F10.4), headerNumber (I5), n component
//   numbers, headerNumber2, two 2-byte integers not kept, trailingNumber.
// A header line with n = 0 (a blank line reads so) is read over, and a
// header line that cannot be read ends the build as the end of the export
// does. Data line (7F10.4): x1..x(n-1), pointValue.
//
// Packed data set, from its start element s:
//   s..s+3     componentCount (8 bytes)
//   s+4..s+7   kindCode (8 bytes)
//   s+8..s+11  pointCount (8 bytes)
//   s+12..s+13 low 4 bytes of headerNumber
//   per point x1, ..., x(n-1), pointValue (single reals); then two zero
//   elements. Eleven records are written from the start record.
//
// DataSetIndexFile record (128 bytes):
//   OFFSET SIZE TYPE  FIELD
//      0     8  i64   componentCount
//      8     8  i64   kindCode
//     16     8  i64   pointCount
//     24     8  i64   headerNumber
//     32     8  f64   headerValue1
//     40     8  f64   headerValue2
//     48     8  i64   headerNumber2
//     56    40  i64   component slots 1-5
//     96     8  i64   trailingNumber
//    104    24        zero
#include "banks/he_bank.h"

#include <algorithm>

#include "banks/mixture_bank.h"

namespace morvex {
namespace {

constexpr int kHeComponentSlots = 5;

// The data line and the packed point alike: x1..x(n-1), pointValue.
void HePointOrder(const HeaderValues& header, int64_t, PointSlots* slots) {
  const int64_t compositions = CompositionCount(header, kHeComponentSlots);
  for (int64_t c = 0; c < compositions; ++c) {
    slots->Add(XValue(c), PointSlotType::kReal);
  }
  slots->Add(PointValue::kPointValue, PointSlotType::kReal);
}

MixtureBankDescription MakeHeLayoutBank(std::string_view code,
                                        std::string_view initial_count_label) {
  using F = HeaderField;
  MixtureBankDescription bank;
  bank.code = code;
  bank.header_layout = "2I1,I3,2F10.4,7I5,I6,I4,I5";
  bank.header_steps = {
      {F::kComponentCount, HeaderRead::kInteger},
      {F::kKindCode, HeaderRead::kInteger},
      {F::kPointCount, HeaderRead::kInteger},
      {F::kHeaderValue1, HeaderRead::kReal},
      {F::kHeaderValue2, HeaderRead::kReal},
      {F::kHeaderNumber, HeaderRead::kInteger},
      {F::kComponentNumber1, HeaderRead::kComponents},
      {F::kHeaderNumber2, HeaderRead::kInteger},
      {F::kNotKept, HeaderRead::kShort},
      {F::kNotKept, HeaderRead::kShort},
      {F::kTrailingNumber, HeaderRead::kInteger},
  };
  bank.data_layout = "7F10.4";
  bank.data_line_order = HePointOrder;
  bank.packed_order = HePointOrder;
  bank.component_slots = kHeComponentSlots;
  bank.first_cleared_slot = 3;
  bank.packed_header = {
      {0, F::kComponentCount, BinaryType::kI64},
      {8, F::kKindCode, BinaryType::kI64},
      {16, F::kPointCount, BinaryType::kI64},
      {24, F::kHeaderNumber, BinaryType::kLow32},
  };
  bank.packed_header_elements = 14;
  bank.records_written = RecordsWritten::kAlwaysEleven;
  bank.header_failure = HeaderFailure::kEndsBuild;
  bank.header_skip = HeaderSkip::kNoComponents;
  bank.index_record_length = kHeIndexRecordLength;
  bank.index_record = {
      {0, F::kComponentCount, BinaryType::kI64},    {8, F::kKindCode, BinaryType::kI64},
      {16, F::kPointCount, BinaryType::kI64},       {24, F::kHeaderNumber, BinaryType::kI64},
      {32, F::kHeaderValue1, BinaryType::kF64},     {40, F::kHeaderValue2, BinaryType::kF64},
      {48, F::kHeaderNumber2, BinaryType::kI64},    {56, F::kComponentNumber1, BinaryType::kI64},
      {64, F::kComponentNumber2, BinaryType::kI64}, {72, F::kComponentNumber3, BinaryType::kI64},
      {80, F::kComponentNumber4, BinaryType::kI64}, {88, F::kComponentNumber5, BinaryType::kI64},
      {96, F::kTrailingNumber, BinaryType::kI64},
  };
  bank.number_check_message = "WRONG DATA SET NUMBER";
  bank.initial_count_label = initial_count_label;
  bank.initial_count_width = 7;
  bank.final_count_width = 7;
  return bank;
}

}  // namespace

const MixtureBankDescription& HeBank() {
  static const MixtureBankDescription kBank =
      MakeHeLayoutBank("HE", "     INITIAL STORED HE DATA SETS = ");
  return kBank;
}

const MixtureBankDescription& CpeBank() {
  static const MixtureBankDescription kBank =
      MakeHeLayoutBank("CPE", "     INITIAL STORED CPE DATA SETS = ");
  return kBank;
}

void BuildHeBank(BuildContext& context) { BuildMixtureBank(context, HeBank()); }

void StartHeBank(BuildContext& context) { StartMixtureBank(context, HeBank()); }

void BuildCpeBank(BuildContext& context) { BuildMixtureBank(context, CpeBank()); }

void StartCpeBank(BuildContext& context) { StartMixtureBank(context, CpeBank()); }

}  // namespace morvex
