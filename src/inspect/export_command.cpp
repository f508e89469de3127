/*
 * Parses the options of the export command and sends the run down one of four paths: thermoml
 * documents, a sqlite database, a bank's reference file, or one kind's data. The first two leave
 * early for their own writers. Export and ExportReference share one shape: the stored records are
 * checked, then WriteExport picks the destination and hands its stream to a lambda that calls the
 * exporter of the kind. That order matters, since a damaged bank must be refused before an output
 * file is touched.
 */
#include "inspect/export_command.h"

#include <CLI/CLI.hpp>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "common/columns.h"
#include "directory/journal_file.h"
#include "directory/reference_file.h"
#include "inspect/checks.h"
#include "inspect/command_arguments.h"
#include "inspect/command_table.h"
#include "inspect/export_kinds.h"
#include "inspect/export_sqlite.h"
#include "inspect/export_thermoml.h"
#include "inspect/inspect_files.h"
#include "inspect/output_file.h"
#include "inspect/records.h"

namespace morvex::inspect {

const char kValuesNotKept[] =
    "Values the files do not keep are written as 0 by export --format export:\n"
    "  VLE        the two integers after the component numbers; pointValue2 of a data set\n"
    "             whose kindCode is not 9\n"
    "  LLE        the two integers after the component numbers; the x values of the phases\n"
    "             a point's phaseMask marks absent\n"
    "  HE, CPE    the two integers after headerNumber2\n"
    "  GLE        the two integers after the component numbers\n"
    "  ACT        C6 and C7 (columns 61-65 are left blank)\n"
    "  JOURNAL, REFERENCE  the entry number in columns 1-4";

namespace {

// A damaged bank is not exported: the records the export reads must pass
// the checks of check, or nothing is written.
void RefuseWhatCheckFinds(BankFiles& files, BankKind kind, const NumberRange& range,
                          bool reference) {
  const std::optional<std::string> violation = FirstViolation(files, kind, range, reference);
  if (!violation) return;
  throw UsageError(*violation + "; morvex-inspect check " + KindName(kind) +
                   " reports it: nothing is exported");
}

// The export of `kind` written where `target` says: the console, standard
// output, or a file written whole that is no file of the bank, and the
// kind's own export (name-file line of `own_role`) only with --force.
template <typename Write>
int WriteExport(BankFiles& files, BankKind kind, FileRole own_role, ExportFormat format,
                const ExportTarget& target, Write write) {
  // A stream gets its lines as they are made, so a value refused halfway leaves the earlier lines
  // already sent; only the file branch below is whole or nothing.
  if (target.path.empty() || IsStandardOutput(target.path)) {
    write(*target.out);
    target.out->flush();
    return 0;
  }
  // Of the files the name file lists, just this line may be replaced, and then only with force and
  // in the kExport format: --force with --format csv still cannot overwrite it.
  const OwnExport own{PlanFileSet(kind, files.names()).Of(own_role).line, target.force,
                      format == ExportFormat::kExport};
  // Must come before WriteWhole: a path that names a bank file has to be refused while that file
  // is still intact.
  CheckOutputPath(files, target.path, own);
  WriteWhole(files.file_system(), target.path, true, write);
  return 0;
}

}  // namespace

// The match is by exact case, so CSV is refused although ALL and REFERENCE are accepted in either
// case. The command branches off thermoml and sqlite before calling this, so neither name has a
// value here.
ExportFormat ParseExportFormat(const std::string& name) {
  if (name == "export") return ExportFormat::kExport;
  if (name == "csv") return ExportFormat::kCsv;
  if (name == "json") return ExportFormat::kJson;
  throw UsageError("--format takes export, csv, json or thermoml, not " + name);
}

int Export(BankFiles& files, BankKind kind, const NumberRange& range, ExportFormat format,
           const ExportTarget& target, const ExportMeanings& meanings) {
  RefuseWhatCheckFinds(files, kind, range, false);
  return WriteExport(files, kind, ExportRoleOf(kind), format, target, [&](std::ostream& out) {
    switch (kind) {
      // The directory, the journal and ACT have exporters of their own; the default takes the
      // packed banks VLE, LLE, HE, GLE and CPE. A kind added to BankKind lands there too unless it
      // gets a case.
      case BankKind::kComponentDirectory:
        ExportComponents(files, range, format, out, meanings);
        break;
      case BankKind::kJournal:
        ExportEntries(SourceOf(files, kind, FileRole::kJournalDat), kJournalFileLayout, "JOURNAL",
                      range, format, out, meanings, ProfileKind::kJournal);
        break;
      case BankKind::kAct:
        ExportAct(files, range, format, out, meanings);
        break;
      default:
        ExportMixtureBank(files, kind, range, format, out, meanings);
        break;
    }
  });
}

int ExportReference(BankFiles& files, BankKind bank, ExportFormat format,
                    const ExportTarget& target, const ExportMeanings& meanings) {
  if (!IsMixtureBank(bank)) throw UsageError("only the mixture banks have reference files");
  // A reference file is exported from its first entry to its last, so the range is the whole one
  // both here and in the export below.
  RefuseWhatCheckFinds(files, bank, NumberRange{}, true);
  return WriteExport(files, bank, FileRole::kReferenceInputFile, format, target,
                     [&](std::ostream& out) {
                       ExportEntries(SourceOf(files, bank, FileRole::kReferenceFile),
                                     kReferenceFileLayout, KindName(bank) + " REFERENCE",
                                     NumberRange{}, format, out, meanings, ProfileKind::kReference);
                     });
}

namespace {

// The option values of one run, filled in by the parser. The numbers stay text because REFERENCE
// takes a bank name in the same place, and units is optional so that a given as-stored can be told
// from no --units at all.
struct ExportArguments {
  std::string what;
  std::vector<std::string> numbers;
  std::string format = "export";
  std::string output;
  bool force = false;
  bool field_names = false;
  std::optional<std::string> units;
};

// export KIND|ALL --format thermoml --output DIR: documents in the
// standard's own units, so neither --units nor --field-names applies.
int ExportThermoMlRun(const Invocation& run, BankFiles& files, const ExportArguments& arguments) {
  // The test is for presence and not for value, so even --units as-stored is refused.
  if (arguments.units || arguments.field_names) {
    throw UsageError(
        "--format thermoml writes the standard's quantities and units; it takes no "
        "--units or --field-names");
  }
  const bool all = UpperCase(arguments.what) == "ALL";
  std::vector<int64_t> numbers;
  for (const std::string& arg : arguments.numbers) numbers.push_back(NumberOf(arg));
  if (all && !numbers.empty()) throw UsageError("export ALL takes no data set numbers");
  // A single kind gives a list of one, so kinds.front() below is the kind the numbers belong to;
  // with ALL no numbers are left and the range is the whole one.
  const std::vector<BankKind> kinds =
      all ? std::vector<BankKind>{BankKind::kVle, BankKind::kLle, BankKind::kHe,
                                  BankKind::kAct, BankKind::kGle, BankKind::kCpe}
          : std::vector<BankKind>{ParseKind(arguments.what)};
  const Profile profile = run.ChosenProfile();
  return ExportThermoMl(files, kinds, all ? NumberRange{} : RangeOf(numbers, kinds.front()),
                        profile, {arguments.output, arguments.force}, all, run.out, run.err);
}

CommandRun AddExport(CLI::App& command, CommonOptions&) {
  // The parser writes into these fields after AddExport has returned, so they live on the heap and
  // the returned callback shares their ownership. Locals bound by reference would dangle by then.
  auto arguments = std::make_shared<ExportArguments>();
  command.add_option("kind", arguments->what, "the kind, REFERENCE, or ALL (thermoml)")->required();
  command.add_option("numbers", arguments->numbers, "FROM [TO] (REFERENCE: BANK)")->expected(0, 2);
  command.add_option("--format", arguments->format,
                     "export, csv, json, thermoml or sqlite (a database of ALL or of "
                     "KIND[,KIND...])");
  command.add_option("--output", arguments->output,
                     "the file to write, whole or not at all; - or none: standard output "
                     "(thermoml: the folder of the documents)");
  command.add_flag(
      "--force", arguments->force,
      "replace the kind's own export that the name file names (only with "
      "--format export); with thermoml, the documents already in DIR; or the file --format "
      "sqlite writes");
  AddFieldNamesFlag(command, arguments->field_names);
  command.add_option("--units", arguments->units,
                     "as-stored (the default) or si: the values of a csv or json export in K, Pa, "
                     "J/mol, J/(mol K), mole fractions unchanged");
  command.footer(kValuesNotKept);
  return [arguments](const Invocation& run) {
    BankFiles files = run.Bank();
    if (arguments->format == "thermoml") return ExportThermoMlRun(run, files, *arguments);
    const bool sqlite = arguments->format == "sqlite";
    // sqlite borrows kCsv so that the tests below treat it as csv: --units is allowed and a
    // profile is read. ExportSqlite itself is not given the format.
    const ExportFormat format = sqlite ? ExportFormat::kCsv : ParseExportFormat(arguments->format);
    const ExportTarget target{arguments->output, &run.out, arguments->force};
    ExportMeanings meanings;
    if (arguments->units) {
      meanings.units = ParseUnitChoice(*arguments->units);
      if (format == ExportFormat::kExport) {
        throw UsageError("--units: the kind's own export (--format export) is written as stored");
      }
      // As-stored values may go under plain field names, but SI values need headings that state
      // the unit they were converted to.
      if (arguments->field_names && meanings.units == UnitChoice::kSi) {
        throw UsageError(
            "--units si names the SI units in the headings; it takes no --field-names");
      }
    }
    // The kind's own export says nothing of meanings, so it reads no profile.
    std::optional<Profile> profile;
    if (format != ExportFormat::kExport && !arguments->field_names) {
      profile.emplace(run.ChosenProfile());
      // meanings holds only a pointer into the optional, which is why profile is declared outside
      // this block: it must outlive the export calls below.
      meanings.profile = &*profile;
    }
    if (sqlite) {
      if (!arguments->numbers.empty()) throw UsageError("--format sqlite takes no FROM or TO");
      return ExportSqlite(files, SqliteKindsOf(arguments->what), arguments->output,
                          arguments->force, meanings);
    }
    // Tested before the word reaches ParseKind. The bank stands in the place of FROM, so export
    // REFERENCE VLE arrives with REFERENCE in what and VLE as the single entry of numbers.
    if (UpperCase(arguments->what) == "REFERENCE") {
      if (arguments->numbers.size() != 1) throw UsageError("export REFERENCE takes a bank");
      return ExportReference(files, ParseKind(arguments->numbers[0]), format, target, meanings);
    }
    std::vector<int64_t> numbers;
    for (const std::string& arg : arguments->numbers) numbers.push_back(NumberOf(arg));
    const BankKind kind = ParseKind(arguments->what);
    return Export(files, kind, RangeOf(numbers, kind), format, target, meanings);
  };
}

}  // namespace

const CommandRow kExportCommand{
    "export",
    "export KIND [FROM [TO]]: the stored data of COMPONENT, JOURNAL, VLE, LLE, HE, ACT, GLE\n"
    "or CPE (data sets, components, entries or ACT sets FROM to TO) written out again;\n"
    "export REFERENCE BANK: a bank's reference export. --format export (the default) is\n"
    "the kind's own export, which builds in an empty folder files byte-identical to the\n"
    "bank's; csv is one row per point (per component, entry or ACT line) after a heading;\n"
    "json one object per data set. A value that cannot be written so that the build reads\n"
    "it back the same ends the export with status 2 (with --output no file is left), and\n"
    "a violation check finds in the records it reads ends it so before anything is written.\n"
    "The csv heading and the json objects name each field's quantity and unit as the profile\n"
    "gives them (--field-names: the field names alone); --units si writes the values in SI",
    AddExport};

}  // namespace morvex::inspect
