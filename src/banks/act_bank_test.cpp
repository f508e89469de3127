#include "banks/act_bank.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/coding.h"
#include "common/mem_file_system.h"
#include "config/file_set.h"
#include "dialogue/main_loop.h"
#include "support/kind_step.h"

namespace morvex {
namespace {

// Name-file lines of the ACT files.
constexpr int kExportLine = 27;
constexpr int kWorkFile1Line = 29;
constexpr int kPointerLine = 33;
constexpr int kPackedLine = 34;
constexpr int kIndexLine = 35;

std::string Path(int line) { return "F" + std::to_string(line); }

// One data line of an export, by its fields.
struct DataLine {
  int set_number = 0;
  int sequence_number = 0;
  int c3 = 0;
  double r1 = 0;
  double r2 = 0;
  int c4 = 0;
  int line_key = 1;
  int c6 = 0;
  int c7 = 0;
  int c8 = 0;
  std::string tail;  // from column 61 on
};

std::string Format(const DataLine& line) {
  char text[128];
  std::snprintf(text, sizeof text, "%5d%5d%5d%10.3f%10.3f%5d%5d%6d%4d%5d", line.set_number,
                line.sequence_number, line.c3, line.r1, line.r2, line.c4, line.line_key, line.c6,
                line.c7, line.c8);
  return text + line.tail;
}

// A data line of zeros but for its two numbers and its line key.
std::string KeyLine(int set_number, int sequence_number, int line_key) {
  DataLine line;
  line.set_number = set_number;
  line.sequence_number = sequence_number;
  line.line_key = line_key;
  return Format(line);
}

std::string Export(int count, int largest, const std::vector<std::string>& lines) {
  char head[32];
  std::snprintf(head, sizeof head, "%6d\n%6d\n", count, largest);
  std::string text = head;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// The ACT build on an in-memory file system, opened as the dialogue opens it.
class ActBuildTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int line = 1; line <= kNameFileLines; ++line) names_.set_name(line, Path(line));
    file_system_.SetContents(Path(28), "    0\n");  // the reference export
  }

  // Runs one ACT build of `export_text` after removing the work files of the
  // build before; returns the exit status (0 when it returns normally) and
  // keeps the console output and the report.
  // `start`: the pass over the export is started first, as the dialogue
  // starts it before the reference file.
  int Build(const std::string& export_text, RunMode mode = RunMode::kCreate, bool start = false) {
    for (int line = kWorkFile1Line; line < kWorkFile1Line + 3; ++line) {
      file_system_.Remove(Path(line));
    }
    file_system_.SetContents(Path(kExportLine), export_text);
    out_.str("");
    error_.str("");
    return testing::RunKindStep(
        {BankKind::kAct, "", nullptr, BuildActBank, start ? StartActBank : nullptr}, mode, names_,
        file_system_, out_, error_);
  }

  // The work files and the bank's three files.
  std::array<std::string, 6> Files() const {
    std::array<std::string, 6> files;
    for (int i = 0; i < 3; ++i) files[static_cast<size_t>(i)] = Contents(kWorkFile1Line + i);
    files[3] = Contents(kPointerLine);
    files[4] = Contents(kPackedLine);
    files[5] = Contents(kIndexLine);
    return files;
  }
  std::array<std::string, 3> Bank() const {
    return {Contents(kPointerLine), Contents(kPackedLine), Contents(kIndexLine)};
  }
  std::string Contents(int line) const { return file_system_.Contents(Path(line)); }

  NameFile names_;
  MemFileSystem file_system_;
  std::ostringstream out_;
  std::ostringstream error_;
};

// A model of the build written straight from the bank's description, with
// its plain loops over every set and sequence number: what every file holds
// after the build of `lines` over the previous `bank`.
struct Model {
  std::array<std::string, 6> files;  // work files 1-3, PointerFile, PackedDataFile, index
  int64_t stored = 0;
};

