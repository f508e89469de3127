#include "directory/component_directory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <span>
#include <sstream>
#include <string>
#include <string_view>

#include "common/coding.h"
#include "common/console.h"
#include "common/failure.h"
#include "common/mem_file_system.h"
#include "common/thread_pool.h"

namespace morvex {
namespace {

constexpr size_t kRecord = 1056;
constexpr char kStarted[] = "\n CREATING THE PURE COMPONENT DIRECTORY FILES....\n\n";
constexpr char kFinished[] =
    "     THE STOFF.DAT, STOFF.AS1, STOFF.AS2, STOFF.AS3 FILES HAVE BEEN CREATED\n";

// The paths of the five files, by the roles' order in the name file.
constexpr const char* kPaths[] = {"STOFF.TXT", "STOFF.DAT", "STOFF.AS1", "STOFF.AS2", "STOFF.AS3"};

// A component block: the number in columns 1-4, `rest` after it on line 1,
// and two empty lines.
std::string Block(int number, std::string_view rest = "") {
  std::string text = std::to_string(number);
  text.insert(0, 4 - text.size(), ' ');
  text += rest;
  text += "\n\n\n";
  return text;
}

class ComponentDirectoryTest : public ::testing::Test {
 protected:
  ComponentDirectoryTest() {
    for (int line = 2; line <= 6; ++line) names_.set_name(line, kPaths[line - 2]);
  }

  // Opens the five files of the directory, as the dialogue does, on the
  // export `text`.
  void Open(const std::string& text) {
    file_system_.SetContents(kPaths[0], text);
    std::istringstream in;
    std::ostringstream out;
    Console console(in, out, out);
    files_ = SelectFileSet(BankKind::kComponentDirectory, names_, file_system_, console);
  }

  // Runs the builder and closes the files as the dialogue does; returns the
  // report the program ended with, "" when the builder returned.
  std::string Build() {
    std::istringstream in;
    std::ostringstream error;
    out_.str("");
    Console console(in, out_, error);
    RunState run;
    ThreadPool pool(options_.threads);
    BuildContext context{console, files_, RunMode::kCreate, run, pool, options_, nullptr};
    std::string report;
    try {
      BuildComponentDirectory(context);
    } catch (const InputError& error) {
      report = std::string(error.report());
    }
    files_.CloseAll();
    return report;
  }

  std::string Contents(const char* path) const { return file_system_.Contents(path); }

  BuildOptions options_;  // how the builds run
  std::span<const std::byte> Record(const std::string& file, int64_t number) const {
    return std::as_bytes(std::span(file))
        .subspan(static_cast<size_t>(number - 1) * kRecord, kRecord);
  }

