// The packed banks by kind: the one place that says which description a
// VLE, LLE, HE, GLE or CPE bank is read and written with, for the builder's
// checks and the inspector alike.
#ifndef MORVEX_BANKS_PACKED_BANKS_H_
#define MORVEX_BANKS_PACKED_BANKS_H_

#include "banks/mixture_codec.h"
#include "config/file_set.h"

namespace morvex {

// The mixture bank of a kind (VLE, LLE, HE, GLE, CPE); null for the others.
const MixtureBankDescription* MixtureBankOf(BankKind kind);

}  // namespace morvex

#endif  // MORVEX_BANKS_PACKED_BANKS_H_
