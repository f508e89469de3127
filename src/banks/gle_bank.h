// The GLE bank: gas-liquid solubility data sets of two to four components.
#ifndef MORVEX_BANKS_GLE_BANK_H_
#define MORVEX_BANKS_GLE_BANK_H_

#include "banks/mixture_codec.h"

namespace morvex {

struct BuildContext;  // config/build_context.h

const MixtureBankDescription& GleBank();

// Builds the GLE bank from its export (menu item 7).
void BuildGleBank(BuildContext& context);
// Starts the build before the bank's reference file is built.
void StartGleBank(BuildContext& context);

}  // namespace morvex

#endif  // MORVEX_BANKS_GLE_BANK_H_
