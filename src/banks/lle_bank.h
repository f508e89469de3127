// The LLE bank: liquid-liquid equilibrium data sets of up to five components
// in up to three phases.
#ifndef MORVEX_BANKS_LLE_BANK_H_
#define MORVEX_BANKS_LLE_BANK_H_

#include "banks/mixture_codec.h"

namespace morvex {

struct BuildContext;  // config/build_context.h

const MixtureBankDescription& LleBank();

// Builds the LLE bank from its export (menu item 4).
void BuildLleBank(BuildContext& context);
// Starts the build before the bank's reference file is built.
void StartLleBank(BuildContext& context);

}  // namespace morvex

#endif  // MORVEX_BANKS_LLE_BANK_H_
