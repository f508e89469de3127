/*
 * Pins down how a profile gives meaning to the stored fields of a bank: labels with units,
 * conditions, SI values, series types and the fields that hold a component's properties. The
 * built-in default is checked first, against its file and against values known from the demo data.
 * Then a small keeper's profile, read from text, shows that the meanings follow the profile and
 * not the program. Malformed texts follow, each with the place and message its error must carry,
 * and last the order in which the sources are tried. Kind codes matter throughout, since the same
 * field can mean different things, or nothing, under different codes.
 */
#include "inspect/profile.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "common/mem_file_system.h"

namespace morvex::inspect {
namespace {

using K = ProfileKind;

// Binary mode keeps line endings as they are on disk, which a byte-for-byte comparison needs. A
// file that cannot be opened yields an empty string, not an error, so the caller has to check for
// that.
std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The default profile holds the conventions the demo's export comments give.
TEST(ProfileTest, TheDefaultIsTheRepositoryFileAndPrintsAsIt) {
  // The macro must expand to a string literal, as it is joined to the relative path at compile
  // time.
  const std::string file = FileText(MORVEX_DEMO_DIR "/../../src/inspect/default_profile.json");
  // Stops here when the file could not be read; otherwise the comparisons below would report a
  // difference in content for what is a wrong path.
  ASSERT_FALSE(file.empty());
  // The built-in text and the printed one must both equal the file to the byte, spacing and last
  // newline included. An edit to the JSON file therefore has to reach the built-in text too.
  EXPECT_EQ(DefaultProfileText(), file);
  std::ostringstream printed;
  PrintProfile(DefaultProfile(), printed);
  EXPECT_EQ(printed.str(), file);
  EXPECT_EQ(DefaultProfile().source().place, ProfileSource::Place::kBuiltIn);
  EXPECT_EQ(ProfileSourceText(DefaultProfile().source()), "the built-in default profile");
}

// vle.txt: kind code 1, 101.325 kPa, ethanol + water with its azeotrope at
// 78.15 °C; the packed store keeps the points as single reals.
TEST(ProfileTest, TheDefaultReadsAnIsobaricVleSeriesAsTheDemoDescribesIt) {
  const Profile& profile = DefaultProfile();
  EXPECT_EQ(profile.SeriesOf(K::kVle, 1), Series::kIsobaricTxy);
  EXPECT_EQ(profile.ConstantFields(K::kVle, 1), std::vector<std::string>{"headerValue"});
  // The value is passed as text and appears unchanged between symbol and unit, so the caller
  // decides how many digits are shown.
  EXPECT_EQ(profile.Condition(K::kVle, "headerValue", 1, "101.325"), "P = 101.325 kPa");
  EXPECT_EQ(profile.Label(K::kVle, "pointValue1", 1), "T / °C");
  // The last argument asks for plain ASCII, which turns °C into degC. The argument before it is a
  // component name, left empty here and set in brackets after the symbol when given, as for
  // ETHANOL below.
  EXPECT_EQ(profile.Label(K::kVle, "pointValue1", 1, {}, true), "T / degC");
  EXPECT_EQ(profile.Label(K::kVle, "x1", 1, "ETHANOL"), "x1 (ETHANOL)");
  EXPECT_EQ(profile.Label(K::kVle, "headerNumber", 1), "reference entry");
  // Slots count from 1, so y1 is slot 1 in the vapour. A field that is not a composition, such as
  // the temperature checked below, gives nothing.
  const std::optional<Composition> y1 = profile.CompositionOf(K::kVle, "y1", 1);
  ASSERT_TRUE(y1);
  EXPECT_EQ(y1->slot, 1);
  EXPECT_EQ(y1->phase, Phase::kVapour);
  EXPECT_FALSE(profile.CompositionOf(K::kVle, "pointValue1", 1));
  // As a single real 78.15 is about 78.1500015, so widening it and adding 273.15 would miss 351.3.
  // The exact comparison requires that the conversion not carry those extra digits into the
  // result.
  EXPECT_EQ(profile.ToSi(K::kVle, "pointValue1", 1, 78.15f), 351.3);
  EXPECT_EQ(profile.ToSi(K::kVle, "headerValue", 1, 101.325), 101325);
  // A mole fraction needs no conversion, so the stored single real comes back merely widened. That
  // differs from the double 0.8943, hence the cast in the expected value.
  EXPECT_EQ(profile.ToSi(K::kVle, "x1", 1, 0.8943f), static_cast<double>(0.8943f));
  EXPECT_EQ(profile.Describe(K::kVle, "pointValue1", 1), Json({{"field", "pointValue1"},
                                                               {"quantity", "boiling temperature"},
                                                               {"symbol", "T"},
                                                               {"unit", "°C"},
                                                               {"label", "T / °C"}}));
}

// The kinds' units as the demo files give them: HE in J/mol at K, CPE in
// J/(mol K), GLE temperatures in K, ACT at °C, LLE a header in K and points in °C.
TEST(ProfileTest, TheDefaultLabelsEveryKindInItsDemoUnits) {
  const Profile& profile = DefaultProfile();
  struct Case {
    ProfileKind kind;
    std::string_view field;
    std::string_view label;
  };
  const Case kCases[] = {
      {K::kHe, "pointValue", "H^E / J/mol"},
      {K::kHe, "headerValue1", "T / K"},
      {K::kCpe, "pointValue", "Cp / J/(mol·K)"},
      {K::kGle, "pointValue", "T / K"},
      {K::kGle, "headerValue", "P / kPa"},
      {K::kAct, "R1", "T / °C"},
      {K::kAct, "R2", "γ∞"},
      {K::kLle, "headerValue", "T / K"},
      {K::kLle, "pointValue", "T / °C"},
      {K::kLle, "x(2,1)", "x1''"},
      {K::kComponent, "R3", "Pc / bar"},
      {K::kComponent, "D5", "Vc / m3/kmol"},
      {K::kComponent, "T2", "CAS registry number"},
      {K::kJournal, "text", "journal title"},
  };
  // Asks without a kind code, so the meanings in the table must hold for the kind as a whole. The
  // label x1'' for x(2,1) combines component 1 with the second liquid phase, which the last check
  // of this test confirms.
  for (const Case& c : kCases) {
    EXPECT_EQ(profile.Label(c.kind, c.field), c.label) << ProfileKindName(c.kind) << ' ' << c.field;
  }
  // The ASCII form of a symbol like γ∞ cannot be derived from it; the profile has to spell it out,
  // and reading one without it is an error.
  EXPECT_EQ(profile.Label(K::kAct, "R2", std::nullopt, {}, true), "gamma_inf");
  EXPECT_EQ(profile.ConstantFields(K::kHe),
            (std::vector<std::string>{"headerValue1", "headerValue2"}));
  EXPECT_EQ(profile.Meaning(K::kAct, "C8")->codes.at(1), "gas-liquid chromatography");
  EXPECT_EQ(profile.CompositionOf(K::kLle, "x(2,1)")->phase, Phase::kLiquid2);
}

// stoff.txt: water's critical pressure 220.640 bar, its enthalpy of
// vaporization 40.65 kJ/mol; benzene's Antoine constants give 760 mmHg near
// its normal boiling point 353.24 K.
TEST(ProfileTest, TheDefaultNamesTheDirectorysRolesAndTheVapourPressureEquation) {
  const Profile& profile = DefaultProfile();
  // A role leads from a property to the directory field that holds it, so code can ask for the
  // critical pressure and be told R3. A change of field in the default profile has to be repeated
  // here.
  const std::pair<ComponentRole, std::string_view> kRoles[] = {
      {ComponentRole::kName, "T1"},
      {ComponentRole::kCasNumber, "T2"},
      {ComponentRole::kFormula, "T4"},
      {ComponentRole::kMolarMass, "R1"},
      {ComponentRole::kCriticalTemperature, "R2"},
      {ComponentRole::kCriticalPressure, "R3"},
      {ComponentRole::kCriticalCompressibility, "D4"},
      {ComponentRole::kCriticalVolume, "D5"},
      {ComponentRole::kNormalBoilingPoint, "D1"},
      {ComponentRole::kMeltingPoint, "D3"},
  };
  for (const auto& [role, field] : kRoles) {
    EXPECT_EQ(profile.ComponentField(role), field) << ComponentRoleName(role);
  }
  // The single real nearest 220.64 is slightly below it, and times 100000 it would give about
  // 22063999.94. The exact 22064000 holds the conversion to the decimal value, as with the boiling
  // temperature.
  EXPECT_EQ(profile.ToSi(K::kComponent, "R3", std::nullopt, 220.64f), 22064000);
  EXPECT_EQ(profile.ToSi(K::kComponent, "E4", std::nullopt, 40.65f), 40650);
  EXPECT_EQ(profile.ToSi(K::kComponent, "R1", std::nullopt, 0.018015f),
            static_cast<double>(0.018015f));

  const std::optional<VapourPressureForm>& form = profile.vapour_pressure();
  ASSERT_TRUE(form);
  EXPECT_EQ(form->a, "E1");
  EXPECT_EQ(form->c, "E3");
  // Temperature goes in as kelvin and pressure comes out in Pa, while the constants keep their own
  // units. 353.24 K is 80.09 °C, so log10 P = 6.90565 - 1211.033 / (220.79 + 80.09) = 2.8807,
  // about 759.8 mmHg or 101290 Pa, well within the tolerance of 300.
  const std::optional<double> benzene = VapourPressurePa(*form, 6.90565, 1211.033, 220.79, 353.24);
  ASSERT_TRUE(benzene);
  EXPECT_NEAR(*benzene, 101325, 300);
  // Put into the equation, three zeros would give 10^0, a pressure of 1 mmHg that looks like a
  // real result; an empty optional keeps it out of reports.
  EXPECT_FALSE(VapourPressurePa(*form, 0, 0, 0, 300));  // a gas: no constants
}

// What the demo does not say stays without meaning: the short values, the
// second point value that only kind code 9 keeps, and every kind code but 1.
TEST(ProfileTest, AFieldOrKindCodeWithoutMeaningIsShownByItsFieldName) {
  const Profile& profile = DefaultProfile();
  EXPECT_EQ(profile.Meaning(K::kVle, "shortValue1", 1), nullptr);
  EXPECT_EQ(profile.Label(K::kVle, "pointValue2", 9), "pointValue2");
  EXPECT_EQ(profile.Describe(K::kVle, "pointValue2", 9),
            Json({{"field", "pointValue2"}, {"meaning", "no meaning given"}}));
  EXPECT_FALSE(profile.SeriesOf(K::kVle, 9));
  EXPECT_TRUE(profile.ConstantFields(K::kVle, 9).empty());
  EXPECT_EQ(profile.Label(K::kVle, "headerValue", 2), "headerValue");
  // Without a kind code the field stays unnamed, even though code 1 is the sole one with a
  // meaning: the code is not guessed.
  EXPECT_EQ(profile.Label(K::kVle, "headerValue"), "headerValue");
  // The result does not tell a converted value from an unconverted one, so a caller that needs SI
  // must know that the field has a unit.
  EXPECT_EQ(profile.ToSi(K::kVle, "pointValue1", 2, 78.15), 78.15);  // no unit: as stored
  EXPECT_EQ(profile.Condition(K::kVle, "headerValue", 2, "50"), "headerValue = 50");
  EXPECT_EQ(profile.KindCodes(K::kVle), std::vector<int64_t>{1});
  EXPECT_TRUE(profile.KindCodes(K::kHe).empty());
}

// Shared by the tests of reading and of choosing. Code 9 has neither series nor symbol, and code 1
// and the component directory are left out on purpose, as the checks rely on their absence. The
// text itself is compared too.
constexpr std::string_view kKeepersProfile = R"({
  "format": "morvex-profile 1",
  "title": "isothermal series in mmHg",
  "kinds": {
    "VLE": {
      "fields": {
        "x1": {"quantity": "mole fraction", "symbol": "x1", "unit": "1", "component": 1,
               "phase": "liquid"}
      },
      "kindCodes": {
        "2": {
          "series": "isothermal P-x-y",
          "constant": ["headerValue"],
          "fields": {
            "headerValue": {"quantity": "temperature", "symbol": "T", "unit": "K"},
            "pointValue1": {"quantity": "pressure", "symbol": "P", "unit": "mmHg"}
          }
        },
        "9": {"fields": {"pointValue2": {"quantity": "vapour density", "unit": "kg/m3"}}}
      }
    }
  }
})";

