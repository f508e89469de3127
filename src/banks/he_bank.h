// The HE and CPE banks: heats of mixing and heat capacities of mixtures of up
// to five components. Both banks read exports of one layout and are built the
// same way; only the bank code, the console texts and the files differ.
#ifndef MORVEX_BANKS_HE_BANK_H_
#define MORVEX_BANKS_HE_BANK_H_

#include "banks/mixture_codec.h"

namespace morvex {

struct BuildContext;  // config/build_context.h

const MixtureBankDescription& HeBank();
const MixtureBankDescription& CpeBank();

// Builds the HE bank from its export (menu item 5).
void BuildHeBank(BuildContext& context);
// Starts the build before the bank's reference file is built.
void StartHeBank(BuildContext& context);
// Builds the CPE bank from its export (menu item 8).
void BuildCpeBank(BuildContext& context);
// Starts the build before the bank's reference file is built.
void StartCpeBank(BuildContext& context);

}  // namespace morvex

#endif  // MORVEX_BANKS_HE_BANK_H_
