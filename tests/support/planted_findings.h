// Small exports, each with a fault planted that builds but is probably
// wrong, and the warnings the build and morvex-inspect check-export give of
// it: one or more of every finding (common/export_findings.h). The build's
// tests and check-export's run the same table, as both take the text of a
// finding from one description.
#ifndef MORVEX_TESTS_SUPPORT_PLANTED_FINDINGS_H_
#define MORVEX_TESTS_SUPPORT_PLANTED_FINDINGS_H_

#include <map>
#include <string>
#include <vector>

namespace morvex::testing {

// A warning expected: its place, as it follows the file's role and path
// (" LINE 3 COLUMNS 21-30, DATA SET 1: " or ": " for the export as a whole),
// and words its text holds.
struct ExpectedWarning {
  std::string place;
  std::string words;
};

struct PlantedFinding {
  const char* name;
  int menu;                                  // the kind, as the menu numbers it
  const char* kind;                          // as morvex-inspect names it
  const char* role;                          // as the reports name the export
  int export_line;                           // of the name file
  std::string text;                          // the export
  std::map<int, std::string> other_exports;  // by name-file line
  std::vector<ExpectedWarning> warnings;
  // All the warning lines the build gives: those above, and as many more
  // (of a kind shown 20 times, then counted); 0: just those above.
  int warning_lines = 0;
  bool check_export = true;  // check-export warns of it alike
  int status = 0;            // the build's
};

// The component export of one block, water's, whose first line has a blank
// too many after the name.
inline std::string ShiftedWaterExport() {
  std::string line1 =
      "   1WATER                                              0.018015   647.096   220.640   0"
      "   2  373.12  0.3443 273.2  0.2294  0.0559   0   0";
  line1.insert(9, " ");
  return "    1\n" + line1 +
         "\n  1.850000    18.069   997.0507732-18-5   WATER                                     "
         "          8.0713   1730.63   233.426    40.660   -241.82\n"
         "     0     0     0     0     0     0     0     0     0     0     0     0     0     0     "
         "0     0   H2O\n";
}

// 25 data lines whose temperature has its digits split by a blank.
inline std::string ManySplitLines() {
  std::string text = "21 25   101.325    1    2    1\n";
  for (int k = 0; k < 25; ++k) text += "    0.0190    0.1700    9 5.50\n";
  return text;
}

inline const std::vector<PlantedFinding>& PlantedFindings() {
  static const std::vector<PlantedFinding> kPlanted = {
      {"VleDigitsSplitByABlank",
       3,
       "VLE",
       "VLE MixtureInputFile",
       9,
       "  _# a blank in the temperature\n"
       "21  2   101.325    1    2    1\n"
       "    0.0190    0.1700    9 5.50\n"
       "    0.2337    0.5445     82.70\n",
       {},
       {{" LINE 3 COLUMNS 21-30, DATA SET 1: ",
         "THE DIGITS OF \"9 5.50\" ARE SPLIT BY BLANKS, WHICH A NUMBER IGNORES, SO IT READS AS "
         "95.5;"}}},
      // Water with one blank too many after its name, which shifts every
      // later field of the line by a column.
      {"ComponentLineShiftedByABlank",
       1,
       "COMPONENT",
       "ComponentInputFile",
       2,
       ShiftedWaterExport(),
       {},
       {{" LINE 2 COLUMNS 64-73: ",
         "\"5   647.09\" ARE SPLIT BY BLANKS, WHICH A NUMBER "
         "IGNORES, SO IT READS AS 5647.09"},
        {" LINE 2 COLUMNS 74-83: ",
         "\"6   220.64\" ARE SPLIT BY BLANKS, WHICH A NUMBER "
         "IGNORES, SO IT READS AS 6220.64"},
        {" LINE 2 COLUMNS 92-99: ",
         "\"2  373.1\" ARE SPLIT BY BLANKS, WHICH A NUMBER IGNORES, "
         "SO IT READS AS 2373.1"},
        {" LINE 2 COLUMNS 100-107: ", "\"2  0.344\""},
        {" LINE 2 COLUMNS 108-113: ", "\"3 273.\""},
        {" LINE 2 COLUMNS 114-121: ", "\"2  0.229\""},
        {" LINE 2 COLUMNS 122-129: ", "\"4  0.055\""}}},
      {"VleLastLineCutShort",
       3,
       "VLE",
       "VLE MixtureInputFile",
       9,
       "21  2   101.325    1    2    1\n"
       "    0.0190    0.1700     95.50\n"
       "    0.8943    0.8943     7",
       {},
       {{" LINE 3 COLUMNS 21-30, DATA SET 1: ",
         "THE EXPORT'S LAST LINE HAS NO LINE END AND STOPS AT COLUMN 26, INSIDE THIS FIELD"}}},
      {"ActLastLineCutShortAndDigitsSplit",
       6,
       "ACT",
       "ACT MixtureInputFile",
       27,
       "     2\n"
       "     2\n"
       "    2    1    4     2 5.0    2510.0    1    3  1990   1    1  GLC\n"
       "    1    1    2      25.0     4.150    1    1  1985   2  ",
       {},
       {{" LINE 3 COLUMNS 16-25: ", "THE DIGITS OF \"2 5.0\" ARE SPLIT BY BLANKS"},
        {" LINE 4 COLUMNS 56-60: ", "LAST LINE HAS NO LINE END AND STOPS AT COLUMN 57"}}},
      // A header line shifted by a column: its component count reads 0, and
      // its data lines, whose column 1 is blank, read as such headers too.
      {"HeHeaderShiftedAndReadOver",
       5,
       "HE",
       "HE MixtureInputFile",
       21,
       "  _# the first header line shifted by a column\n"
       " 21  3    298.15   101.325    1    4   10    0    0    0    0\n"
       "    0.2500     599.6\n"
       "    0.5000     799.5\n"
       "    0.7500     599.6\n"
       "21  1    298.15   101.325    1    4   10    0    0    0    0\n"
       "    0.5000     799.5\n",
       {},
       {{" LINE 2 COLUMN 1: ",
         "COMPONENT COUNT READS 0, SO IT IS READ OVER AS A HEADER LINE OF NO COMPONENTS, AND SO "
         "ARE THE 3 LINES AFTER IT (LINES 3 TO 5)"}}},
      {"GleHeaderOfNoPointsReadOver",
       7,
       "GLE",
       "GLE MixtureInputFile",
       36,
       "21  0 1 100   101.325 000 0    0   11    1    0    0\n"
       "21  2 1 100   101.325 000 0    0   11    1    0    0\n"
       "        10.0    0.000961\n"
       "        25.0    0.000607\n",
       {},
       {{" LINE 1 COLUMNS 3-5: ",
         "POINT COUNT READS 0, SO IT IS READ OVER AS A HEADER LINE OF NO POINTS; NOTHING OF IT "
         "IS STORED"}}},
      {"VleSecondPointValueNotKept",
       3,
       "VLE",
       "VLE MixtureInputFile",
       9,
       "21  2   101.325    1    2    1\n"
       "    0.0190    0.1700     95.50    101.33\n"
       "    0.2337    0.5445     82.70    101.33\n",
       {},
       {{" LINE 2 COLUMNS 31-40, DATA SET 1: ",
         "pointValue2 IS GIVEN HERE AND ON 1 MORE DATA LINE OF THE DATA SET, BUT NOT KEPT: ONLY "
         "KIND CODE 9 KEEPS pointValue2, AND THE HEADER LINE GIVES KIND CODE 1"}}},
      {"LleValuesOfAnAbsentPhase",
       4,
       "LLE",
       "LLE MixtureInputFile",
       15,
       "    2    1    2    1    0    298.15    1    4    0    0    0\n"
       "    1      25.0  0.999589  0.002729\n",
       {},
       {{" LINE 2 COLUMNS 26-35, DATA SET 1: ",
         "x(2,1) IS GIVEN HERE, BUT NOT KEPT: PHASE 2 IS ABSENT BY THE LINE'S PHASE MASK 1"}}},
      {"VleComponentCountOneTooLow",
       3,
       "VLE",
       "VLE MixtureInputFile",
       9,
       "21  1   101.325    1    2    1    5\n"
       "    0.0190    0.1700     95.50\n",
       {},
       {{" LINE 1 COLUMNS 31-35, DATA SET 1: ",
         "THE VALUE 5 IS READ HERE AND NOT KEPT: IT FOLLOWS THE 2 COMPONENT NUMBERS, SO A "
         "COMPONENT COUNT OF 3 WAS PROBABLY MEANT"}}},
      // A count line of 1 before two blocks leaves the second unread.
      {"ComponentBlockAfterTheLast",
       1,
       "COMPONENT",
       "ComponentInputFile",
       2,
       "    1\n"
       "   1WATER\n"
       "\n"
       "\n"
       "   2ETHANOL\n"
       "\n"
       "\n",
       {},
       {{" LINE 5: ",
         "THIS LINE AND THOSE AFTER IT ARE NOT READ: THE BLOCK OF COMPONENT 1 (LINES 2 TO 4) "
         "ENDS THE READING, ITS NUMBER REACHING THE 1 OF THE COUNT LINE (LINE 1)"}}},
      {"ComponentBlocksFewerThanTheCount",
       1,
       "COMPONENT",
       "ComponentInputFile",
       2,
       "  _# component 2 left out\n"
       "    3\n"
       "   1WATER\n"
       "\n"
       "\n"
       "   3BENZENE\n"
       "\n"
       "\n",
       {},
       {{" LINE 2 COLUMNS 1-5: ",
         "THE COUNT LINE GIVES 3, THE NUMBER OF THE LAST COMPONENT, BUT 2 BLOCKS ARE READ UP TO "
         "THE BLOCK OF COMPONENT 3"}}},
      {"VleValuesBeyondTheirReals",
       3,
       "VLE",
       "VLE MixtureInputFile",
       9,
       "21  4   1.0E309    1    2    1\n"
       "    0.0190    0.1700    3.5E38\n"
       "    0.0190    0.1700     1E-50\n"
       "    0.0190    0.1700       NaN\n"
       "    0.0190    0.1700 -Infinity\n",
       {},
       {{" LINE 1 COLUMNS 6-15, DATA SET 1: ",
         "\"1.0E309\" IS BEYOND THE RANGE OF THE 8-BYTE REAL IT IS STORED IN (ABOUT 1.8E308) AND "
         "IS "
         "STORED AS INFINITY"},
        {" LINE 2 COLUMNS 21-30, DATA SET 1: ",
         "\"3.5E38\" IS BEYOND THE RANGE OF THE 4-BYTE REAL IT IS STORED IN (ABOUT 3.4E38) AND IS "
         "STORED AS INFINITY"},
        {" LINE 3 COLUMNS 21-30, DATA SET 1: ",
         "\"1E-50\" IS BELOW THE SMALLEST NORMAL VALUE OF THE 4-BYTE REAL IT IS STORED IN (ABOUT "
         "1.2E-38) AND IS STORED AS 0"},
        {" LINE 4 COLUMNS 21-30, DATA SET 1: ", "\"NaN\" READS AS NOT A NUMBER (NaN)"},
        {" LINE 5 COLUMNS 21-30, DATA SET 1: ", "\"-Infinity\" READS AS AN INFINITE VALUE"}}},
      {"VleMoleFractionsOutOfRange",
       3,
       "VLE",
       "VLE MixtureInputFile",
       9,
       "21  1   101.325    1    2    1\n"
       "    1.5000    0.1700     95.50\n"
       "31  1   101.325    1    2    1    3\n"
       "      0.60      0.50      0.50      0.40     80.00\n",
       {},
       {{" LINE 2 COLUMNS 1-10, DATA SET 1: ",
         "x1 READS \"1.5000\", OUTSIDE 0 TO 1, WHERE A MOLE FRACTION IS EXPECTED"},
        {" LINE 4 COLUMNS 1-20, DATA SET 2: ",
         "x1 + x2 READ 1.1 IN ALL, ABOVE 1 BY MORE THAN THE ROUNDING OF THEIR LAST DECIMALS "
         "(0.01)"}}},
      {"LleAPhaseSummingAboveOne",
       4,
       "LLE",
       "LLE MixtureInputFile",
       15,
       "    3    1    1    1    0    298.15    1    4    5    0    0    0\n"
       "    1      25.0  0.700000  0.400000\n",
       {},
       {{" LINE 2 COLUMNS 16-35, DATA SET 1: ", "x(1,1) + x(1,2) READ 1.1 IN ALL"}}},
      {"HeMoleFractionAboveOne",
       5,
       "HE",
       "HE MixtureInputFile",
       21,
       "21  1    298.15   101.325    1    4   10    0    0    0    0\n"
       "    1.2000     599.6\n",
       {},
       {{" LINE 2 COLUMNS 1-10, DATA SET 1: ", "x1 READS \"1.2000\", OUTSIDE 0 TO 1"}}},
      {"GleVapourFractionBelowZero",
       7,
       "GLE",
       "GLE MixtureInputFile",
       36,
       "21  1 2 100   101.325 000 0    0   11    1    0    0\n"
       "        10.0    0.000961       -0.10\n",
       {},
       {{" LINE 2 COLUMNS 25-36, DATA SET 1: ", "y1 READS \"-0.10\", OUTSIDE 0 TO 1"}}},
      {"CpeMoleFractionBelowZero",
       8,
       "CPE",
       "CPE MixtureInputFile",
       42,
       "21  1    298.15   101.325    1    4    5    0    0    0    0\n"
       "   -0.5000    150.57\n",
       {},
       {{" LINE 2 COLUMNS 1-10, DATA SET 1: ", "x1 READS \"-0.5000\", OUTSIDE 0 TO 1"}}},
      // check-export has a warning of its own for a component number the
      // built directory does not hold.
      {"VleComponentTheDirectoryDoesNotHold",
       3,
       "VLE",
       "VLE MixtureInputFile",
       9,
       "21  1   101.325    1    1   99\n"
       "    0.0190    0.1700     95.50\n",
       {{2, "    2\n   1WATER\n\n\n   2ETHANOL\n\n\n"}},
       {{" LINE 1 COLUMNS 26-30, DATA SET 1: ",
         "COMPONENT NUMBER 99 IS NOT HELD BY THE COMPONENT DIRECTORY (ComponentInputFile F2, 2 "
         "COMPONENTS)"}},
       0,
       false},
      {"RepeatedFindingsCounted",
       3,
       "VLE",
       "VLE MixtureInputFile",
       9,
       ManySplitLines(),
       {},
       {{" LINE 2 COLUMNS 21-30, DATA SET 1: ", "THE DIGITS OF \"9 5.50\""},
        {" LINE 21 COLUMNS 21-30, DATA SET 1: ", "THE DIGITS OF \"9 5.50\""},
        {": ", "5 MORE FINDINGS OF A DIGIT GROUP SPLIT BY BLANKS, NOT SHOWN (25 IN ALL)"}},
       21},
      // A build that stops gives the warnings of the lines before the stop,
      // none after it (check-export reads on).
      {"WarningsUpToTheStop",
       3,
       "VLE",
       "VLE MixtureInputFile",
       9,
       "21  3   101.325    1    2    1\n"
       "    0.0190    0.1700    9 5.50\n"
       "    0.2337    0.5X45     82.70\n"
       "    0.8943    0.8943    7 8.15\n",
       {},
       {{" LINE 2 COLUMNS 21-30, DATA SET 1: ", "THE DIGITS OF \"9 5.50\""}},
       0,
       false,
       2},
  };
  return kPlanted;
}

}  // namespace morvex::testing

#endif  // MORVEX_TESTS_SUPPORT_PLANTED_FINDINGS_H_