TEST(ProfileTest, AnotherProfileChangesTheMeanings) {
  // The text is handed over directly; k.json merely names its source.
  const Profile profile = ReadProfile(kKeepersProfile, {ProfileSource::Place::kOption, "k.json"});
  EXPECT_EQ(profile.title(), "isothermal series in mmHg");
  EXPECT_EQ(profile.SeriesOf(K::kVle, 2), Series::kIsothermalPxy);
  EXPECT_EQ(profile.Label(K::kVle, "pointValue1", 2), "P / mmHg");
  EXPECT_EQ(profile.Condition(K::kVle, "headerValue", 2, "298.15"), "T = 298.15 K");
  // 760 mmHg must come to one atmosphere, within rounding. A factor cut to 133.322 would give
  // 101324.72 and fail.
  EXPECT_DOUBLE_EQ(profile.ToSi(K::kVle, "pointValue1", 2, 760.0), 101325);
  // With no symbol given, the label starts with the quantity's name instead.
  EXPECT_EQ(profile.Label(K::kVle, "pointValue2", 9), "vapour density / kg/m3");
  // Kind code 1 is the default's, not this profile's; nor is the directory.
  EXPECT_EQ(profile.Label(K::kVle, "pointValue1", 1), "pointValue1");
  // A profile replaces the default as a whole. Nothing it omits is filled in from the built-in
  // one, so a keeper who drops an entry loses its meaning.
  EXPECT_FALSE(profile.SeriesOf(K::kVle, 1));
  EXPECT_FALSE(profile.ComponentField(ComponentRole::kMolarMass));
  EXPECT_FALSE(profile.vapour_pressure());
  EXPECT_EQ(profile.text(), kKeepersProfile);
}

