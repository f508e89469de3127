#include "inspect/findings.h"

namespace morvex::inspect {

// What a finding's message says with its numbers left out: findings that
// say the same of other data sets (records, lines) are of one kind.
std::string KindOfMessage(const std::string& message) {
  std::string kind;
  for (char c : message) {
    if (c >= '0' && c <= '9') {
      if (kind.empty() || kind.back() != '#') kind += '#';
    } else {
      kind += c;
    }
  }
  return kind;
}

// What findings of one kind are about, for the line that counts those not
// shown: "data sets", "lines", ...
std::string FoundAbout(const std::string& kind) {
  if (kind.find("data set #") != std::string::npos) return "data sets";
  if (kind.rfind("line key #", 0) == 0) return "line keys";
  if (kind.rfind("line #", 0) == 0) return "lines";
  if (kind.rfind("set #", 0) == 0) return "sets";
  return "findings";
}

// 2999980 as "2,999,980".
std::string Grouped(int64_t number) {
  const std::string digits = std::to_string(number);
  const size_t sign = number < 0 ? 1 : 0;
  std::string grouped = digits.substr(0, sign);
  for (size_t i = sign; i < digits.size(); ++i) {
    if (i > sign && (digits.size() - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  return grouped;
}

}  // namespace morvex::inspect
