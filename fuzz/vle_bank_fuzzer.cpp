// Builds the VLE bank (with its reference file) from an arbitrary export over arbitrary existing
// files; the input format and the checks are those of builder_harness.h.
#include "builder_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return morvex::fuzz::FuzzBuilder(morvex::BankKind::kVle, data, size);
}
