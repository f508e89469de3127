/*
 * Turns the kind a user types into a BankKind and back into its shown name, and sends a finished
 * report to its stream as JSON or text. ParseKind compares with KindName, so each name the
 * inspector shows is also one it takes.
 */
#include "inspect/inspector.h"

#include <cctype>
#include <string>

#include "config/file_set.h"

namespace morvex::inspect {
namespace {

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

void Output::Write(const Json& report) const {
  if (json) {
    WriteJson(out, report);
  } else {
    WriteText(out, report);
  }
}

BankKind ParseKind(const std::string& name) {
  const std::string upper = Upper(name);
  for (int kind = 1; kind <= kKindCount; ++kind) {
    const auto bank_kind = static_cast<BankKind>(kind);
    if (upper == std::to_string(kind) || upper == KindName(bank_kind)) return bank_kind;
  }
  if (upper == "STOFF") return BankKind::kComponentDirectory;
  throw UsageError("no kind is called " + name +
                   "; the kinds are COMPONENT, JOURNAL, VLE, LLE, HE, ACT, GLE, CPE (or 1 to 8)");
}

std::string KindName(BankKind kind) {
  if (kind == BankKind::kComponentDirectory) return "COMPONENT";
  if (kind == BankKind::kJournal) return "JOURNAL";
  std::string code(BankCode(kind));
  // Blanks in front of the code are cut off; an all-blank code would make substr throw.
  return code.substr(code.find_first_not_of(' '));
}

}  // namespace morvex::inspect
