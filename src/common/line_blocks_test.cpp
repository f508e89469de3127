#include "common/line_blocks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/failure.h"
#include "support/failing_file.h"

namespace morvex {
namespace {

using testing::FailingFile;

// Keeps the lines of its block as the work saw them, and throws at a line
// that starts with "BAD".
struct Copying : LineBlock {
  std::vector<std::string> seen;
  void Work(int) override {
    seen.clear();
    LineCursor cursor = Lines();
    std::string_view line;
    for (int64_t i = 0; cursor.Next(&line); ++i) {
      if (line.starts_with("BAD")) {
        throw std::runtime_error("line " + std::to_string(first_line() + i));
      }
      seen.emplace_back(line);
    }
    if (static_cast<int64_t>(seen.size()) != lines()) throw std::logic_error("line count");
  }
};

struct Outcome {
  std::vector<std::string> lines;  // in the order the blocks were taken
  std::vector<int64_t> block_sizes;
  int64_t read = 0;
  std::string failure;  // what was thrown, if anything
};

Outcome ReadAll(int threads, const std::string& contents, LineBlockPlan plan, int skip_lines = 0,
                uint64_t fail_from = UINT64_MAX, int64_t stop_after = -1) {
  ThreadPool pool(threads);
  TextInput input("JournalInputFile", "journal.txt",
                  std::make_unique<FailingFile>(contents, fail_from));
  std::string_view line;
  for (int i = 0; i < skip_lines; ++i) input.ReadLine(&line);
  Outcome outcome;
  try {
    outcome.read = RunLineBlocks(
        pool, input, plan, [] { return std::make_unique<Copying>(); },
        [&](LineBlock& block) {
          auto& copying = static_cast<Copying&>(block);
          EXPECT_EQ(block.first_index(), static_cast<int64_t>(outcome.lines.size()));
          EXPECT_EQ(block.first_line(), skip_lines + block.first_index() + 1);
          outcome.lines.insert(outcome.lines.end(), copying.seen.begin(), copying.seen.end());
          outcome.block_sizes.push_back(block.lines());
          return stop_after < 0 || static_cast<int64_t>(outcome.lines.size()) < stop_after;
        });
  } catch (const ProgramEnd& end) {
    outcome.failure = std::string(end.report());
  } catch (const std::exception& failure) {
    outcome.failure = failure.what();
  }
  return outcome;
}

// Lines of every length across many blocks, LF and CR LF ends, a last line
// without one: every line comes back whole and in order, from the line after
// those read before, with one thread and with many.
TEST(LineBlocksTest, EveryLineComesBackInOrderWithOneThreadAndMany) {
  std::vector<std::string> lines;
  std::string contents = "# comment\n    7\n";
  for (int k = 0; contents.size() < (size_t{3} << 20); ++k) {
    lines.push_back(std::to_string(k) + std::string(static_cast<size_t>(k % 113), 'z'));
    contents += lines.back() + (k % 4 == 0 ? "\r\n" : "\n");
  }
  lines.push_back("the last line, no line feed");
  contents += lines.back();
  const auto all = static_cast<int64_t>(lines.size());
  for (int threads : {1, 6}) {
    SCOPED_TRACE(threads);
    Outcome outcome = ReadAll(threads, contents, {.most_lines = all + 10}, 2);
    EXPECT_EQ(outcome.failure, "");
    EXPECT_EQ(outcome.read, all);
    EXPECT_EQ(outcome.lines, lines);
    EXPECT_GT(outcome.block_sizes.size(), 10u);

    // No line past the count is read, and blocks of groups of three lines
    // keep every group whole.
    outcome = ReadAll(threads, contents, {.most_lines = all - 5, .group_lines = 3}, 2);
    EXPECT_EQ(outcome.read, all - 5);
    EXPECT_EQ(outcome.lines, std::vector<std::string>(lines.begin(), lines.end() - 5));
    for (size_t b = 0; b + 1 < outcome.block_sizes.size(); ++b) {
      EXPECT_EQ(outcome.block_sizes[b] % 3, 0) << "block " << b;
    }

    // A take that says stop ends the reading at its block.
    outcome = ReadAll(threads, contents, {.most_lines = all}, 2, UINT64_MAX, 20000);
    EXPECT_EQ(outcome.read, static_cast<int64_t>(outcome.lines.size()));
    EXPECT_GE(outcome.read, 20000);
    EXPECT_LT(outcome.read, all);
  }
}

// The first failure in export order is the one thrown, after every block
// before it has been taken: a bad line far into the export before a second
// one, and a read failure of the disk after a bad line or after good lines.
TEST(LineBlocksTest, TheFirstFailureInExportOrderIsThrownAfterTheLinesBeforeIt) {
  std::string contents;
  for (int k = 1; k <= 60000; ++k) {
    contents += (k == 41234 || k == 55000 ? "BAD " : "good ") + std::to_string(k) + "\n";
  }
  const uint64_t past_second_bad = contents.find("BAD 55000") + 100;
  for (int threads : {1, 8}) {
    SCOPED_TRACE(threads);
    Outcome outcome = ReadAll(threads, contents, {.most_lines = 60000});
    EXPECT_EQ(outcome.failure, "line 41234");
    EXPECT_LE(outcome.lines.size(), 41233u);
    EXPECT_EQ(outcome.lines.back().rfind("good ", 0), 0u);

    outcome = ReadAll(threads, contents, {.most_lines = 60000}, 0, past_second_bad);
    EXPECT_EQ(outcome.failure, "line 41234");

    const uint64_t early = contents.find("good 30000");
    outcome = ReadAll(threads, contents, {.most_lines = 60000}, 0, early);
    EXPECT_NE(outcome.failure.find("I/O ERROR"), std::string::npos) << outcome.failure;
    EXPECT_GE(outcome.lines.size(), 10000u);
    EXPECT_EQ(outcome.lines.back(), "good " + std::to_string(outcome.lines.size()));
  }
}

// Passing lines eight bytes at a time ends where finding them one by one
// does: lines of every length, LF and CR LF, runs of empty lines, counts that
// end inside the text read so far, past it, and past the export's last line,
// which has no line feed.
TEST(LineBlocksTest, PassingLinesEndsWhereFindingThemOneByOneDoes) {
  std::string contents;
  for (int k = 0; contents.size() < (size_t{1} << 20); ++k) {
    contents +=
        std::string(static_cast<size_t>((k * 37) % 23 + (k % 7 == 0 ? 90 : 0)), 'a' + k % 26);
    contents += k % 5 == 0 ? "\r\n" : "\n";
    if (k % 41 == 0) contents += "\n\n\n";
  }
  contents += "last line";
  for (const int64_t count : {0, 1, 2, 7, 8, 9, 1000, 77777, 200000}) {
    SCOPED_TRACE(count);
    const auto run = [&](bool passing, size_t* next, bool* export_read) {
      TextInput input("VLE MixtureInputFile", "vle.txt",
                      std::make_unique<FailingFile>(contents, UINT64_MAX));
      ExportText text;
      ExportLines lines(input, 4096);
      size_t from = 0;
      std::string_view line;
      for (int i = 0; i < 3; ++i) lines.Find(text, from, &line, &from);
      int64_t found = 0;
      if (passing) {
        found = lines.Pass(text, from, count, next);
      } else {
        while (found < count && lines.Find(text, from, &line, &from)) ++found;
        *next = from;
      }
      *export_read = lines.all_read();
      return found;
    };
    size_t next_found = 0;
    size_t next_passed = 0;
    bool read_found = false;
    bool read_passed = false;
    const int64_t found = run(false, &next_found, &read_found);
    EXPECT_EQ(run(true, &next_passed, &read_passed), found);
    EXPECT_EQ(next_passed, next_found);
    EXPECT_EQ(read_passed, read_found);
  }
}

bool IsBlank(std::string_view line) { return line.find_first_not_of(' ') == line.npos; }

// `line` as a reader holds it once cut (see kKeptLineColumns).
std::string Cut(std::string_view line) {
  if (line.size() <= kKeptLineColumns) return std::string(line);
  std::string cut(line.substr(0, kKeptLineColumns));
  if (!IsBlank(line.substr(kKeptLineColumns)) || cut.back() == '\r') cut += kCutLineMark;
  return cut;
}

// An export with long lines among short ones, every few of them long enough
// to run past the text a block or a read holds: a blank one, one with a
// character far out or right after the kept columns, one with a carriage
// return inside and one ended by CR LF, and a long last line without a line
// feed. Returns the lines as they stand.
std::vector<std::string> WithLongLines(std::string* contents) {
  const size_t lengths[] = {kKeptLineColumns + 1, 5000, 130 << 10, 600 << 10, 3 << 20};
  std::vector<std::string> lines;
  for (int k = 0; k < 400; ++k) {
    std::string line = std::to_string(k) + " " + std::string(static_cast<size_t>(k % 61), 'q');
    if (k % 9 == 4) {
      line.resize(lengths[(k / 9) % 5], ' ');
      switch ((k / 45) % 5) {
        case 1:
          line.back() = 'x';
          break;
        case 2:
          line[kKeptLineColumns] = 'x';
          break;
        case 3:
          line[line.size() / 2] = '\r';
          break;
        default:
          break;
      }
    }
    lines.push_back(line);
    *contents += line + (k % 4 == 0 ? "\r\n" : "\n");
  }
  lines.push_back("last" + std::string(size_t{2} << 20, ' ') + "z");
  *contents += lines.back();
  return lines;
}

// Long lines are cut as TextInput cuts them, wherever they fall on the
// blocks and with one thread or many: every line comes back in order, cut
// or whole, reading as the whole line, and a line that runs past what a
// block reads ahead always cut. Groups of lines stay whole.
TEST(LineBlocksTest, LongLinesComeBackCutWhereverTheyFallOnTheBlocks) {
  std::string contents;
  const std::vector<std::string> lines = WithLongLines(&contents);
  const auto all = static_cast<int64_t>(lines.size());
  for (int threads : {1, 6}) {
    for (int64_t group : {1, 3}) {
      SCOPED_TRACE(::testing::Message() << threads << " threads, groups of " << group);
      const Outcome outcome = ReadAll(threads, contents, {.most_lines = all, .group_lines = group});
      EXPECT_EQ(outcome.failure, "");
      EXPECT_EQ(outcome.read, all);
      ASSERT_EQ(outcome.lines.size(), lines.size());
      for (size_t k = 0; k < lines.size(); ++k) {
        const std::string& read = outcome.lines[k];
        const bool held_whole = read == lines[k] && lines[k].size() < (size_t{1} << 20);
        EXPECT_TRUE(held_whole || read == Cut(lines[k]))
            << "line " << k + 1 << " of " << lines[k].size() << " bytes read as " << read.size();
        EXPECT_EQ(IsBlank(read), IsBlank(lines[k])) << "line " << k + 1;
      }
      for (size_t b = 0; b + 1 < outcome.block_sizes.size(); ++b) {
        EXPECT_EQ(outcome.block_sizes[b] % group, 0) << "block " << b;
      }
    }
  }
}

// Passing lines over long ones ends where finding them one by one does,
// and on the same text: counts that end on a long line, after it and past
// the long last line.
TEST(LineBlocksTest, PassingOverLongLinesEndsWhereFindingThemDoes) {
  std::string contents;
  const std::vector<std::string> lines = WithLongLines(&contents);
  for (const int64_t count : {1, 4, 5, 13, 40, 200, 399, 401, 500}) {
    SCOPED_TRACE(count);
    const auto run = [&](bool passing, std::string* text_read) {
      TextInput input("ACT MixtureInputFile", "act.txt",
                      std::make_unique<FailingFile>(contents, UINT64_MAX));
      ExportText text;
      ExportLines lines(input, 4096);
      size_t from = 0;
      std::string_view line;
      lines.Find(text, from, &line, &from);
      int64_t found = 0;
      if (passing) {
        found = lines.Pass(text, from, count, &from);
      } else {
        while (found < count && lines.Find(text, from, &line, &from)) ++found;
      }
      // The line after those passed, as it is found.
      if (lines.Find(text, from, &line, &from)) *text_read = std::string(line);
      return found;
    };
    std::string after_found;
    std::string after_passed;
    const int64_t found = run(false, &after_found);
    EXPECT_EQ(run(true, &after_passed), found);
    EXPECT_EQ(after_passed, after_found);
    if (count < 399) {
      const std::string& next = lines[static_cast<size_t>(count + 1)];
      EXPECT_TRUE(after_found == next || after_found == Cut(next)) << after_found.substr(0, 20);
    }
  }
}

}  // namespace
}  // namespace morvex
