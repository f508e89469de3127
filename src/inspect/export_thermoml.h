// export KIND --format thermoml --output DIR: the data sets of the mixture
// banks as ThermoML documents, the IUPAC standard XML for thermophysical
// property data. ThermoML holds one citation per document, so each
// reference entry of a bank gets one document, DIR/<BANK>-<entry>.xml, with
// a Compound per component its data sets name and a PureOrMixtureData per
// data set; the ACT bank, which keeps no reference entry with its values,
// gets one document, DIR/ACT.xml. The values leave in the standard's units
// (K, kPa, kJ/mol, J/K/mol) through the profile of quantities; a field the
// profile gives no meaning is left out with a remark, and so is a data set
// whose property has no meaning (a comment in its document, a note).
#ifndef MORVEX_INSPECT_EXPORT_THERMOML_H_
#define MORVEX_INSPECT_EXPORT_THERMOML_H_

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "config/file_set.h"
#include "inspect/inspect_files.h"
#include "inspect/number_range.h"
#include "inspect/profile.h"

namespace morvex::inspect {

// The ThermoML text Property-MethodID carries where the bank keeps no
// method, and the remark every document makes on its fixed choices.
extern const char kThermoMlMethodNotRecorded[];

// The number of significant digits of a number's text ("0.0190" and
// "1.90e-2" are 3, "0" is 1): what nPropDigits, nVarDigits and nConstrDigits
// say of a value written as its shortest text, a lower bound of the digits
// measured.
int SignificantDigits(std::string_view text);

// Where the documents go: `folder`, which must exist; a document already
// there is replaced only with `force`. Each document is written whole or
// not at all, one at a time; every refusal is met before the first is
// written.
struct ThermoMlTarget {
  std::string folder;
  bool force = false;
};

// The documents of the mixture banks `kinds` (each its data sets in
// `range`; ACT its sets), one line per document written to `out`. Kinds not
// built are passed over with a note on `notes` where `skip_unbuilt` (export
// ALL), refused otherwise; so is each data set left out. UsageError for
// what it refuses (and where every data set asked for is left out): status
// 2.
int ExportThermoMl(BankFiles& files, const std::vector<BankKind>& kinds, const NumberRange& range,
                   const Profile& profile, const ThermoMlTarget& target, bool skip_unbuilt,
                   std::ostream& out, std::ostream& notes);

}  // namespace morvex::inspect

#endif  // MORVEX_INSPECT_EXPORT_THERMOML_H_
