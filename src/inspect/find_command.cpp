// morvex-inspect find: the data sets of every mixture bank (or of the banks
// --kind names) that hold a substance, chosen by CAS registry number,
// formula, name or number, or a system of components; optionally on a range
// of the constant condition. It reads the component directory and each
// bank's DataSetIndexFile (ACT: its index records), never the packed data.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "banks/act_layout.h"
#include "banks/pointer_file.h"
#include "directory/component_directory.h"
#include "inspect/command_arguments.h"
#include "inspect/command_table.h"
#include "inspect/component_names.h"
#include "inspect/export_lines.h"
#include "inspect/list_command.h"
#include "inspect/records.h"
#include "inspect/units.h"

namespace morvex::inspect {
namespace {

// A CAS registry number's digits ("64175" for 64-17-5) where `text` is one
// (with or without its hyphens) whose check digit holds; nothing otherwise.
// From the right of the digits before the check digit, the k-th is weighted
// k; their sum modulo 10 is the check digit.
std::optional<std::string> CasDigits(const std::string& text, std::string* why) {
  // Hyphens are dropped here and their places judged below on the text itself, so both spellings
  // end as one digit string. *why is written only on failure, worded to follow the quoted number.
  std::string digits;
  for (char c : text) {
    if (c != '-') digits += c;
  }
  // all_of is true for an empty range, hence the separate test for no digits. The cast matters
  // because isdigit is undefined for negative char values.
  const bool all_digits = !digits.empty() && std::all_of(digits.begin(), digits.end(), [](char c) {
    return std::isdigit(static_cast<unsigned char>(c));
  });
  const size_t hyphen = text.find('-');
  // Either no hyphen at all, or exactly two, second and fifth from the end: in 64-17-5 they stand
  // at 5 and 2 of 7 characters. The size test comes first so that the indexing stays within the
  // text.
  const bool placed =
      hyphen == std::string::npos ||
      (text.size() >= 7 && text[text.size() - 2] == '-' && text[text.size() - 5] == '-' &&
       std::count(text.begin(), text.end(), '-') == 2 && hyphen > 0);
  if (!all_digits || digits.size() < 5 || digits.size() > 10 || !placed) {
    *why = "is no CAS registry number (2 to 7 digits, 2 digits and a check digit, as 64-17-5)";
    return std::nullopt;
  }
  // For 64175 the digits before the last give 7*1 + 1*2 + 4*3 + 6*4 = 45, and 45 % 10 is the check
  // digit 5.
  int sum = 0;
  for (size_t k = 1; k < digits.size(); ++k)
    sum += static_cast<int>(k) * (digits[digits.size() - 1 - k] - '0');
  if (sum % 10 != digits.back() - '0') {
    *why = "fails its check digit (" + std::string(1, digits.back()) + ", where the digits give " +
           std::to_string(sum % 10) + ")";
    return std::nullopt;
  }
  // Leading zeros go, so that 0064175 equals 64175, but at least four digits stay. The min also
  // covers a text of zeros alone, where find_first_not_of returns npos.
  digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size() - 4));
  return digits;
}

