// The findings of check: each violation and warning with where it lies,
// kept in the order found, the first few of each kind shown and the others
// counted, so that a bank of millions of data sets with one fault stays
// readable and the memory bounded.
#ifndef MORVEX_INSPECT_FINDINGS_H_
#define MORVEX_INSPECT_FINDINGS_H_

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "inspect/records.h"
#include "inspect/report.h"

namespace morvex::inspect {

// A violation or warning, where it lies and what it says.
struct Finding {
  const char* severity = "";  // "violation" or "warning"
  const RecordSource* file = nullptr;
  int64_t record = 0;
  uint64_t byte = 0;
  std::string message;
};

// A finding made while a piece of the bank is checked on a worker, kept
// until this thread takes it in the order of the bank.
using FoundList = std::vector<Finding>;

// What a finding's message says with its numbers left out: findings that
// say the same of other data sets (records, lines) are of one kind.
std::string KindOfMessage(const std::string& message);
// What findings of one kind are about, for the line that counts those not
// shown: "data sets", "lines", ...
std::string FoundAbout(const std::string& kind);
// 2999980 as "2,999,980".
std::string Grouped(int64_t number);

// The violations and warnings of the kind being checked, in the order
// found. Of each kind of finding (the same severity, file and message but
// for its numbers) the first kShownOfAKind are kept and the rest counted,
// so that a bank of millions of data sets with the same fault shows 20 of
// them and a count: the memory stays bounded, the totals count them all.
class Findings {
 public:
  static constexpr int64_t kShownOfAKind = 20;

  // For a reader that refuses a damaged bank: only the first violation is
  // kept (as check writes it), warnings not at all, and the check stops at
  // the first violation where it can (stopped()).
  static Findings FirstViolationOnly() {
    Findings findings;
    findings.first_violation_only_ = true;
    return findings;
  }
  bool keeps_warnings() const { return !first_violation_only_; }
  bool stopped() const { return first_violation_.has_value(); }
  const std::optional<std::string>& first_violation() const { return first_violation_; }

  void Violation(const RecordSource& file, int64_t record, uint64_t byte, std::string message) {
    Add({"violation", &file, record, byte, std::move(message)});
  }
  void Warning(const RecordSource& file, int64_t record, uint64_t byte, std::string message) {
    Add({"warning", &file, record, byte, std::move(message)});
  }
  void Add(Finding finding) {
    if (first_violation_only_) {
      if (std::string_view(finding.severity) == "violation" && !first_violation_) {
        first_violation_ = finding.file->label + " " + finding.file->path + " record " +
                           std::to_string(finding.record) + " byte " +
                           std::to_string(finding.byte) + ": " + finding.message;
      }
      return;
    }
    Keep(finding.severity, finding.file->label, finding.file->path, finding.message, [&] {
      return Json{{"severity", finding.severity}, {"file", finding.file->label},
                  {"path", finding.file->path},   {"record", finding.record},
                  {"byte", finding.byte},         {"message", finding.message}};
    });
  }
  void AddAll(FoundList& found) {
    for (Finding& finding : found) Add(std::move(finding));
    found.clear();
  }

  // A finding about the name file rather than a record of the file.
  void NameFileViolation(const std::string& label, const std::string& path, std::string message) {
    Keep("violation", label, path, message, [&] {
      return Json{
          {"severity", "violation"}, {"file", label}, {"path", path}, {"record", 0}, {"byte", 0},
          {"message", message}};
    });
  }

  // The findings kept since the last call, each kind cut short by a line
  // after its last one shown that counts the others; they are let go.
  Json TakeShown() {
    Json shown = Json::array();
    for (Kept& kept : kept_) {
      shown.push_back(std::move(kept.item));
      const Kind& kind = kinds_[kept.kind];
      if (kept.last_shown && kind.count > kShownOfAKind) {
        const int64_t more = kind.count - kShownOfAKind;
        shown.push_back({{"severity", kind.severity},
                         {"file", kind.label},
                         {"path", kind.path},
                         {"more", more},
                         {"message", "and " + Grouped(more) + " more " + kind.about + " like it"}});
      }
    }
    kept_.clear();
    kinds_.clear();
    return shown;
  }

  int64_t count(const std::string& severity) const {
    return severity == "violation" ? violations_ : warnings_;
  }

 private:
  struct Kind {
    std::string severity;
    std::string label;
    std::string path;
    std::string about;  // "data sets"
    int64_t count = 0;
  };
  struct Kept {
    std::string kind;
    Json item;
    bool last_shown = false;  // the kShownOfAKind-th of its kind
  };

  template <typename MakeItem>
  void Keep(const std::string& severity, const std::string& label, const std::string& path,
            const std::string& message, MakeItem make_item) {
    ++(severity == "violation" ? violations_ : warnings_);
    const std::string pattern = KindOfMessage(message);
    std::string key = severity + '\0' + label + '\0' + pattern;
    Kind& kind = kinds_[key];
    if (++kind.count > kShownOfAKind) return;
    if (kind.count == 1) kind = {severity, label, path, FoundAbout(pattern), 1};
    kept_.push_back({std::move(key), make_item(), kind.count == kShownOfAKind});
  }

  std::map<std::string, Kind> kinds_;
  std::vector<Kept> kept_;
  int64_t violations_ = 0;
  int64_t warnings_ = 0;
  bool first_violation_only_ = false;
  std::optional<std::string> first_violation_;
};

}  // namespace morvex::inspect

#endif  // MORVEX_INSPECT_FINDINGS_H_
