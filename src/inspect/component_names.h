// The components of the pure component directory by number and by text, as
// the inspector names them beside the component numbers of a data set: each
// component's texts from its STOFF.DAT record (T1, T3, T2, T4, blanks
// trimmed, the blank ones left out).
#ifndef MORVEX_INSPECT_COMPONENT_NAMES_H_
#define MORVEX_INSPECT_COMPONENT_NAMES_H_

#include <cstdint>
#include <map>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "banks/mixture_codec.h"
#include "inspect/inspect_files.h"
#include "inspect/report.h"

namespace morvex::inspect {

class ComponentNames {
 public:
  // Reads every component record of STOFF.DAT, when the directory is built
  // (a STOFF.DAT that does not exist names nothing). A STOFF.DAT that exists
  // and cannot be read throws UsageError.
  explicit ComponentNames(BankFiles& files);

  // True when STOFF.DAT exists.
  bool built() const { return built_; }

  // Whether component `number` has its record: a number from 1 to the last
  // one record 1 counts whose record is there and not all zero (a number the
  // export left out is not held).
  bool Holds(int64_t number) const { return held_.count(number) != 0; }
  // The numbers it holds, in ascending order.
  const std::set<int64_t>& held() const { return held_; }

  // The texts of component `number`; empty when the directory does not hold it.
  const std::vector<std::string>& TextsOf(int64_t number) const;

  // The component numbers one of whose texts is `text`, compared without
  // regard to case or to blanks around it; in ascending order.
  std::vector<int64_t> Matching(std::string_view text) const;

  // "12 WATER, H2O": the number and its texts; the number alone when the
  // directory does not hold it.
  std::string Label(int64_t number) const;

  // The components `numbers` as JSON: [{"number": 12, "texts": [...]}, ...],
  // the texts one string "WATER, H2O" when `joined` (for the plain text).
  Json Describe(std::span<const int64_t> numbers, bool joined) const;

 private:
  bool built_ = false;
  std::map<int64_t, std::vector<std::string>> texts_;
  std::set<int64_t> held_;
};

// The component numbers of a mixture bank's data set: its component slots 1
// to componentCount (none when the count lies outside the bank's slots).
std::vector<int64_t> ComponentNumbersOf(const MixtureBankDescription& bank,
                                        const HeaderValues& values);

// The warning of check and check-export on a component number of
// `data_set` ("data set 3") that the built component directory does not
// hold.
std::string NotHeldWarning(int64_t component, const std::string& data_set);

// `text` without the blanks around it and in upper case: how texts are compared.
std::string ComparableText(std::string_view text);

}  // namespace morvex::inspect

#endif  // MORVEX_INSPECT_COMPONENT_NAMES_H_
