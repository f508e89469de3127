// morvex-inspect check: every invariant a reader of the bank relies on,
// kind by kind, and the name file's lines that a build would refuse.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "config/pass_check.h"
#include "inspect/checks.h"
#include "inspect/command_arguments.h"
#include "inspect/command_table.h"
#include "inspect/component_names.h"
#include "inspect/findings.h"
#include "inspect/inspector.h"
#include "inspect/records.h"

namespace morvex::inspect {
namespace {

// Whether any file that a build of `kinds` writes is there.
bool AnyFileThere(BankFiles& files, const std::vector<BankKind>& kinds) {
  for (BankKind kind : kinds) {
    std::vector<FileRole> roles;
    switch (kind) {
      case BankKind::kComponentDirectory:
        roles = {FileRole::kStoffDat, FileRole::kStoffAs1, FileRole::kStoffAs2,
                 FileRole::kStoffAs3};
        break;
      case BankKind::kJournal:
        roles = {FileRole::kJournalDat};
        break;
      default:
        roles = {FileRole::kReferenceFile, FileRole::kPointerFile, FileRole::kPackedDataFile,
                 FileRole::kDataSetIndexFile};
        break;
    }
    BankFileSet& set = files.Set(kind);
    for (FileRole role : roles) {
      if (files.State(set.Planned(role).path).exists) return true;
    }
  }
  return false;
}

}  // namespace

int Check(BankFiles& files, const std::vector<BankKind>& kinds, const Output& output) {
  std::vector<BankKind> chosen = kinds;
  if (chosen.empty()) {
    for (int kind = 1; kind <= kKindCount; ++kind) chosen.push_back(static_cast<BankKind>(kind));
  }
  Findings findings;
  Json report = {{"kinds", Json::array()}};
  // The component numbers of the packed banks' data sets are looked up in
  // the component directory, where it is built.
  std::optional<ComponentNames> names;
  if (std::any_of(chosen.begin(), chosen.end(),
                  [](BankKind kind) { return IsMixtureBank(kind) && kind != BankKind::kAct; })) {
    names.emplace(files);
  }
  const ComponentNames* directory = names && names->built() ? &*names : nullptr;
  // The name file: a file a build writes that another line names too would
  // be written over (the builder refuses such a pass).
  KindSelection selected{};
  for (BankKind kind : chosen) selected[static_cast<size_t>(static_cast<int>(kind) - 1)] = true;
  const std::vector<SharedFile> shared =
      FindSharedFiles(files.names(), files.file_system(), selected, files.name_file());
  // Nothing built and nothing wrong with the name file: there is nothing to
  // check, which is said rather than passed.
  if (shared.empty() && !AnyFileThere(files, chosen)) {
    throw UsageError("no file of " +
                     std::string(kinds.empty() ? "the data bank" : "the kinds named") +
                     " exists where the name file puts it: nothing is checked");
  }
  for (BankKind kind : chosen) {
    for (const SharedFile& pair : shared) {
      if (pair.written.kind != kind) continue;
      findings.NameFileViolation(
          pair.written.label, pair.written.path,
          "name-file line " + std::to_string(pair.written.line) + " names the same file as line " +
              std::to_string(pair.other.line) + " (" + pair.other.label +
              (pair.other.written ? "), which a build writes too" : "), which the run reads") +
              "; the builder refuses to build it");
    }
    std::string checked;
    switch (kind) {
      case BankKind::kComponentDirectory:
        checked = CheckComponentDirectory(files, findings);
        break;
      case BankKind::kJournal:
        checked = CheckEntryFile(SourceOf(files, kind, FileRole::kJournalDat), findings);
        break;
      case BankKind::kAct:
        checked = CheckActBank(files, findings);
        break;
      default:
        checked = CheckMixtureBank(files, kind, findings, directory);
        break;
    }
    if (IsMixtureBank(kind)) {
      const RecordSource reference = SourceOf(files, kind, FileRole::kReferenceFile);
      if (reference.exists) checked += "; reference file: " + CheckEntryFile(reference, findings);
    }
    // Each kind is written once checked: what it keeps is its findings
    // shown, so that a large bank's check shows its first kinds while it
    // reads the others.
    Json found = findings.TakeShown();
    if (output.json) {
      report["kinds"].push_back(
          {{"kind", KindName(kind)}, {"checked", checked}, {"findings", std::move(found)}});
      continue;
    }
    for (const Json& item : found) {
      output.out << item["severity"].get<std::string>() << ": " << item["file"].get<std::string>()
                 << " " << item["path"].get<std::string>();
      if (!item.contains("more")) {
        output.out << " record " << item["record"].get<int64_t>() << " byte "
                   << item["byte"].get<uint64_t>();
      }
      output.out << ": " << item["message"].get<std::string>() << '\n';
    }
    std::string name = KindName(kind) + ":";
    name.resize(std::max<size_t>(name.size(), 11), ' ');
    output.out << name << checked << '\n';
    output.out.flush();
  }
  const int64_t violations = findings.count("violation");
  const int64_t warnings = findings.count("warning");
  if (output.json) {
    report["violations"] = violations;
    report["warnings"] = warnings;
    output.Write(report);
  } else {
    output.out << Plural(violations, "violation", "violations") << ", "
               << Plural(warnings, "warning", "warnings") << '\n';
  }
  return violations == 0 ? 0 : 1;
}

namespace {

CommandRun AddCheck(CLI::App& command, CommonOptions& common) {
  auto kinds = std::make_shared<std::vector<std::string>>();
  command.add_option("kinds", *kinds, "COMPONENT, JOURNAL, VLE, LLE, HE, ACT, GLE, CPE");
  AddJsonFlag(command, common);
  return [kinds](const Invocation& run) {
    BankFiles files = run.Bank();
    return Check(files, KindsOf(*kinds), run.output());
  };
}

}  // namespace

const CommandRow kCheckCommand{
    "check", "checks every invariant a reader relies on (all kinds, or those named)", AddCheck};

}  // namespace morvex::inspect