// A formula in Hill order (C first, then H, then the rest alphabetically;
// without C all alphabetically), so that C2H5OH and C2H6O compare equal.
// Parentheses group: CH3(CH2)4CH3 is C6H14. Nothing for a text that is no
// formula.
std::optional<std::string> HillFormula(const std::string& text) {
  // A stack of element counts: groups[0] is the formula itself, and each open parenthesis puts a
  // map on top that its closing one folds into the map below.
  std::vector<std::map<std::string, int64_t>> groups(1);
  size_t i = 0;
  // Reads the number at i and moves i past it; no number counts as 1. Reading stops once the count
  // reaches 100000, so a seventh digit in a number such as 1000000 is left over and the main loop
  // rejects the text.
  const auto count_at = [&]() {
    int64_t count = 0;
    bool any = false;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) && count < 100000) {
      count = count * 10 + (text[i++] - '0');
      any = true;
    }
    return any ? count : int64_t{1};
  };
  while (i < text.size()) {
    const char c = text[i];
    if (c == ' ') {
      ++i;
    } else if (c == '(') {
      groups.emplace_back();
      ++i;
    } else if (c == ')') {
      // The bottom map must stay, so a closing parenthesis without an opening one makes the text
      // no formula.
      if (groups.size() < 2) return std::nullopt;
      ++i;
      const int64_t times = count_at();
      // The map is moved out before pop_back destroys it; groups.back() is then the enclosing
      // group. In CH3(CH2)4CH3 the group adds C 4 and H 8 to the outer C 2 and H 6.
      std::map<std::string, int64_t> group = std::move(groups.back());
      groups.pop_back();
      for (const auto& [element, n] : group) groups.back()[element] += n * times;
    } else if (std::isupper(static_cast<unsigned char>(c))) {
      // A capital and the small letters after it form one symbol, so Co is one element and CO two.
      // Only this shape is checked, not whether such an element exists.
      std::string element(1, c);
      ++i;
      while (i < text.size() && std::islower(static_cast<unsigned char>(text[i])))
        element += text[i++];
      groups.back()[element] += count_at();
    } else {
      return std::nullopt;
    }
  }
  // More than one map left means a parenthesis was never closed; an empty one means a blank text
  // or empty parentheses.
  if (groups.size() != 1 || groups[0].empty()) return std::nullopt;
  std::map<std::string, int64_t>& elements = groups[0];
  std::string hill;
  // Writes one element and erases it, so that the loop below does not write C or H again. A count
  // of 1 is left unwritten and an element with count 0 is dropped.
  const auto put = [&](const std::string& element) {
    const int64_t n = elements[element];
    if (n > 0) hill += element + (n == 1 ? "" : std::to_string(n));
    elements.erase(element);
  };
  if (elements.count("C") != 0) {
    put("C");
    if (elements.count("H") != 0) put("H");
  }
  // The map's key order supplies the alphabetical order. Without C, H takes its place among the
  // others, so NH3 becomes H3N.
  for (const auto& [element, n] : elements) {
    if (n > 0) hill += element + (n == 1 ? "" : std::to_string(n));
  }
  return hill;
}

// The directory's text fields, by the profile's roles where it names them.
struct Directory {
  ComponentNames names;
  std::map<int64_t, std::string> cas;      // digits, of the valid ones
  std::map<int64_t, std::string> formula;  // in Hill order

  // Reads each held component's record once and fills both maps from it. When the names are not
  // built the maps stay empty. report_cas governs only the warnings, not which numbers are kept.
  Directory(BankFiles& files, const Profile& profile, bool report_cas, std::ostream& err)
      : names(files) {
    const RecordSource stoff = SourceOf(files, BankKind::kComponentDirectory, FileRole::kStoffDat);
    if (!names.built()) return;
    // Null when the profile names no field for the role, or names one that is not a text field of
    // the record; the matching map then stays empty.
    const auto field_of = [&](ComponentRole role) -> const RecordField* {
      const std::optional<std::string_view> name = profile.ComponentField(role);
      for (const RecordField& field : kStoffComponentRecord) {
        if (name && field.name == *name && field.type == BinaryType::kText) return &field;
      }
      return nullptr;
    };
    const RecordField* cas_field = field_of(ComponentRole::kCasNumber);
    const RecordField* formula_field = field_of(ComponentRole::kFormula);
    for (int64_t number : names.held()) {
      // Component n is stored in record n + 1. A record that cannot be read is passed over.
      const std::optional<std::vector<std::byte>> record = stoff.Read(number + 1);
      if (!record) continue;
      if (cas_field != nullptr) {
        // The trailing blanks must go, since CasDigits accepts nothing but digits and hyphens.
        const std::string text = TrimmedRight(ComparableText(DecodeText(*record, *cas_field)));
        std::string why;
        if (const std::optional<std::string> digits = CasDigits(text, &why)) {
          cas.emplace(number, *digits);
        } else if (!text.empty() && report_cas) {
          err << "morvex-inspect: warning: component " << number << ": the CAS registry number \""
              << text << "\" of " << cas_field->name << " " << why << "\n";
        }
      }
      if (formula_field != nullptr) {
        const std::string text = TrimmedRight(ComparableText(DecodeText(*record, *formula_field)));
        // A text that does not parse as a formula is left out without a warning.
        if (const std::optional<std::string> hill = HillFormula(text)) {
          formula.emplace(number, *hill);
        }
      }
    }
  }
};