// A profile whose kinds hold `vle` as the VLE kind's members.
std::string WithVle(std::string_view vle) {
  // The closing braces end the kinds and the whole object, so `vle` has to be a complete object
  // with its own braces.
  return R"({"format": "morvex-profile 1", "kinds": {"VLE": )" + std::string(vle) + "}}";
}

TEST(ProfileTest, AMalformedProfileIsALocatedError) {
  // `where` takes three forms: line and column when the text is not JSON, a JSON Pointer when it
  // parses but the content is wrong, and empty when the fault lies with the document as a whole.
  struct Case {
    std::string text;
    std::string where;
    std::string expected;  // in the message, after the place
  };
  // Left open after the comma, so that a case adds the unit and the closing brace itself.
  const std::string kPressure = R"("headerValue": {"quantity": "pressure", "symbol": "P", )";
  // An unknown key or a bad value is placed at its own path, a missing member at the object that
  // lacks it. In a pointer / is written ~1 and ~ is written ~0, so the key a/b~ appears as a~1b~0.
  // In the first case the stray brace follows four blanks, "VLE", a colon and a blank, which makes
  // column 12.
  const Case kCases[] = {
      {"{\"format\": \"morvex-profile 1\",\n  \"kinds\": {\n    \"VLE\": }\n}", "line 3, column 12",
       "expected JSON: syntax error while parsing value"},
      {"", "line 1, column 1", "expected JSON:"},
      {"[]", "", "expected an object, not an array"},
      {"{}", "", "expected a member \"format\""},
      {R"({"format": "morvex-profile 2"})", "/format",
       "expected \"morvex-profile 1\", not \"morvex-profile 2\""},
      {R"({"format": "morvex-profile 1", "kind": {}})", "/kind",
       "expected one of the keys format, title, kinds, not \"kind\""},
      {R"({"format": "morvex-profile 1", "kinds": {"VLX": {}}})", "/kinds/VLX",
       "expected one of the keys COMPONENT, JOURNAL, REFERENCE, VLE"},
      {WithVle(R"({"fields": {"pointValue1": {"quantity": "T", "unit": 5}}})"),
       "/kinds/VLE/fields/pointValue1/unit", "expected a string, not 5"},
      {WithVle(R"({"kindCodes": {"1": {"fields": {)" + kPressure + R"("unit": "kpa"}}}}})"),
       "/kinds/VLE/kindCodes/1/fields/headerValue/unit",
       "expected a unit (1, K, °C, Pa, kPa, MPa, bar, atm, mmHg, J/mol, kJ/mol"},
      {WithVle(R"({"fields": {"x1": {"quantity": "mole fraction", "unti": "1"}}})"),
       "/kinds/VLE/fields/x1/unti",
       "expected one of the keys quantity, symbol, asciiSymbol, unit, component, phase, codes, "
       "note, not \"unti\""},
      {WithVle(R"({"fields": {"x1": {"quantity": "a", "unit": "1", "unit": "K"}}})"),
       "/kinds/VLE/fields/x1/unit", "expected each key once in an object"},
      {WithVle(R"({"fields": {"pointValue3": {"quantity": "T"}}})"),
       "/kinds/VLE/fields/pointValue3",
       "expected a field of VLE (componentCount, kindCode, pointCount, headerNumber, headerValue,"},
      {WithVle(R"({"fields": {"a/b~": {"quantity": "T"}}})"), "/kinds/VLE/fields/a~1b~0",
       "expected a field of VLE"},
      {WithVle(R"({"fields": {"x1": {"symbol": "x1"}}})"), "/kinds/VLE/fields/x1",
       "expected a member \"quantity\""},
      {WithVle(R"({"fields": {"x1": {"quantity": "x", "component": 5}}})"),
       "/kinds/VLE/fields/x1/component", "expected a component slot from 1 to 4, not 5"},
      {WithVle(R"({"fields": {"x1": {"quantity": "x", "component": 1, "phase": "gas"}}})"),
       "/kinds/VLE/fields/x1/phase", "expected a phase (liquid, vapour, liquid 1"},
      {WithVle(R"({"fields": {"x1": {"quantity": "x", "symbol": "ξ"}}})"), "/kinds/VLE/fields/x1",
       "expected a member \"asciiSymbol\""},
      {WithVle(R"({"kindCodes": {"one": {}}})"), "/kinds/VLE/kindCodes/one",
       "expected an integer as the key of a kind code"},
      {WithVle(R"({"kindCodes": {"1": {"series": "isobaric"}}})"), "/kinds/VLE/kindCodes/1/series",
       "expected a series (isobaric T-x-y, isothermal P-x-y), not \"isobaric\""},
      {WithVle(R"({"kindCodes": {"1": {"constant": ["headerValue"]}}})"),
       "/kinds/VLE/kindCodes/1/constant/0",
       "expected a field the profile gives a quantity with a unit"},
      {WithVle(R"({"constant": "headerValue"})"), "/kinds/VLE/constant",
       "expected an array of field names, not \"headerValue\""},
      {R"({"format": "morvex-profile 1", "kinds": {"LLE": {"kindCodes": {}}}})",
       "/kinds/LLE/kindCodes", "expected one of the keys fields, constant, not \"kindCodes\""},
      {R"({"format": "morvex-profile 1", "kinds": {"COMPONENT": {"fields": {"R2": {"quantity": "Tc",
         "unit": "K"}}, "roles": {"molarMass": "R2"}}}})",
       "/kinds/COMPONENT/roles/molarMass",
       "expected a field whose unit the profile gives as a molar mass, not \"R2\""},
      {R"({"format": "morvex-profile 1", "kinds": {"COMPONENT": {"vapourPressure": {
         "equation": "antoine-log10", "A": "E1", "B": "E2", "C": "E3", "pressureUnit": "mmHg",
         "temperatureUnit": "kPa"}}}})",
       "/kinds/COMPONENT/vapourPressure/temperatureUnit",
       "expected a unit of a temperature, not \"kPa\""},
  };
  for (const Case& c : kCases) {
    try {
      ReadProfile(c.text, {ProfileSource::Place::kOption, "keeper.json"});
      // Without this a malformed text that was accepted would pass unnoticed, since the checks
      // stand in the handler. The loop goes on to the remaining cases either way.
      ADD_FAILURE() << "read without a fault: " << c.text;
    } catch (const ProfileError& error) {
      EXPECT_EQ(error.path(), "keeper.json");
      EXPECT_EQ(error.where(), c.where) << error.what();
      // An empty place drops its colon as well: "profile keeper.json: expected an object", but
      // "profile keeper.json: /format: expected".
      const std::string prefix = "profile keeper.json: " + (c.where.empty() ? "" : c.where + ": ");
      // Searching backwards from position 0 can match only at the start, so this tests a prefix. A
      // case may thus give just the beginning of a long message, such as a list of units.
      EXPECT_EQ(std::string(error.what()).rfind(prefix + c.expected, 0), 0u) << error.what();
    }
  }
}

