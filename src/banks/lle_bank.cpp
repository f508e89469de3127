// The LLE bank.
//
// Header line (5I5,F10.4,5I5,I6,I4,I5), values in the order taken:
//   componentCount n, pointCount np, phaseCount nph, headerNumber1,
//   headerNumber2 (I5), headerValue (F10.4), n component numbers, two
//   integers not kept, trailingNumber.
// Every header line is a data set, a blank one too (n = np = 0; a warning
// says so). A negative point or phase count is beyond the limits.
// Data line (I5,F10.3,13F10.6): phaseMask, pointValue, then x(p, c) for the
// phases p = 1..nph and the components c = 1..n-1, phase after phase. Bit
// p-1 of phaseMask set: phase p is present at the point. The values of the
// absent phases are read and not stored.
//
// Packed data set, from its start element s:
//   s..s+3     componentCount (8 bytes)
//   s+4..s+7   pointCount (8 bytes)
//   s+8..s+11  phaseCount (8 bytes)
//   per point:
//     e        low 2 bytes of phaseMask
//     e+1      0
//     e+2..e+3 pointValue (single real)
//     then for each phase present x(p, 1)..x(p, n-1) (single reals)
//   The data set ends with its last value: no zero elements follow it, and
//   the largest ones do not fit the WorkArea. Eleven records are written
//   from the start record.
//
// DataSetIndexFile record (112 bytes):
//   OFFSET SIZE TYPE  FIELD
//      0     8  i64   componentCount
//      8     8  i64   pointCount
//     16     8  i64   phaseCount
//     24     8  i64   headerNumber1
//     32     8  f64   headerValue
//     40     8  i64   headerNumber2
//     48    40  i64   component slots 1-5
//     88     8  i64   trailingNumber
//     96    16        zero
#include "banks/lle_bank.h"

#include <algorithm>
#include <string>

#include "banks/mixture_bank.h"

namespace morvex {
namespace {

constexpr int kLleComponentSlots = 5;
constexpr int kLlePhases = 3;

int64_t Phases(const HeaderValues& header) {
  return std::clamp<int64_t>(header[HeaderField::kPhaseCount], 0, kLlePhases);
}

// The data line: phaseMask, pointValue, then x(p, c) of every phase, present
// or not, phase after phase.
void LleDataLineOrder(const HeaderValues& header, int64_t, PointSlots* slots) {
  const int64_t compositions = CompositionCount(header, kLleComponentSlots);
  slots->Add(PointValue::kPhaseMask, PointSlotType::kInteger);
  slots->Add(PointValue::kPointValue, PointSlotType::kReal);
  for (int64_t p = 0; p < Phases(header); ++p) {
    for (int64_t c = 0; c < compositions; ++c) {
      slots->Add(PhaseXValue(p, c), PointSlotType::kReal);
    }
  }
}

// The packed point: the mask's low 2 bytes, a zero element, pointValue, then
// the x values of the phases the mask marks present (mask bits from bit nph
// upwards are ignored).
void LlePackedOrder(const HeaderValues& header, int64_t phase_mask, PointSlots* slots) {
  const int64_t compositions = CompositionCount(header, kLleComponentSlots);
  slots->Add(PointValue::kPhaseMask, PointSlotType::kInteger);
  slots->Add(PointValue::kNone, PointSlotType::kZero);
  slots->Add(PointValue::kPointValue, PointSlotType::kReal);
  for (int64_t p = 0; p < Phases(header); ++p) {
    if (((phase_mask >> p) & 1) == 0) continue;
    for (int64_t c = 0; c < compositions; ++c) {
      slots->Add(PhaseXValue(p, c), PointSlotType::kReal);
    }
  }
}

// The composition values of a phase the mask marks absent are read and not
// kept: given, they point to a mask that leaves out a phase.
std::string LleNotKeptReason(const HeaderValues&, PointValue value, int64_t phase_mask) {
  const int64_t phase =
      (static_cast<int64_t>(value) - static_cast<int64_t>(PointValue::kPhaseX11)) / 4 + 1;
  return "PHASE " + std::to_string(phase) + " IS ABSENT BY THE LINE'S PHASE MASK " +
         std::to_string(phase_mask) +
         ", SO ITS COMPOSITION VALUES ARE READ AND NOT KEPT; A PHASE MASK THAT MARKS PHASE " +
         std::to_string(phase) + " PRESENT (" +
         std::to_string(phase_mask | (int64_t{1} << (phase - 1))) +
         ") WAS PROBABLY MEANT, OR THOSE VALUES LEFT 0";
}

MixtureBankDescription MakeLleBank() {
  using F = HeaderField;
  MixtureBankDescription bank;
  bank.code = "LLE";
  bank.header_layout = "5I5,F10.4,5I5,I6,I4,I5";
  bank.header_steps = {
      {F::kComponentCount, HeaderRead::kInteger},
      {F::kPointCount, HeaderRead::kInteger},
      {F::kPhaseCount, HeaderRead::kInteger},
      {F::kHeaderNumber1, HeaderRead::kInteger},
      {F::kHeaderNumber2, HeaderRead::kInteger},
      {F::kHeaderValue, HeaderRead::kReal},
      {F::kComponentNumber1, HeaderRead::kComponents},
      {F::kNotKept, HeaderRead::kInteger},
      {F::kNotKept, HeaderRead::kInteger},
      {F::kTrailingNumber, HeaderRead::kInteger},
  };
  bank.data_layout = "I5,F10.3,13F10.6";
  bank.data_line_order = LleDataLineOrder;
  bank.packed_order = LlePackedOrder;
  bank.not_kept_reason = LleNotKeptReason;
  bank.component_slots = kLleComponentSlots;
  bank.first_cleared_slot = 3;
  bank.max_phases = kLlePhases;
  bank.rejects_negative_counts = true;
  bank.packed_header = {
      {0, F::kComponentCount, BinaryType::kI64},
      {8, F::kPointCount, BinaryType::kI64},
      {16, F::kPhaseCount, BinaryType::kI64},
  };
  bank.packed_header_elements = 12;
  bank.trailing_zero_elements = false;
  bank.records_written = RecordsWritten::kAlwaysEleven;
  bank.header_failure = HeaderFailure::kEndsRun;
  bank.index_record_length = kLleIndexRecordLength;
  bank.index_record = {
      {0, F::kComponentCount, BinaryType::kI64},    {8, F::kPointCount, BinaryType::kI64},
      {16, F::kPhaseCount, BinaryType::kI64},       {24, F::kHeaderNumber1, BinaryType::kI64},
      {32, F::kHeaderValue, BinaryType::kF64},      {40, F::kHeaderNumber2, BinaryType::kI64},
      {48, F::kComponentNumber1, BinaryType::kI64}, {56, F::kComponentNumber2, BinaryType::kI64},
      {64, F::kComponentNumber3, BinaryType::kI64}, {72, F::kComponentNumber4, BinaryType::kI64},
      {80, F::kComponentNumber5, BinaryType::kI64}, {88, F::kTrailingNumber, BinaryType::kI64},
  };
  bank.number_check_message = "DATA SET NUMBER ERROR";
  bank.initial_count_label = "     INITIAL STORED LLE DATA SETS= ";
  bank.initial_count_width = 5;
  bank.final_count_width = 5;
  return bank;
}

}  // namespace

const MixtureBankDescription& LleBank() {
  static const MixtureBankDescription kBank = MakeLleBank();
  return kBank;
}

void BuildLleBank(BuildContext& context) { BuildMixtureBank(context, LleBank()); }

void StartLleBank(BuildContext& context) { StartMixtureBank(context, LleBank()); }

}  // namespace morvex