// "P=100..102 kPa": the symbol of a constant condition, its range in SI.
struct Condition {
  std::string symbol;
  // Both ends belong to the range.
  double low = 0;
  double high = 0;
};

// In "P=100..102 kPa" the equals sign is at 1, the dots at 5 and the blank at 10, which gives P,
// 100, 102 and kPa; the result holds 100000 and 102000 Pa.
Condition ParseCondition(const std::string& text) {
  const size_t equals = text.find('=');
  const size_t dots = text.find("..");
  // The blank is sought only from the dots on, and whatever follows it is the unit's name, further
  // blanks included.
  const size_t blank = text.find(' ', dots == std::string::npos ? 0 : dots);
  // Always throws; the declared return type only lets callers write "return fail(...)".
  const auto fail = [&](const std::string& why) -> Condition {
    throw UsageError("--at " + text + ": " + why + " (as \"P=100..102 kPa\")");
  };
  if (equals == std::string::npos || dots == std::string::npos || dots < equals ||
      blank == std::string::npos) {
    return fail("expected SYMBOL=LOW..HIGH UNIT");
  }
  const Unit* unit = FindUnit(text.substr(blank + 1));
  if (unit == nullptr)
    return fail("no unit " + text.substr(blank + 1) + "; known: " + KnownUnitNames());
  Condition condition;
  condition.symbol = text.substr(0, equals);
  try {
    size_t used = 0;
    const std::string low = text.substr(equals + 1, dots - equals - 1);
    const std::string high = text.substr(dots + 2, blank - dots - 2);
    condition.low = ToSi(*unit, std::stod(low, &used));
    // stod stops at the first character it cannot use, so a used length short of the whole text
    // catches input such as 100x.
    if (used != low.size()) return fail(low + " is no number");
    condition.high = ToSi(*unit, std::stod(high, &used));
    if (used != high.size()) return fail(high + " is no number");
  } catch (const std::logic_error&) {
    return fail("LOW and HIGH are numbers");
  }
  if (condition.high < condition.low) return fail("HIGH is below LOW");
  return condition;
}

// Each entry of the lists becomes a group of its own in Wanted, so repeated keys must all be met.
// system and with each hold one comma-separated text.
struct FindArguments {
  std::vector<std::string> kinds;
  std::vector<std::string> cas;
  std::vector<std::string> formula;
  std::vector<std::string> name;
  std::vector<int64_t> number;
  std::string system;
  std::string with;
  std::string at;
};

// What a data set must hold: each group one of its components (--system:
// and nothing else).
struct Wanted {
  // One set for each key given: the numbers of the components that would satisfy it.
  std::vector<std::set<int64_t>> groups;
  bool exact = false;

  // With no groups, as when only --at is given, this is true for any data set and the condition
  // alone decides.
  bool Holds(const std::vector<int64_t>& components) const {
    if (exact && components.size() != groups.size()) return false;
    std::vector<bool> used(components.size(), false);
    // Each group takes a component of its own: a system A,A is two of A.
    std::vector<size_t> order(groups.size());
    for (size_t g = 0; g < groups.size(); ++g) order[g] = g;
    std::sort(order.begin(), order.end(),
              [&](size_t a, size_t b) { return groups[a].size() < groups[b].size(); });
    for (size_t g : order) {
      bool found = false;
      for (size_t c = 0; c < components.size() && !found; ++c) {
        if (!used[c] && groups[g].count(components[c]) != 0) found = used[c] = true;
      }
      if (!found) return false;
    }
    return true;
  }
};

