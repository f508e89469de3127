// morvex-inspect resume: where to go on after an interrupted update of a
// packed bank (VLE, LLE, HE, GLE, CPE). A killed update leaves the bank with
// the first data sets of its export, in whole batches, after the data sets
// stored before it; resume finds how many of the export's leading data sets
// the bank holds byte for byte as its last data sets, and from which line
// of the export the next update stores nothing twice.
#ifndef MORVEX_INSPECT_RESUME_COMMAND_H_
#define MORVEX_INSPECT_RESUME_COMMAND_H_

#include <ostream>
#include <string>

#include "config/file_set.h"
#include "inspect/inspect_files.h"
#include "inspect/inspector.h"

namespace morvex::inspect {

// resume KIND [--output FILE]: compares the kind's export (the name file's
// MixtureInputFile) with its bank. The export's data sets are packed as the
// build packs them (header, points and trailing elements, and the index
// record) and compared with the bank's stored bytes; the largest k for
// which the bank's last k data sets are the export's first k is reported,
// with the line of the export after the k-th data set. With `output_path`
// the export's comment lines and its lines from that one on are written to
// that file, whole or not at all (nothing is written when every data set is
// stored). A bank that check finds damaged in the data sets compared, and
// the kinds rebuilt whole at every build (COMPONENT, JOURNAL, ACT), are a
// UsageError.
// A warning goes to `warnings`: the first data set the next update stores
// takes a component number from a header line before the line it starts
// from, so that it is stored otherwise than in an uninterrupted build.
int Resume(BankFiles& files, BankKind kind, const std::string& output_path, const Output& output,
           std::ostream& warnings);

}  // namespace morvex::inspect

#endif  // MORVEX_INSPECT_RESUME_COMMAND_H_