// The steps build on one another: files are added to the same file system, so each choice is made
// with the earlier ones still in place.
TEST(ProfileTest, ChoosesTheOptionThenTheFileBesideTheNameFileThenTheDefault) {
  EXPECT_EQ(ProfileBesideNameFile("MORVEX.NAM"), "morvex-profile.json");
  MemFileSystem files;
  const std::string names = "bank/MORVEX.NAM";
  const std::string beside = ProfileBesideNameFile(names);
  // Looks for the directory alone and leaves the path separator open.
  EXPECT_NE(beside.find("bank"), std::string::npos);

  // Neither the name file nor a profile exists yet, and this is no error: the default applies.
  EXPECT_EQ(ChooseProfile(files, std::nullopt, names).source().place,
            ProfileSource::Place::kBuiltIn);
  files.SetContents(beside, std::string(kKeepersProfile));
  const Profile found = ChooseProfile(files, std::nullopt, names);
  EXPECT_EQ(found.source().place, ProfileSource::Place::kBesideNameFile);
  EXPECT_EQ(found.source().path, beside);
  EXPECT_EQ(found.SeriesOf(K::kVle, 2), Series::kIsothermalPxy);

  files.SetContents("mine.json", std::string(DefaultProfileText()));
  // Both files exist now, so this shows the option winning. Its text is the default's, yet the
  // source is reported as the option; the series of code 1 proves which text was read, as the file
  // beside the name file gives that code none.
  const Profile named = ChooseProfile(files, "mine.json", names);
  EXPECT_EQ(named.source().place, ProfileSource::Place::kOption);
  EXPECT_EQ(ProfileSourceText(named.source()), "profile mine.json (--profile)");
  EXPECT_EQ(named.SeriesOf(K::kVle, 1), Series::kIsobaricTxy);

  // A file named by the option must exist. The valid profile still lying beside the name file is
  // not used in its place.
  EXPECT_THROW(ChooseProfile(files, "missing.json", names), ProfileError);
  // A file that is present but broken is an error, unlike an absent one; falling back to the
  // default would silently give the fields other meanings than the keeper chose.
  files.SetContents(beside, "{");
  try {
    ChooseProfile(files, std::nullopt, names);
    ADD_FAILURE() << "a broken profile beside the name file was read";
  } catch (const ProfileError& error) {
    EXPECT_EQ(error.path(), beside);
    // The text ends after its single brace, so the fault is placed one column past it.
    EXPECT_EQ(error.where(), "line 1, column 2");
  }
}

}  // namespace
}  // namespace morvex::inspect
