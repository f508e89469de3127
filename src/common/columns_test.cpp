/*
 * Checks the fixed-column readers and writers in three ways: against tab-separated tables of
 * expected results, with long hand-built decimal strings, and by taking short lines through
 * layouts field by field. The table tests turn each row into a descriptor and an exact field, call
 * the free conversion functions and gather disagreements into one report. The layout tests pin how
 * a field list expands, and the reader tests then depend on call order, since each call takes the
 * next value field and moves on. The tables are looked up under MORVEX_TESTDATA_DIR, which the
 * build must define.
 */
#include "common/columns.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/failure.h"

namespace morvex {
namespace {

// One row of a reference table, split on tabs, with its line in the file.
struct Row {
  int line;
  std::vector<std::string> cells;
};

// A file that cannot be opened records a failure and gives no rows. The function returns a value,
// so it cannot use a fatal ASSERT; callers stop on an empty table themselves.
std::vector<Row> LoadTable(const std::string& name) {
  const std::string path = std::string(MORVEX_TESTDATA_DIR) + "/column-notation/" + name;
  std::ifstream file(path);
  EXPECT_TRUE(file) << "cannot open " << path;
  std::vector<Row> rows;
  std::string text;
  int line = 0;
  while (std::getline(file, text)) {
    if (++line == 1) continue;  // header
    Row row{line, {}};
    size_t start = 0;
    // Empty cells are kept: "a", tab, tab, "b" gives three cells, and a trailing tab gives a last
    // empty one. For the last cell tab is npos, so the length passed to substr is huge and is
    // clamped to the rest of the line.
    while (true) {
      const size_t tab = text.find('\t', start);
      row.cells.push_back(text.substr(start, tab - start));
      if (tab == std::string::npos) break;
      start = tab + 1;
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

// The field between its bars, with \t and \\ turned back into a tab and a
// backslash.
std::string Unbar(const std::string& barred) {
  EXPECT_TRUE(barred.size() >= 2 && barred.front() == '|' && barred.back() == '|') << barred;
  std::string field;
  for (size_t i = 1; i + 1 < barred.size(); ++i) {
    // A backslash counts as an escape only if a character follows it before the closing bar. In
    // "|\t|" the size is 4 and i is 1, so 3 < 4 holds and a tab results; in "|\|" the size is 3,
    // and the backslash stands for itself.
    if (barred[i] == '\\' && i + 2 < barred.size()) {
      const char next = barred[++i];
      field += next == 't' ? '\t' : next;
    } else {
      field += barred[i];
    }
  }
  return field;
}

// "F10.4" or "I5" as its letter, width and decimals.
struct Descriptor {
  char letter;
  int width;
  int decimals;
};

// For "F10.4" sscanf fills in 10 and 4. For "I5" it stops after the width, and decimals keeps its
// initial 0.
Descriptor ParseDescriptor(const std::string& text) {
  Descriptor descriptor{text[0], 0, 0};
  std::sscanf(text.c_str() + 1, "%d.%d", &descriptor.width, &descriptor.decimals);
  return descriptor;
}

// Zero-padded upper-case digits let bit patterns be compared as text with the table: 1.0 gives
// 3FF0000000000000 as a double and 3F800000 as a float. The buffer holds the 16 digits of a 64-bit
// value and the terminator.
std::string Hex(uint64_t bits, int digits) {
  char text[20];
  std::snprintf(text, sizeof text, "%0*llX", digits, static_cast<unsigned long long>(bits));
  return text;
}

std::string Describe(const Row& row) {
  return "line " + std::to_string(row.line) + ": " + row.cells[0] + " " + row.cells[1] + " " +
         row.cells[2];
}

std::string Join(const std::vector<std::string>& lines) {
  std::string joined;
  for (const std::string& line : lines) joined += line + "\n";
  return joined;
}

// read-cases.tsv: descriptor, target, field, status, value, bits, class.
TEST(ColumnReadCases, EveryRowAgreesWithTheTable) {
  const std::vector<Row> rows = LoadTable("read-cases.tsv");
  ASSERT_FALSE(rows.empty());
  // Disagreements are collected instead of asserted one by one, so a single run lists them all.
  std::vector<std::string> mismatches;
  for (const Row& row : rows) {
    ASSERT_EQ(row.cells.size(), 7u) << Describe(row);
    const Descriptor descriptor = ParseDescriptor(row.cells[0]);
    const std::string& target = row.cells[1];
    const std::string field = Unbar(row.cells[2]);
    const bool expect_ok = row.cells[3] == "ok";
    if (static_cast<int>(field.size()) != descriptor.width) {
      mismatches.push_back(Describe(row) + ": field is not of the descriptor's width");
      continue;
    }

    bool ok = false;
    std::string got;
    std::string reason;
    std::string expected = row.cells[4];
    if (descriptor.letter == 'I') {
      // A target other than int32 or int16 keeps the full 64-bit range.
      int64_t min = std::numeric_limits<int64_t>::min();
      int64_t max = std::numeric_limits<int64_t>::max();
      if (target == "int32") {
        min = std::numeric_limits<int32_t>::min();
        max = std::numeric_limits<int32_t>::max();
      } else if (target == "int16") {
        min = std::numeric_limits<int16_t>::min();
        max = std::numeric_limits<int16_t>::max();
      }
      const FieldValue<int64_t> read = ReadIntegerField(field, min, max);
      ok = read.ok;
      got = std::to_string(read.value);
      reason = read.reason;
    } else {
      const FieldValue<double> read = ReadRealField(field, descriptor.decimals);
      ok = read.ok;
      reason = read.reason;
      // Reals are compared by bits, not by printed value, which also tells -0 from 0 and catches
      // an error in the last place.
      expected = row.cells[5];
      // A four-byte target is read as a double and then narrowed, the same two steps that
      // FieldReader::Real32 takes, so the table's bits must reflect both roundings.
      if (target == "real32") {
        got = Hex(std::bit_cast<uint32_t>(static_cast<float>(read.value)), 8);
      } else {
        got = Hex(std::bit_cast<uint64_t>(read.value), 16);
      }
    }

    // The status is compared first; the value matters only when both sides say ok, and the reason
    // only when both say error.
    if (ok != expect_ok) {
      mismatches.push_back(Describe(row) + ": expected " + row.cells[3] + ", got " +
                           (ok ? "ok " + got : "error " + reason));
    } else if (ok && got != expected) {
      mismatches.push_back(Describe(row) + ": expected " + expected + ", got " + got);
    } else if (!ok) {
      // The reason shows the field without its blanks, in quotes.
      const size_t first = field.find_first_not_of(' ');
      // For "  3.1.5 " first is 2 and the last nonblank is at 6, so five characters are kept. An
      // all-blank numeric field reads as 0, so a row that rightly fails has a nonblank character
      // to find.
      const std::string shown = field.substr(first, field.find_last_not_of(' ') - first + 1);
      const std::string start = "\"" + shown + "\" IS NOT A";
      // rfind from position 0 tests for a prefix. Ending the prefix at "IS NOT A" lets it match
      // "IS NOT A NUMBER" as well as "IS NOT AN INTEGER", with or without a range after it.
      if (reason.rfind(start, 0) != 0) {
        mismatches.push_back(Describe(row) + ": reason " + reason);
      }
    }
  }
  EXPECT_TRUE(mismatches.empty()) << mismatches.size() << " of " << rows.size()
                                  << " rows disagree:\n"
                                  << Join(mismatches);
}

// write-cases.tsv: descriptor, value, bits, field, source, class.
TEST(ColumnWriteCases, EveryRowAgreesWithTheTable) {
  const std::vector<Row> rows = LoadTable("write-cases.tsv");
  ASSERT_FALSE(rows.empty());
  std::vector<std::string> mismatches;
  for (const Row& row : rows) {
    ASSERT_EQ(row.cells.size(), 6u) << Describe(row);
    const Descriptor descriptor = ParseDescriptor(row.cells[0]);
    const std::string expected = Unbar(row.cells[3]);
    std::string got;
    if (descriptor.letter == 'I') {
      got = FormatInteger(std::stoll(row.cells[1]), descriptor.width);
    } else {
      // The double is rebuilt from its bits, so the writer gets the exact value whose ties and
      // rounding the row is about; the decimal text in the second cell serves only the message
      // here.
      const double value = std::bit_cast<double>(std::stoull(row.cells[2], nullptr, 16));
      got = FormatReal(value, descriptor.width, descriptor.decimals);
    }
    if (got != expected) {
      mismatches.push_back("line " + std::to_string(row.line) + ": " + row.cells[0] + " " +
                           row.cells[1] + " (" + row.cells[4] + "): expected |" + expected +
                           "|, got |" + got + "|");
    }
  }
  EXPECT_TRUE(mismatches.empty()) << mismatches.size() << " of " << rows.size()
                                  << " rows disagree:\n"
                                  << Join(mismatches);
}

TEST(ColumnReal, FieldsLongerThanTheKeptDigitsStillRoundCorrectly) {
  // 1 + 2^-53 lies exactly halfway between 1 and the next double up: as it
  // stands it rounds to even (1), but any nonzero digit after it, however
  // far out, makes it round up.
  const std::string halfway = "1.00000000000000011102230246251565404236316680908203125";
  const double next_up = std::nextafter(1.0, 2.0);
  const std::string zeros(1000, '0');
  struct Case {
    std::string field;
    // Matters only for a field without a point. The halfway value has 53 decimals, so its digits
    // followed by 1000 zeros and a 1 need 53 + 1000 + 1 = 1054 implied decimals to keep the same
    // value.
    int decimals;
    // Overflow is not a failure: 10^1000 must read as ok with the value infinity. Where a long run
    // of zeros is cancelled by the exponent, the result must still be exactly 1.
    double expected;
  } cases[] = {
      {halfway, 0, 1.0},
      {halfway + zeros, 0, 1.0},
      {halfway + zeros + "1", 0, next_up},
      {halfway + zeros + "1E0", 3, next_up},
      // The same digits without a point, scaled by the implied decimals.
      {"1" + halfway.substr(2) + zeros + "1", 1054, next_up},
      {"1" + halfway.substr(2) + zeros, 1053, 1.0},
      // Many digits before the point.
      {"1" + zeros + ".", 0, INFINITY},
      {"1" + zeros + "E-1000", 0, 1.0},
      {"0." + zeros + "1E1001", 0, 1.0},
  };
  for (const Case& c : cases) {
    const FieldValue<double> read = ReadRealField(c.field, c.decimals);
    ASSERT_TRUE(read.ok) << read.reason;
    EXPECT_EQ(read.value, c.expected)
        << c.field.substr(0, 60) << "... (" << c.field.size() << " characters)";
  }
}

TEST(ColumnLayout, ParsesFieldListsWithRepeatsAndGaps) {
  const Layout layout = Layout::Parse("(2I1,I3,F10.2,5I5,I6,I4,2I5)");
  // The repeats expand to 2 + 1 + 1 + 5 + 1 + 1 + 2 = 13 fields, which puts F10.2 at index 3.
  ASSERT_EQ(layout.fields().size(), 13u);
  EXPECT_EQ(layout.width(), 60);
  const FieldFormat& temperature = layout.fields()[3];
  EXPECT_EQ(temperature.kind, FieldKind::kReal);
  EXPECT_EQ(temperature.width, 10);
  EXPECT_EQ(temperature.decimals, 2);

  const Layout gaps = Layout::Parse("A4, 3X ,X,1x,8f10.0,16I6");
  // A count before X is a width and not a repeat, so 3X is one field of three columns and the
  // total is 1 + 1 + 1 + 1 + 8 + 16 = 28. Lower-case letters and blanks around the commas are
  // accepted.
  ASSERT_EQ(gaps.fields().size(), 28u);
  EXPECT_EQ(gaps.fields()[0].kind, FieldKind::kText);
  EXPECT_EQ(gaps.fields()[1].kind, FieldKind::kSkip);
  EXPECT_EQ(gaps.fields()[1].width, 3);
  EXPECT_EQ(gaps.fields()[2].width, 1);
  EXPECT_EQ(gaps.fields()[3].width, 1);
  EXPECT_EQ(gaps.width(), 4 + 5 + 80 + 96);

  // Blanks are tolerated around a field but not inside one, hence "I 5". In the last entry each
  // number fits an int, but their product, about 7.1 billion columns, does not.
  for (const char* malformed : {"", "()", "(I5", "I", "I0", "F10", "F10.", "F.2", "2", "0I5",
                                "I5,,I5", "I5,", "Z5", "I5X", "3X2", "I 5",
                                // more columns than an int numbers
                                "84471A84478"}) {
    EXPECT_THROW(Layout::Parse(malformed), std::invalid_argument) << malformed;
  }
}

class ColumnReaderTest : public ::testing::Test {
 protected:
  // The source, file and line that fault reports must repeat; the 17 is just a number to look for
  // in the text.
  const TextPosition at_{"VLE MixtureInputFile", "vle.txt", 17};
};

TEST_F(ColumnReaderTest, VariableGroupMovesLaterValuesToTheNextFields) {
  // Two component numbers of a possible five: the values after them take
  // the fields that follow in the list, not the ones they would take with
  // five components.
  const Layout layout = Layout::Parse("2I1,I3,F10.2,5I5,I6,I4,2I5");
  //                  1 2  3-5   6-15    16-20 21-25 26-30 31-35 36-40 41-46 47-50 51-55 56-60
  const std::string line =
      "1"
      "0"
      "  2"
      "    298.15"
      "  101"
      " 1921"
      "   12"
      "  -30"
      "    7"
      "  1000"
      "  -1"
      "   44"
      "   55";
  FieldReader reader(line, layout, at_);
  EXPECT_EQ(reader.Integer().OrThrow(), 1);
  EXPECT_EQ(reader.Integer().OrThrow(), 0);
  const int64_t components = reader.Integer().OrThrow();
  ASSERT_EQ(components, 2);
  EXPECT_EQ(reader.Real().OrThrow(), 298.15);
  std::vector<int64_t> numbers;
  for (int64_t i = 0; i < components; ++i) numbers.push_back(reader.Integer().OrThrow());
  EXPECT_EQ(numbers, (std::vector<int64_t>{101, 1921}));
  // Two of the five I5 fields are used, so 2 + 3 + 10 + 5 + 5 = 25 columns are behind the reader.
  EXPECT_EQ(reader.next_first_column(), 26);
  EXPECT_EQ(reader.Integer16().OrThrow(), 12);
  EXPECT_EQ(reader.Integer().OrThrow(), -30);
  EXPECT_EQ(reader.Integer().OrThrow(), 7);
  // The three values just read took the remaining I5 fields, so the reader is back where a full
  // group of five would have left it.
  EXPECT_EQ(reader.next_first_column(), 41);
  EXPECT_EQ(reader.Integer().OrThrow(), 1000);
  EXPECT_EQ(reader.Integer().OrThrow(), -1);
  EXPECT_EQ(reader.Integer().OrThrow(), 44);
  EXPECT_FALSE(reader.at_end());
  EXPECT_EQ(reader.Integer().OrThrow(), 55);
  EXPECT_TRUE(reader.at_end());
}

TEST_F(ColumnReaderTest, ShortLineReadsAsBlankPadded) {
  const Layout layout = Layout::Parse("I5,F8.2,A6,I3,F6.1,A2");
  // The line ends inside the text field.
  FieldReader reader("   12     3.5ab", layout, at_);
  EXPECT_EQ(reader.Integer().OrThrow(), 12);
  EXPECT_EQ(reader.Real().OrThrow(), 3.5);
  // The text field covers columns 14-19 but the line stops at 15; the four missing columns come
  // back as blanks.
  EXPECT_EQ(reader.Text(), "ab    ");
  EXPECT_EQ(reader.Integer().OrThrow(), 0);
  EXPECT_EQ(reader.Real().OrThrow(), 0.0);
  EXPECT_EQ(reader.Text(), "  ");
  EXPECT_TRUE(reader.at_end());

  // The line ends inside a numeric field: the digits present are all there is.
  const Layout numbers = Layout::Parse("I5,F10.4");
  FieldReader cut(" 1", numbers, at_);
  EXPECT_EQ(cut.Integer().OrThrow(), 1);
  EXPECT_EQ(cut.Real().OrThrow(), 0.0);
  FieldReader cut_real("    2    250", numbers, at_);
  EXPECT_EQ(cut_real.Integer().OrThrow(), 2);
  // Missing columns are ignored like blanks, not taken as zeros: the digits 250 with four implied
  // decimals give 0.025, where trailing zeros would have given 25.
  EXPECT_EQ(cut_real.Real().OrThrow(), 0.025);
}

TEST_F(ColumnReaderTest, XFieldsAreSkippedAndColumnsAfterTheLastFieldIgnored) {
  const Layout layout = Layout::Parse("I2,3X,A4,X,F5.1,2X");
  FieldReader reader("12xx!ABCD#  2.5 trailing words", layout, at_);
  EXPECT_EQ(reader.next_first_column(), 1);
  EXPECT_EQ(reader.Integer().OrThrow(), 12);
  // The position already lies beyond the 3X gap, since the reader steps through value fields only.
  // For the same reason the closing 2X does not keep at_end from being true.
  EXPECT_EQ(reader.next_first_column(), 6);
  EXPECT_EQ(reader.Text(), "ABCD");
  EXPECT_EQ(reader.next_first_column(), 11);
  EXPECT_EQ(reader.Real().OrThrow(), 2.5);
  EXPECT_TRUE(reader.at_end());
}

TEST_F(ColumnReaderTest, AnUnreadableFieldHandsBackItsFaultNamingItsColumns) {
  const Layout layout = Layout::Parse("I5,F10.2,I1,I6");
  // Each line breaks a different field, and the second one breaks a field one column wide, for
  // which the report says COLUMN with a single number. In the third, the I1 field takes the 0 in
  // column 16, and 40000 is a sound integer that is merely too large for 16 bits.
  struct Case {
    std::string line;
    std::string report;
  } cases[] = {
      {"    1     3.1.5",
       " INPUT ERROR: VLE MixtureInputFile vle.txt LINE 17 COLUMNS 6-15: "
       "\"3.1.5\" IS NOT A NUMBER"},
      {"    1      2.50x",
       " INPUT ERROR: VLE MixtureInputFile vle.txt LINE 17 COLUMN 16: \"x\" IS NOT AN INTEGER"},
      {"    1      2.500 40000",
       " INPUT ERROR: VLE MixtureInputFile vle.txt LINE 17 COLUMNS 17-22: "
       "\"40000\" IS NOT AN INTEGER FROM -32768 TO 32767"},
  };
  for (const Case& c : cases) {
    FieldReader reader(c.line, layout, at_);
    std::string report = "(no fault)";
    // Keeps the report of a failed read and returns whether it succeeded, so the && chain below
    // stops at the first fault and no later read can overwrite it.
    const auto read = [&report](const auto& outcome) {
      if (!outcome) report = outcome.fault().Report();
      return outcome.ok();
    };
    EXPECT_FALSE(read(reader.Integer()) && read(reader.Real()) && read(reader.Integer()) &&
                 read(reader.Integer16()))
        << c.line;
    EXPECT_EQ(report, c.report) << c.line;
  }
  // Where a fault ends the reading at once, it is thrown as an input error.
  FieldReader reader(cases[0].line, layout, at_);
  EXPECT_EQ(reader.Integer().OrThrow(), 1);
  try {
    reader.Real().OrThrow();
    ADD_FAILURE() << "no input error";
  } catch (const InputError& error) {
    // The thrown error must carry the same text as the fault that is handed back.
    EXPECT_EQ(error.report(), cases[0].report);
  }
}

TEST_F(ColumnReaderTest, TakingTheWrongKindOrPastTheEndIsAProgrammingError) {
  const Layout layout = Layout::Parse("I5,F8.2,2X");
  FieldReader reader("    1    2.50", layout, at_);
  // Take throws before it moves on, so after two requests of the wrong kind the reader still
  // stands at the I5 field and the Integer call below gets its 1.
  EXPECT_THROW(reader.Real().OrThrow(), std::logic_error);
  EXPECT_THROW(reader.Text(), std::logic_error);
  EXPECT_EQ(reader.Integer().OrThrow(), 1);
  EXPECT_THROW(reader.Integer().OrThrow(), std::logic_error);
  EXPECT_EQ(reader.Real().OrThrow(), 2.5);
  // Only the 2X gap is left, and it holds no value, so this counts as reading past the end.
  EXPECT_THROW(reader.Real().OrThrow(), std::logic_error);
}

TEST(ColumnWrite, AppendsFieldsOneAfterTheOtherIntoARecordLine) {
  std::string line = "#";
  AppendInteger(&line, 2, 3);
  AppendReal(&line, 298.15, 10, 2);
  AppendText(&line, "ETHANOL", 5);
  AppendText(&line, "CO2", 6);
  AppendReal(&line, -0.5, 6, 4);
  AppendInteger(&line, -12345, 5);
  // The leading # shows that the calls append and do not overwrite. ETHANOL is cut to five
  // characters and CO2 padded to six. -0.5000 would need seven columns, so the 0 before the point
  // is dropped to fit six; -12345 needs six and has five, so it becomes asterisks.
  EXPECT_EQ(line, "#  2    298.15ETHANCO2   -.5000*****");
}

}  // namespace
}  // namespace morvex
