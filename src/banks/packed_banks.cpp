/*
 * Picks a mixture bank's description by switching on its kind and passes on the accessor's own
 * object, not a copy.
 */
#include "banks/packed_banks.h"

#include "banks/gle_bank.h"
#include "banks/he_bank.h"
#include "banks/lle_bank.h"
#include "banks/vle_bank.h"

namespace morvex {

const MixtureBankDescription* MixtureBankOf(BankKind kind) {
  switch (kind) {
    case BankKind::kVle:
      return &VleBank();
    case BankKind::kLle:
      return &LleBank();
    case BankKind::kHe:
      return &HeBank();
    case BankKind::kGle:
      return &GleBank();
    case BankKind::kCpe:
      return &CpeBank();
    // A kind added without its own case ends here as null, with no -Wswitch warning.
    default:
      return nullptr;
  }
}

}  // namespace morvex
