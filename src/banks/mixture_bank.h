// The build procedure shared by the VLE, LLE, HE, GLE and CPE banks, driven
// by a description of each bank (mixture_codec.h): its text layouts, the
// header values it keeps, its packed header and index record, its limits,
// its console texts and its few departures from the common procedure. The engine reads the
// bank's export data set by data set and appends each to the packed store.
//
// A data set becomes part of the bank in one write: its blocks, its
// PointerFile record 10+N and its DataSetIndexFile record are written and
// put on the disk first, then PointerFile records 9 and 10 together
// (DurableCommits). A run stopped at any moment, by a kill or a power cut,
// leaves the bank at its last such write.
#ifndef MORVEX_BANKS_MIXTURE_BANK_H_
#define MORVEX_BANKS_MIXTURE_BANK_H_

#include <cstdint>

#include "banks/mixture_codec.h"
#include "config/build_context.h"

namespace morvex {

// Builds the bank of `context.files` from its export as `bank` describes it.
// Closes the bank's four files before it returns.
// Builds the bank, going on from the build StartMixtureBank started, if any.
void BuildMixtureBank(BuildContext& context, const MixtureBankDescription& bank);
// Starts the bank's build in context.started: the reading of its export,
// its data sets found and converted ahead of the build, which stores them
// once BuildMixtureBank goes on.
void StartMixtureBank(BuildContext& context, const MixtureBankDescription& bank);

}  // namespace morvex

#endif  // MORVEX_BANKS_MIXTURE_BANK_H_
