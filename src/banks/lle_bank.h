// The LLE bank: liquid-liquid equilibrium data sets of up to five components
// in up to three phases.
#ifndef MORVEX_BANKS_LLE_BANK_H_
#define MORVEX_BANKS_LLE_BANK_H_

#include "banks/mixture_bank.h"
#include "config/build_context.h"

namespace morvex {

const MixtureBankDescription& LleBank();

// Builds the LLE bank from its export (menu item 4).
void BuildLleBank(BuildContext& context);

}  // namespace morvex

#endif  // MORVEX_BANKS_LLE_BANK_H_
