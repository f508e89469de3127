// The components of the pure component directory by number, as STOFF.DAT
// holds them: whether a number is held and its texts, for naming the
// components of a data set.
#ifndef MORVEX_INSPECT_COMPONENT_NAMES_H_
#define MORVEX_INSPECT_COMPONENT_NAMES_H_

#include <cstdint>
#include <string>
#include <vector>

#include "inspect/inspect_files.h"
#include "inspect/records.h"

namespace morvex::inspect {

class ComponentNames {
 public:
  // STOFF.DAT as the name file of `files` names it; a directory not built
  // holds no component.
  explicit ComponentNames(BankFiles& files);

  // Whether the directory was built (STOFF.DAT exists and holds record 1).
  bool built() const { return last_number_ >= 0; }
  // Whether component `number` has its record: a number from 1 to the last
  // one of record 1 whose record is there and not all zero (a number the
  // export left out).
  bool Holds(int64_t number) const;
  // Its texts T1, T3, T2 and T4 as stored, blanks at their ends dropped and
  // empty ones left out; none when the directory does not hold it.
  std::vector<std::string> Texts(int64_t number) const;

 private:
  RecordSource stoff_;
  int64_t last_number_ = -1;
  // What Holds found for each number from 0 to the last: -1 not asked yet.
  mutable std::vector<signed char> held_;
};

}  // namespace morvex::inspect

#endif  // MORVEX_INSPECT_COMPONENT_NAMES_H_
