// What an export holds that builds but is probably wrong: the findings that
// the builds warn of on standard error and that morvex-inspect check-export
// lists, each described once here: its kind, its place (the line, the
// columns, the data set) and its text, which says what looks wrong and what
// was probably meant. The readers of the exports note them as they read;
// nothing they note changes what is read, stored or shown.
#ifndef MORVEX_COMMON_EXPORT_FINDINGS_H_
#define MORVEX_COMMON_EXPORT_FINDINGS_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/console.h"

namespace morvex {

enum class FindingKind : uint8_t {
  kSplitDigits,       // digits of a numeric field split by blanks: a column shift
  kCutShort,          // the last line, without a line end, stops inside a field
  kReadOver,          // a line that is not blank read over as a header of nothing
  kNotKept,           // values given in columns the build reads and does not keep
  kUnreadText,        // text after the component block that ends the reading
  kBlockCount,        // more or fewer component blocks than the count line says
  kBeyondRange,       // a value beyond the range of the real it is stored in
  kNonFinite,         // a NaN or Infinity token
  kComposition,       // a mole fraction outside 0 to 1, or one phase's above 1 in all
  kUnknownComponent,  // a component number the component directory does not hold
  kBlankHeader,       // a blank line stored as a data set without points (VLE, LLE)
  kCount,
};
inline constexpr size_t kFindingKindCount = static_cast<size_t>(FindingKind::kCount);

// The kind in words, as the count of a repeated finding names it: "A DIGIT
// GROUP SPLIT BY BLANKS".
std::string_view FindingKindTitle(FindingKind kind);

struct Finding {
  FindingKind kind = FindingKind::kSplitDigits;
  int64_t line = 0;      // of the export, from 1; 0 for the export as a whole
  int first_column = 0;  // 1-based; 0 for the whole line
  int last_column = 0;
  int64_t data_set = 0;  // the data set of a mixture bank it lies in; 0 for none
  std::string what;      // what looks wrong and what was probably meant
};
using FindingList = std::vector<Finding>;

// "VLE MixtureInputFile vle.txt LINE 12 COLUMNS 21-30, DATA SET 3: <what>",
// the place as an input error report gives it.
std::string FindingText(std::string_view role, std::string_view path, const Finding& finding);

// How many findings of one kind an export's warnings show; the others are
// counted, and the count of each kind is given at the end.
inline constexpr int64_t kFindingsShownPerKind = 20;

// "VLE MixtureInputFile vle.txt: 180 MORE FINDINGS OF A DIGIT GROUP SPLIT BY
// BLANKS, NOT SHOWN (200 IN ALL)": the end of a kind's findings beyond those
// shown.
std::string MoreFindingsText(std::string_view role, std::string_view path, FindingKind kind,
                             int64_t all);

// The warnings of one export on standard error: " WARNING: " and the
// finding's text, for the first kFindingsShownPerKind of each kind; the
// rest are counted and summed up by Finish.
class WarningLog {
 public:
  // `console`, `role` and `path` must outlive the log.
  WarningLog(Console& console, std::string_view role, std::string_view path)
      : console_(console), role_(role), path_(path) {}

  void Add(const Finding& finding);
  // Each of `findings`, the data set `data_set` named in those that name
  // none (0: left as they are).
  void Add(std::span<const Finding> findings, int64_t data_set = 0);
  // The count of every kind with findings beyond those shown; once.
  void Finish();

 private:
  Console& console_;
  std::string_view role_;
  std::string_view path_;
  std::array<int64_t, kFindingKindCount> counts_{};
  bool finished_ = false;
};

// The findings in a numeric field that its full reading took (a field that
// is not a plain number: see plain_fields.h), each noted in *findings for
// line `line`, columns first..last:
//   - digits split by blanks (a digit or decimal point on both sides of a
//     run of blanks), read as one number;
//   - a NaN or Infinity token;
//   - for a real (`real`), a value beyond the range of the real it is
//     stored in (`single`: 4 bytes), or a value not zero below its smallest
//     normal value.
// `value` is what the field reads as.
void NoteNumberField(std::string_view field, bool real, double value, bool single, int64_t line,
                     int first_column, int last_column, FindingList* findings);

// The finding of the export's last line, without a line end, that stops at
// column `length` inside the field of columns first..last.
Finding CutShortFinding(int64_t line, size_t length, int first_column, int last_column);

// The place of the last digit of the number in a real field with
// `decimals` implied decimals, as a power of ten (0.3334: -4; 1.2E-5: -6;
// the digits 25 with 4 implied decimals: -4). 0 for a field that holds no
// digit or is not a number.
int LastDecimalPower(std::string_view field, int decimals);

}  // namespace morvex

#endif  // MORVEX_COMMON_EXPORT_FINDINGS_H_
