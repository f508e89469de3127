// The menu as a table: one row per kind, in menu order, with its menu text
// and the builders the dialogue runs for it.
#ifndef MORVEX_DIALOGUE_KIND_TABLE_H_
#define MORVEX_DIALOGUE_KIND_TABLE_H_

#include <array>
#include <string_view>

#include "config/build_context.h"
#include "config/file_set.h"

namespace morvex {

struct KindRow {
  BankKind kind;
  std::string_view menu_text;  // after the five leading blanks
  // Runs first for the mixture banks: the bank's reference file. Null for the
  // directory and journal kinds.
  Builder build_reference;
  // The kind's own builder.
  Builder build;
  // Starts the kind's build before its reference file (null: nothing to
  // start): the build then goes on from what it started.
  Builder start = nullptr;
};

const std::array<KindRow, kKindCount>& KindTable();

}  // namespace morvex

#endif  // MORVEX_DIALOGUE_KIND_TABLE_H_
