/*
 * Holds the menu table that ties each kind to its text and builders. It is made on the first call
 * and then shared by reference. The mixture banks have the same reference builder and each add a
 * start builder; the first two kinds have neither.
 */
#include "dialogue/kind_table.h"

#include "banks/act_bank.h"
#include "banks/gle_bank.h"
#include "banks/he_bank.h"
#include "banks/lle_bank.h"
#include "banks/vle_bank.h"
#include "directory/component_directory.h"
#include "directory/journal_file.h"
#include "directory/reference_file.h"

namespace morvex {

const std::array<KindRow, kKindCount>& KindTable() {
  // The number in a menu text must equal the value of its kind: a typed 3 sets flag 2, which the
  // row whose kind has value 3 reads back.
  static const std::array<KindRow, kKindCount> kTable = {{
      {BankKind::kComponentDirectory, "1.  PURE COMPONENT DIRECTORY FILES", nullptr,
       BuildComponentDirectory},
      {BankKind::kJournal, "2.  LITERATURE JOURNAL FILE", nullptr, BuildJournalFile},
      {BankKind::kVle, "3.  VLE DATA BANK FILES", BuildReferenceFile, BuildVleBank, StartVleBank},
      {BankKind::kLle, "4.  LLE DATA BANK FILES", BuildReferenceFile, BuildLleBank, StartLleBank},
      {BankKind::kHe, "5.  HE DATA BANK FILES", BuildReferenceFile, BuildHeBank, StartHeBank},
      {BankKind::kAct, "6.  ACT DATA BANK FILES", BuildReferenceFile, BuildActBank, StartActBank},
      {BankKind::kGle, "7.  GLE DATA BANK FILES", BuildReferenceFile, BuildGleBank, StartGleBank},
      {BankKind::kCpe, "8.  CPE DATA BANK FILES", BuildReferenceFile, BuildCpeBank, StartCpeBank},
  }};
  return kTable;
}

}  // namespace morvex
