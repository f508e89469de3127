// The VLE bank: vapour-liquid equilibrium data sets of up to four components.
#ifndef MORVEX_BANKS_VLE_BANK_H_
#define MORVEX_BANKS_VLE_BANK_H_

#include "banks/mixture_codec.h"

namespace morvex {

struct BuildContext;  // config/build_context.h

const MixtureBankDescription& VleBank();

// Builds the VLE bank from its export (menu item 3).
void BuildVleBank(BuildContext& context);
// Starts the build before the bank's reference file is built.
void StartVleBank(BuildContext& context);

}  // namespace morvex

#endif  // MORVEX_BANKS_VLE_BANK_H_