void Put(std::string* file, int64_t offset, const std::string& bytes) {
  if (file->size() < static_cast<size_t>(offset) + bytes.size()) {
    file->resize(static_cast<size_t>(offset) + bytes.size(), '\0');
  }
  file->replace(static_cast<size_t>(offset), bytes.size(), bytes);
}

std::string Record16(int64_t first, int64_t second) {
  std::array<std::byte, 16> bytes{};
  EncodeI64(bytes, 0, first);
  EncodeI64(bytes, 8, second);
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// `texts` are the data lines as the export gives them, `lines` their values.
Model BuildModel(int largest, const std::vector<DataLine>& lines,
                 const std::vector<std::string>& texts, const std::array<std::string, 3>& bank) {
  const int count = static_cast<int>(lines.size());
  const std::string end(PlatformLineEnd());
  Model model;
  std::vector<std::string> copy;  // the line copies
  for (int k = 0; k < count; ++k) {
    const DataLine& line = lines[static_cast<size_t>(k)];
    const std::string& text = texts[static_cast<size_t>(k)];
    char numbers[16];
    std::snprintf(numbers, sizeof numbers, "%5d%5d", line.set_number, line.sequence_number);
    std::string rest = text.size() > 10 ? text.substr(10, 55) : "";
    rest.resize(55, ' ');
    copy.push_back(numbers + rest);
    model.files[0] += copy.back();
  }
  char head[32];
  std::snprintf(head, sizeof head, "%5d", count);
  model.files[1] = head + end;
  std::snprintf(head, sizeof head, "%5d", largest);
  model.files[1] += head + end;
  std::vector<int> sorted;  // line numbers from 0, in sorted order
  for (int s = 1; s <= largest; ++s) {
    std::vector<int> pairs;
    for (int k = 0; k < count; ++k) {
      if (lines[static_cast<size_t>(k)].set_number != s) continue;
      char pair[32];
      std::snprintf(pair, sizeof pair, "%7d%7d", s, k + 1);
      model.files[2] += pair + end;
      pairs.push_back(k);
    }
    for (int q = 1; q <= largest; ++q) {
      for (int k : pairs) {
        if (lines[static_cast<size_t>(k)].sequence_number != q) continue;
        model.files[1] += copy[static_cast<size_t>(k)] + end;
        sorted.push_back(k);
      }
    }
  }

  std::string pointer = bank[0];
  std::string packed = bank[1];
  std::string index = bank[2];
  for (int record = 1; record <= largest + 10; ++record) {
    Put(&pointer, (record - 1) * 16, Record16(0, 0));
  }
  for (int record = 1; record <= count; ++record) Put(&packed, (record - 1) * 16, Record16(0, 0));
  int64_t r = 0;
  for (int s = 1; s <= largest; ++s) {
    int64_t first = r + 1;
    for (int k : sorted) {
      const DataLine& line = lines[static_cast<size_t>(k)];
      if (line.set_number != s) continue;
      ++r;
      std::array<std::byte, 80> record{};
      EncodeI16(record, 0, static_cast<int16_t>(line.set_number));
      EncodeI16(record, 2, static_cast<int16_t>(line.sequence_number));
      EncodeI16(record, 4, static_cast<int16_t>(line.c3));
      EncodeF32(record, 6, static_cast<float>(line.r1));
      EncodeF32(record, 10, static_cast<float>(line.r2));
      EncodeI16(record, 14, static_cast<int16_t>(line.c4));
      EncodeI16(record, 16, static_cast<int16_t>(line.line_key));
      EncodeI16(record, 18, static_cast<int16_t>(line.c8));
      Put(&index, (r - 1) * 80, std::string(reinterpret_cast<const char*>(record.data()), 80));
      Put(&packed, (line.line_key - 1) * 16, Record16(r, 0));
    }
    if (r >= first) Put(&pointer, (10 + s - 1) * 16, Record16(first, r));
  }
  int last_set = sorted.empty() ? 0 : lines[static_cast<size_t>(sorted.back())].set_number;
  Put(&pointer, 8 * 16, Record16(r + 1, 0));
  Put(&pointer, 9 * 16, Record16(last_set + 1, 0));
  model.files[3] = pointer;
  model.files[4] = packed;
  model.files[5] = index;
  model.stored = r;
  return model;
}

// Random exports with ties, lines left out on either number, sets without
// lines, shared and out-of-range line keys, short, long and garbled lines,
// each built over the bank of the export before it: every file must be what
// the model gives, byte for byte.
TEST_F(ActBuildTest, EveryFileIsWhatTheModelGives) {
  std::mt19937 random(20240611);
  auto pick = [&](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  int compared = 0;
  for (int round = 0; round < 300; ++round) {
    const int largest = pick(1, 6);
    const int count = pick(1, 40);
    std::vector<DataLine> lines;
    std::vector<std::string> texts;
    for (int k = 0; k < count; ++k) {
      DataLine line;
      line.set_number = pick(0, 5) == 0 ? pick(-3, largest + 2) : pick(1, largest);
      line.sequence_number = pick(0, 5) == 0 ? pick(-3, largest + 2) : pick(1, largest);
      line.c3 = pick(-9999, 32767);
      line.r1 = pick(-80000, 80000) / 8.0;
      line.r2 = pick(-800, 800) / 8.0;
      line.c4 = pick(-9999, 32767);
      line.line_key = pick(1, count + 6);
      line.c6 = pick(-32768, 32767);
      line.c7 = pick(-999, 9999);
      line.c8 = pick(-9999, 32767);
      static constexpr std::array<const char*, 5> kTails = {"", "ab", "vwxyz", "12345TOO LONG",
                                                            "  1.5"};
      line.tail = kTails[static_cast<size_t>(pick(0, 4))];
      std::string text = Format(line);
      bool left_out = line.set_number < 1 || line.set_number > largest ||
                      line.sequence_number < 1 || line.sequence_number > largest;
      if (left_out && pick(0, 1) == 0) {
        // A line left out is read no further than its two numbers.
        text = text.substr(0, 10) + (pick(0, 1) == 0 ? "no numbers here" : "");
        line.tail.clear();
      }
      lines.push_back(line);
      texts.push_back(text);
    }
    const std::array<std::string, 3> before = Bank();
    const Model model = BuildModel(largest, lines, texts, before);
    int status =
        Build(Export(count, largest, texts), round % 2 == 0 ? RunMode::kCreate : RunMode::kUpdate);
    if (model.stored == 0) {
      EXPECT_EQ(status, 2) << "round " << round;
      EXPECT_EQ(Bank(), before) << "round " << round;
      continue;
    }
    ASSERT_EQ(status, 0) << "round " << round << error_.str();
    ++compared;
    std::array<std::string, 6> files = Files();
    static constexpr std::array<const char*, 6> kNames = {"ActWorkFile1",   "ActWorkFile2",
                                                          "ActWorkFile3",   "PointerFile",
                                                          "PackedDataFile", "DataSetIndexFile"};
    for (size_t i = 0; i < files.size(); ++i) {
      ASSERT_EQ(files[i], model.files[i]) << kNames[i] << ", round " << round;
    }
    char final_line[64];
    std::snprintf(final_line, sizeof final_line, "     FINAL STORED ACT DATA SETS = %7lld\n",
                  static_cast<long long>(model.stored));
    ASSERT_EQ(out_.str(),
              "\n CREATING THE ACT DATA BANK...\n"
              "     INITIAL STORED ACT DATA SETS =       0\n" +
                  std::string(final_line));
  }
  EXPECT_GT(compared, 250);
}

std::vector<std::string> SoundLines() {
  return {
      "    2    1   10     1.500    -2.250    4    7    11  12   13",
      "    1    2   20     3.000     4.500    5    8    21  22   23",
      "    1    1   30     0.250     0.125    6    9    31  32   33",
  };
}

// An export that cannot be read anywhere, the last line included, ends the
// run before the bank is touched: the bank stays as the build before left it.
TEST_F(ActBuildTest, ABadExportEndsTheRunAndLeavesThePreviousBank) {
  const std::string kAt = " INPUT ERROR: ACT MixtureInputFile F27 ";
  auto with_last = [](std::string last) {
    std::vector<std::string> lines = SoundLines();
    lines.back() = std::move(last);
    return Export(3, 2, lines);
  };
  std::vector<std::string> large_set;
  for (int q = 1; q <= 1000; ++q) {
    large_set.push_back(KeyLine(1, q, q));
  }
  const struct {
    std::string name;
    std::string export_text;
    std::string report;
  } cases[] = {
      {"unreadable real in the last line",
       with_last("    1    1   30     0.250     1.2.3    6    9    31  32   33"),
       kAt + "LINE 5 COLUMNS 26-35: \"1.2.3\" IS NOT A NUMBER"},
      {"line key 0 in the last line",
       with_last("    1    1   30     0.250     0.125    6    0    31  32   33"),
       kAt + "LINE 5 COLUMNS 41-45: THE LINE KEY (A RECORD NUMBER OF THE PackedDataFile) MUST "
             "BE 1 OR MORE, NOT 0"},
      {"blank line key", with_last("    1    1   30     0.250     0.125    6"),
       kAt + "LINE 5 COLUMNS 41-45: THE LINE KEY (A RECORD NUMBER OF THE PackedDataFile) MUST "
             "BE 1 OR MORE, NOT 0"},
      {"negative line key", with_last("    1    1   30     0.250     0.125    6   -3"),
       kAt + "LINE 5 COLUMNS 41-45: THE LINE KEY (A RECORD NUMBER OF THE PackedDataFile) MUST "
             "BE 1 OR MORE, NOT -3"},
      {"C6, read and not stored, beyond 16 bits",
       with_last("    1    1   30     0.250     0.125    6    9 70000  32   33"),
       kAt + "LINE 5 COLUMNS 46-51: \"70000\" IS NOT AN INTEGER FROM -32768 TO 32767"},
      {"C3 beyond 16 bits", with_last("    1    140000"),
       kAt + "LINE 5 COLUMNS 11-15: \"40000\" IS NOT AN INTEGER FROM -32768 TO 32767"},
      {"a set number beyond 16 bits on a line left out",
       Export(3, 2, {SoundLines()[0], "40000    1", SoundLines()[2]}),
       kAt + "LINE 4 COLUMNS 1-5: \"40000\" IS NOT AN INTEGER FROM -32768 TO 32767"},
      {"an unreadable sequence number on a line left out",
       Export(3, 2, {SoundLines()[0], "    0  x", SoundLines()[2]}),
       kAt + "LINE 4 COLUMNS 6-10: \"x\" IS NOT AN INTEGER"},
      {"fewer data lines than L", Export(4, 2, SoundLines()),
       kAt + "LINE 6: THE EXPORT ENDS AFTER 3 OF ITS 4 DATA LINES"},
      {"L above 32767", Export(32768, 2, SoundLines()),
       kAt + "LINE 1 COLUMNS 1-6: \"32768\" IS NOT AN INTEGER FROM -32768 TO 32767"},
      {"L of 0", Export(0, 2, SoundLines()),
       kAt + "LINE 1 COLUMNS 1-6: L, THE NUMBER OF DATA LINES, MUST BE 1 OR MORE, NOT 0"},
      {"blank S", "     3\n\n" + SoundLines()[0] + "\n",
       kAt + "LINE 2 COLUMNS 1-6: S, THE LARGEST SET AND SEQUENCE NUMBER, MUST BE 1 OR MORE, "
             "NOT 0"},
      {"a comment line before the counts", "  _# ACT export\n" + Export(3, 2, SoundLines()),
       kAt + "LINE 1 COLUMNS 1-6: \"_# A\" IS NOT AN INTEGER"},
      {"an empty export", "",
       kAt + "LINE 1: THE FILE ENDS BEFORE ITS COUNT LINE OF L, THE NUMBER OF DATA LINES"},
      {"no line to store", Export(3, 2, {"    3    1    1", "    1    3    1", "    0    1    1"}),
       " INPUT ERROR: ACT MixtureInputFile F27: NONE OF ITS 3 DATA LINES HAS A SET NUMBER AND A "
       "SEQUENCE NUMBER FROM 1 TO 2 (S); "
       "THERE IS NO LINE TO STORE"},
      {"a set of 1000 lines", Export(1000, 1000, large_set),
       kAt + "LINE 1002 COLUMNS 1-5: SET 1 HAS MORE THAN 999 LINES TO STORE; A SET HOLDS AT "
             "MOST 999"},
  };
  ASSERT_EQ(Build(Export(3, 2, SoundLines())), 0) << error_.str();
  const std::array<std::string, 3> before = Bank();
  for (const auto& c : cases) {
    // The pass run by the build, and started before it: the same report,
    // the same line copies written up to the line that failed.
    EXPECT_EQ(Build(c.export_text), 2) << c.name;
    const std::array<std::string, 6> left = Files();
    for (const bool start : {false, true}) {
      EXPECT_EQ(Build(c.export_text, RunMode::kCreate, start), 2) << c.name;
      EXPECT_EQ(error_.str(), c.report + "\n") << c.name;
      EXPECT_EQ(out_.str(), "") << c.name;
      EXPECT_EQ(Bank(), before) << c.name;
      EXPECT_EQ(Files(), left) << c.name << " started " << start;
    }
  }
}

// The limit of 999 lines counts the lines a set stores: a line of the set
// left out on its sequence number does not count.
TEST_F(ActBuildTest, ASetStoresUpTo999Lines) {
  std::vector<std::string> lines;
  for (int q = 1; q <= 999; ++q) {
    lines.push_back(KeyLine(1, 1000 - q, q));
  }
  lines.push_back(KeyLine(1, 0, 1000));
  ASSERT_EQ(Build(Export(1000, 999, lines)), 0) << error_.str();
  EXPECT_EQ(Contents(kPointerLine).substr(128, 48),
            Record16(1000, 0) + Record16(2, 0) + Record16(1, 999));
  EXPECT_NE(out_.str().find("FINAL STORED ACT DATA SETS =     999\n"), std::string::npos);
}

// A file of the set that is not open ends the build before its first line
// and before the work files are written: an export as bad input, an output
// file the disk refused as a failing disk.
TEST_F(ActBuildTest, AFileNotOpenEndsTheBuildBeforeItsFirstLine) {
  const struct {
    int forbidden;
    std::string console;
    int status;
    std::string report;
  } cases[] = {
      {kExportLine, "", 2,
       " INPUT ERROR: ACT MixtureInputFile F27 (MORVEX.NAM LINE 27): CANNOT BE OPENED (PERMISSION "
       "DENIED); IT IS NEEDED FOR THE BUILD"},
      {kPointerLine, "\n CANNOT OPEN POINTER FILES\n", 5,
       " CANNOT WRITE ACT PointerFile F33 (MORVEX.NAM LINE 33): PERMISSION DENIED"},
      {kPackedLine, "", 5,
       " CANNOT WRITE ACT PackedDataFile F34 (MORVEX.NAM LINE 34): PERMISSION DENIED"},
      {kIndexLine, "", 5,
       " CANNOT WRITE ACT DataSetIndexFile F35 (MORVEX.NAM LINE 35): PERMISSION DENIED"},
  };
  for (const auto& c : cases) {
    file_system_ = MemFileSystem();
    file_system_.SetContents(Path(28), "    0\n");
    file_system_.Forbid(Path(c.forbidden));
    EXPECT_EQ(Build(Export(3, 2, SoundLines())), c.status) << c.forbidden;
    EXPECT_EQ(error_.str(), c.report + "\n");
    EXPECT_EQ(out_.str(), c.console);
    for (int line = kWorkFile1Line; line < kWorkFile1Line + 3; ++line) {
      EXPECT_TRUE(file_system_.Exists(Path(line)));
      EXPECT_EQ(Contents(line), "") << c.forbidden;
    }
  }
}

}  // namespace
}  // namespace morvex