  NameFile names_;
  MemFileSystem file_system_;
  BankFileSet files_;
  std::ostringstream out_;
};

TEST_F(ComponentDirectoryTest, TheCountAloneDoesNotEndTheBlocks) {
  // N = 0 and a negative N still read one block; the block numbered N or
  // more ends the export wherever it comes, and nothing after it is read.
  const struct {
    std::string text;
    int64_t header;
    std::string count_line;
    std::string records;  // the records written after record 1
  } cases[] = {
      {"    0\n" + Block(3) + "NOT READ\n", 1, "    0", "4"},
      {"   -3\n" + Block(2) + "NOT READ\n", -2, "   -3", "3"},
      {"    3\n" + Block(1) + Block(9) + "NOT READ\n", 4, "    3", "2 10"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    for (const char* path : kPaths) file_system_.Remove(path);
    Open(c.text);
    EXPECT_EQ(Build(), "");
    const std::string stoff = Contents("STOFF.DAT");
    EXPECT_EQ(DecodeI64(Record(stoff, 1), 0), c.header);
    std::string records;  // a component's record starts with its blank T1
    for (int64_t r = 2; static_cast<size_t>(r) * kRecord <= stoff.size(); ++r) {
      if (Record(stoff, r)[0] == std::byte{' '}) {
        records += (records.empty() ? "" : " ") + std::to_string(r);
      }
    }
    EXPECT_EQ(records, c.records);
    EXPECT_EQ(Contents("STOFF.AS1").substr(0, 6), c.count_line + "\n");
  }
}

TEST_F(ComponentDirectoryTest, TakesTheLargestComponentNumber) {
  std::string text = "  _# EVERY NUMBER FROM 1 TO 9999\n 9999\n";
  for (int number = 1; number <= 9999; ++number) text += Block(number, "C");
  Open(text);
  EXPECT_EQ(Build(), "");
  const std::string stoff = Contents("STOFF.DAT");
  ASSERT_EQ(stoff.size(), 10000 * kRecord);
  EXPECT_EQ(DecodeI64(Record(stoff, 1), 0), 10000);
  EXPECT_EQ(static_cast<char>(Record(stoff, 10000)[0]), 'C');
  const std::string as1 = Contents("STOFF.AS1");
  EXPECT_EQ(as1.substr(0, 6), " 9999\n");
  EXPECT_EQ(as1.substr(as1.size() - 78), std::string("9999") + std::string(73, ' ') + "\n");
  EXPECT_EQ(out_.str(), std::string(kStarted) + kFinished);
}

TEST_F(ComponentDirectoryTest, NumbersTooWideForTheCompanionFilesBecomeAsterisks) {
  // Line 1 up to D1 blank, then D2 12345.67 and D3 1.0E6, too wide for F8.4
  // and F8.2; D4 9.999951 rounds up to a wider number that still fits.
  Open("    1\n" +
       Block(1, std::string(95, ' ') + "12345.67" + " 1.0E6" + "9.999951" + "-0.12345"));
  EXPECT_EQ(Build(), "");
  EXPECT_EQ(Contents("STOFF.AS2").substr(6 + 78), "****************\n");
  EXPECT_EQ(Contents("STOFF.AS3").substr(6 + 78), " 10.0000 -0.1235\n");
}

TEST_F(ComponentDirectoryTest, AnExportThatCannotBeReadWritesNothing) {
  const std::string kPreviousStoff(3 * kRecord, 'P');
  const std::string kPreviousList = "    2\nEARLIER LIST\n";
  const struct {
    std::string text;
    std::string report;
  } cases[] = {
      {"",
       " INPUT ERROR: ComponentInputFile STOFF.TXT LINE 1: THE EXPORT ENDS BEFORE ITS FIRST "
       "LINE THAT IS NOT A COMMENT"},
      {"  _# ONLY A COMMENT\n",
       " INPUT ERROR: ComponentInputFile STOFF.TXT LINE 2: THE EXPORT ENDS BEFORE ITS FIRST LINE "
       "THAT IS NOT A COMMENT"},
      {"    2\n",
       " INPUT ERROR: ComponentInputFile STOFF.TXT LINE 2: THE EXPORT ENDS AFTER 0 COMPONENT "
       "BLOCKS; A BLOCK NUMBERED 2 OR MORE MUST END IT"},
      {"    2\n   1\n",
       " INPUT ERROR: ComponentInputFile STOFF.TXT LINE 3: THE EXPORT ENDS INSIDE THE BLOCK OF "
       "COMPONENT 1: LINE 2 OF ITS 3 IS MISSING"},
      {"    2\n" + Block(-12),
       " INPUT ERROR: ComponentInputFile STOFF.TXT LINE 2 COLUMNS 1-4: COMPONENT NUMBER -12 HAS NO "
       "RECORD (RECORD 1 IS THE HEADER); A NUMBER FROM 1 TO 9999 WAS EXPECTED"},
      {" 2 A\n" + Block(2),
       " INPUT ERROR: ComponentInputFile STOFF.TXT LINE 1 COLUMNS 1-5: \"2 A\" IS NOT AN INTEGER"},
      // A real where a 16-bit integer belongs.
      {"    1\n" + Block(1, std::string(79, ' ') + " 1.5"),
       " INPUT ERROR: ComponentInputFile STOFF.TXT LINE 2 COLUMNS 84-87: \"1.5\" IS NOT AN "
       "INTEGER"},
      {"    1\n" + Block(1, std::string(49, ' ') + "    1,5"),
       " INPUT ERROR: ComponentInputFile STOFF.TXT LINE 2 COLUMNS 54-63: \"1,5\" IS NOT A NUMBER"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    file_system_.SetContents("STOFF.DAT", kPreviousStoff);
    for (int i = 2; i <= 4; ++i) file_system_.SetContents(kPaths[i], kPreviousList);
    Open(c.text);
    const int writes = file_system_.writes();
    EXPECT_EQ(Build(), c.report);
    EXPECT_EQ(file_system_.writes(), writes);
    EXPECT_EQ(Contents("STOFF.DAT"), kPreviousStoff);
    for (int i = 2; i <= 4; ++i) EXPECT_EQ(Contents(kPaths[i]), kPreviousList);
    EXPECT_EQ(out_.str(), kStarted);
  }
}

// An export the build keeps whole once checked, one it stops keeping half
// way, and one it reads a second time from the start to write: the same
// four files, with one thread and with many.
TEST_F(ComponentDirectoryTest, AnExportTooLargeToKeepIsReadAgainToTheSameFiles) {
  std::string text = "  _# many blocks, numbers repeated\n 2999\n";
  for (int k = 1; k <= 4000; ++k) {
    const int number = k == 4000 ? 2999 : 1 + (k * 7) % 2998;
    text += Block(number, "COMPONENT " + std::to_string(k) + std::string(40, ' ') +
                              std::to_string(k % 97) + ".125");
  }
  std::string expected[4];
  for (int threads : {1, 7}) {
    options_.threads = threads;
    for (size_t limit : {size_t{0}, size_t{1} << 20, size_t{1}}) {
      SCOPED_TRACE(std::to_string(threads) + " threads, limit " + std::to_string(limit));
      options_.most_kept_component_bytes = limit;
      for (const char* path : kPaths) file_system_.Remove(path);
      Open(text);
      EXPECT_EQ(Build(), "");
      for (int i = 0; i < 4; ++i) {
        const std::string contents = Contents(kPaths[i + 1]);
        if (expected[i].empty()) expected[i] = contents;
        EXPECT_TRUE(contents == expected[i]) << kPaths[i + 1];
      }
    }
  }
  EXPECT_EQ(std::count(expected[1].begin(), expected[1].end(), '\n'), 4001);
}

TEST_F(ComponentDirectoryTest, AFileNotOpenEndsTheBuildBeforeItsFirstLine) {
  // Each of the five files in turn, with the role the report names.
  const struct {
    const char* role;
    FileRole file_role;
  } cases[] = {
      {"ComponentInputFile", FileRole::kComponentInputFile},
      {"STOFF.DAT", FileRole::kStoffDat},
      {"STOFF.AS1", FileRole::kStoffAs1},
      {"STOFF.AS2", FileRole::kStoffAs2},
      {"STOFF.AS3", FileRole::kStoffAs3},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].role);
    Open("    1\n" + Block(1));
    files_.Drop(cases[i].file_role);
    const int writes = file_system_.writes();
    EXPECT_EQ(Build(), std::string(" INPUT ERROR: ") + cases[i].role + " " + kPaths[i] +
                           " (MORVEX.NAM LINE " + std::to_string(i + 2) +
                           "): THE FILE IS NOT OPEN; IT IS NEEDED FOR THE BUILD");
    EXPECT_EQ(file_system_.writes(), writes);
    EXPECT_EQ(out_.str(), "");
  }
}

}  // namespace
}  // namespace morvex