std::vector<std::string> Split(const std::string& text) {
  std::vector<std::string> parts;
  size_t start = 0;
  // The <= keeps an empty part after a trailing comma: "A," gives "A" and "". An empty text gives
  // one empty part.
  while (start <= text.size()) {
    const size_t comma = std::min(text.find(',', start), text.size());
    parts.push_back(text.substr(start, comma - start));
    start = comma + 1;
  }
  return parts;
}

struct Found {
  BankKind kind;
  int64_t number;
  std::vector<int64_t> components;
};

// Turns the keys into groups of component numbers, tests each bank's index against them and prints
// last. Since nothing goes to run.out before every bank is searched, an error on the way leaves no
// partial listing there.
int Find(const Invocation& run, const FindArguments& arguments) {
  BankFiles files = run.Bank();
  const Profile profile = run.ChosenProfile();
  // Invalid CAS numbers in the directory matter only to a search by CAS number, so the warnings
  // are asked for only then.
  Directory directory(files, profile, !arguments.cas.empty(), run.err);
  Wanted wanted;
  const auto add_group = [&](std::set<int64_t> group, const std::string& what) {
    // No data set could satisfy an empty group, so a key without a match is reported as an error
    // rather than as an empty result.
    if (group.empty()) throw UsageError(what + ": no component of STOFF.DAT matches");
    wanted.groups.push_back(std::move(group));
  };
  for (const std::string& cas : arguments.cas) {
    std::string why;
    const std::optional<std::string> digits = CasDigits(cas, &why);
    if (!digits) throw UsageError("--cas " + cas + " " + why);
    std::set<int64_t> group;
    // The map is keyed by component number, so it is searched in full; components that share a CAS
    // number all enter the group, and any of them satisfies the key.
    for (const auto& [number, own] : directory.cas) {
      if (own == *digits) group.insert(number);
    }
    add_group(group, "--cas " + cas);
  }
  for (const std::string& formula : arguments.formula) {
    const std::optional<std::string> hill = HillFormula(formula);
    if (!hill) throw UsageError("--formula " + formula + " is no formula (as C2H6O or C2H5OH)");
    std::set<int64_t> group;
    for (const auto& [number, own] : directory.formula) {
      if (own == *hill) group.insert(number);
    }
    add_group(group, "--formula " + formula);
  }
  for (const std::string& name : arguments.name) {
    const std::vector<int64_t> numbers = directory.names.Matching(name);
    add_group({numbers.begin(), numbers.end()}, "--name " + name);
  }
  // Taken as given, without a look in the directory.
  for (int64_t number : arguments.number) wanted.groups.push_back({number});
  if (!arguments.system.empty() && !arguments.with.empty()) {
    throw UsageError("--system and --with: give one of them");
  }
  // At most one of the two is filled at this point, so this picks whichever was given. Only
  // --system makes the match exact.
  const std::string& system = arguments.system.empty() ? arguments.with : arguments.system;
  if (!system.empty()) {
    for (std::set<int64_t>& group : WantedComponents(Split(system), directory.names)) {
      wanted.groups.push_back(std::move(group));
    }
    wanted.exact = !arguments.system.empty();
  }
  // --kind alone narrows a search but does not make one.
  if (wanted.groups.empty() && arguments.at.empty()) {
    throw UsageError("find takes --cas, --formula, --name, --number, --system, --with or --at");
  }
  // Parsed before the banks are opened for searching, so a malformed range fails early.
  const std::optional<Condition> condition =
      arguments.at.empty() ? std::nullopt : std::optional<Condition>(ParseCondition(arguments.at));

  std::vector<BankKind> kinds;
  if (arguments.kinds.empty()) {
    // Counts on the mixture banks having consecutive enumerators from kVle to kKindCount; another
    // kind among them would be refused by the check in the loop below.
    for (int kind = static_cast<int>(BankKind::kVle); kind <= kKindCount; ++kind) {
      kinds.push_back(static_cast<BankKind>(kind));
    }
  } else {
    kinds = KindsOf(arguments.kinds);
  }
  std::vector<Found> found;
  for (BankKind kind : kinds) {
    if (!IsMixtureBank(kind))
      throw UsageError("--kind takes a mixture bank, not " + KindName(kind));
    const RecordSource pointer = SourceOf(files, kind, FileRole::kPointerFile);
    const RecordSource index = SourceOf(files, kind, FileRole::kDataSetIndexFile);
    // Without --kind, a bank that is not built holds nothing to find.
    if (arguments.kinds.empty() && (!pointer.exists || !index.exists)) continue;
    if (index.file != nullptr) index.file->CacheReads(kReadCacheBytes);
    // The pointer file keeps the next number to be given, so the last one in use is one less. A
    // counter of 1 gives 0, and the loops below do not run.
    const int64_t count = PointerCounterOrFail(pointer, kNextNumberRecord) - 1;
    if (kind == BankKind::kAct) {
      // ACT: a set's lines each name its solute (C3) and solvent (C4); the
      // temperature changes along the set, so no condition is constant.
      if (condition) continue;
      // The count is of lines here, and many lines can belong to one set. The map brings them down
      // to one entry per set and yields the sets in ascending order.
      std::map<int64_t, std::vector<int64_t>> sets;
      for (int64_t line = 1; line <= count; ++line) {
        const std::vector<std::byte> record = RecordOrFail(index, line);
        const int64_t set = DecodeInteger(record, kActIndexRecord[0]);
        // The components are taken from the first line of a set; its later lines are skipped.
        if (sets.count(set) == 0) {
          sets[set] = {DecodeInteger(record, kActIndexRecord[2]),
                       DecodeInteger(record, kActIndexRecord[5])};
        }
      }
      for (const auto& [set, components] : sets) {
        if (wanted.Holds(components)) found.push_back({kind, set, components});
      }
      continue;
    }
    const MixtureBankDescription& bank = *MixtureBankOf(kind);
    const ProfileKind profile_kind = ProfileKindOf(kind);
    int64_t unnamed = 0;  // data sets held whose condition the profile does not name
    for (int64_t number = 1; number <= count; ++number) {
      const std::vector<std::byte> record = RecordOrFail(index, number);
      HeaderValues values;
      DecodeFields(bank.index_record, record, &values);
      const std::vector<int64_t> components = ComponentNumbersOf(bank, values);
      // Tested before the condition, so that the profile is consulted, and unnamed counted, only
      // for data sets that hold the wanted components.
      if (!wanted.Holds(components)) continue;
      if (condition) {
        // A stored kind code of 0 is treated as none, which asks the profile for the kind's own
        // meaning.
        const std::optional<int64_t> code =
            values[HeaderField::kKindCode] != 0
                ? std::optional<int64_t>(values[HeaderField::kKindCode])
                : std::nullopt;
        bool within = false;
        // Kept apart from within: a data set whose condition is named but out of range is dropped
        // silently, while one whose condition is not named is counted for the note below.
        bool condition_named = false;
        for (const std::string& field : profile.ConstantFields(profile_kind, code)) {
          // A meaning without a unit cannot be set against a range in SI and is passed over. The
          // symbol may be given in either of its two spellings, and case counts.
          const FieldMeaning* meaning = profile.Meaning(profile_kind, field, code);
          if (meaning == nullptr || meaning->unit == nullptr ||
              (meaning->symbol != condition->symbol &&
               meaning->ascii_symbol != condition->symbol)) {
            continue;
          }
          condition_named = true;
          for (const BinaryField& stored : bank.index_record) {
            if (HeaderFieldName(stored.field) != field || !IsRealType(stored.type)) continue;
            // The range is held in SI, so the stored value must be converted first: 101.325 kPa
            // becomes 101325 Pa, which lies within 100000 to 102000.
            const double si = profile.ToSi(profile_kind, field, code,
                                           DecodeReal(record, stored.offset, stored.type));
            within = si >= condition->low && si <= condition->high;
          }
        }
        unnamed += condition_named ? 0 : 1;
        if (!within) continue;
      }
      found.push_back({kind, number, components});
    }
    // Written to run.err, so that the listing or JSON on run.out stays free of it.
    if (unnamed > 0) {
      run.err << "morvex-inspect: note: " << KindName(kind) << ": " << unnamed << " data set"
              << (unnamed == 1 ? "" : "s")
              << " of these components left out: the profile names no constant condition "
              << condition->symbol << " of theirs (not applicable: no meaning given)\n";
    }
  }

  if (run.common.json) {
    // Starts as an array, so that a search without a hit writes an empty list and not null.
    Json sets = Json::array();
    for (const Found& one : found) {
      sets.push_back({{"kind", KindName(one.kind)},
                      {"dataSet", one.number},
                      {"components", directory.names.Describe(one.components, false)}});
    }
    run.out << JsonText(Json{{"dataSets", sets}, {"total", found.size()}}) << '\n';
    return 0;
  }
  for (const Found& one : found) {
    std::string labels;
    for (int64_t component : one.components) {
      // The separator goes before each label but the first.
      labels += (labels.empty() ? "" : " + ") + directory.names.Label(component);
    }
    run.out << KindName(one.kind) << ' ' << one.number << "  " << labels << '\n';
  }
  run.out << "total  " << found.size() << " data set" << (found.size() == 1 ? "" : "s") << '\n';
  return 0;
}

CommandRun AddFind(CLI::App& command, CommonOptions& common) {
  // The options write into this object when the command line is parsed, after AddFind has
  // returned. The returned function shares ownership, which keeps it alive until Find has run.
  auto arguments = std::make_shared<FindArguments>();
  // expected(1) makes each use of the flag take a single value, so a list option does not swallow
  // the words after it; TakeAll gathers the values of repeated flags.
  const auto many = [&](const char* name, std::vector<std::string>& into, const char* help) {
    command.add_option(name, into, help)
        ->expected(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  };
  many("--kind", arguments->kinds, "a mixture bank to search (default: every one built)");
  many("--cas", arguments->cas, "a CAS registry number, with or without hyphens");
  many("--formula", arguments->formula, "a formula, compared in Hill order (C2H5OH is C2H6O)");
  many("--name", arguments->name, "a text of the component, any case");
  command.add_option("--number", arguments->number, "a component number")
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  // --system and --with are single texts that Find splits at the commas, not repeatable lists.
  command.add_option("--system", arguments->system,
                     "A,B: exactly these components, in any order (numbers or texts)");
  command.add_option("--with", arguments->with, "A,B: at least these components");
  command.add_option("--at", arguments->at,
                     "\"P=100..102 kPa\": the constant condition of that symbol within the range");
  AddJsonFlag(command, common);
  return [arguments](const Invocation& run) { return Find(run, *arguments); };
}

}  // namespace

// AddFind declares the options and returns the function that runs the command. The help text
// repeats those options by hand, so a change to one needs a change to the other.
const CommandRow kFindCommand{
    "find",
    "find: the data sets of every mixture bank (or --kind) holding a substance given by\n"
    "--cas (hyphens or none, the check digit checked), --formula (in Hill order), --name\n"
    "(any text of the component, any case) or --number, each given key held; --system A,B\n"
    "exactly these components, --with A,B at least these; --at \"P=100..102 kPa\" the\n"
    "constant condition within a range, through the profile. Reads the index records\n"
    "alone. An invalid CAS number in the directory is a warning on standard error",
    AddFind};

}  // namespace morvex::inspect
