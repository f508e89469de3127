#include "common/text_file.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/background_file.h"
#include "common/mem_file_system.h"
#include "common/thread_pool.h"
#include "support/failing_file.h"

namespace morvex {
namespace {

using testing::FailingFile;

// A work file written line by line and then read back through the same open
// file: the reader sees exactly the lines written, and nothing of what the
// file held before.
TEST(TextOutputTest, ReleasedFileReadsBackTheLinesWritten) {
  MemFileSystem file_system;
  file_system.SetContents("WORK", "an older and longer content\nof two lines\n");
  FileError error;
  std::unique_ptr<File> file =
      file_system.Open("WORK", OpenStatus::kOld, Access::kReadWrite, &error);
  ASSERT_TRUE(file) << error.reason;

  TextOutput output("ActWorkFile2", "WORK", std::move(file));
  output.WriteLine("    3");
  output.WriteLine("");
  output.WriteLine("    1    2 text");
  std::unique_ptr<File> released = output.Release();
  ASSERT_TRUE(released);
  EXPECT_FALSE(output.Release());  // handed back once only

  std::string end(PlatformLineEnd());
  EXPECT_EQ(file_system.Contents("WORK"), "    3" + end + end + "    1    2 text" + end);

  TextInput input("ActWorkFile2", "WORK", std::move(released));
  std::string_view line;
  ASSERT_TRUE(input.ReadLine(&line));
  EXPECT_EQ(line, "    3");
  ASSERT_TRUE(input.ReadLine(&line));
  EXPECT_EQ(line, "");
  ASSERT_TRUE(input.ReadLine(&line));
  EXPECT_EQ(line, "    1    2 text");
  EXPECT_FALSE(input.ReadLine(&line));
}

// An export far longer than one read of the reader (256 KiB), with LF and
// CR LF line ends and a last line without any: every line comes back whole,
// also one that straddles two reads and one replayed after a step back, and
// reading from the start again gives the same lines.
TEST(TextInputTest, LinesAcrossReadsComeBackWholeAlsoWhenReplayed) {
  std::vector<std::string> lines;
  std::string contents;
  for (int k = 0; contents.size() < (size_t{3} << 19); ++k) {
    // Lengths that do not divide the read size, so that lines straddle reads.
    std::string line = std::to_string(k) + std::string(static_cast<size_t>(k % 97), 'x');
    lines.push_back(line);
    contents += line + (k % 3 == 0 ? "\r\n" : "\n");
  }
  lines.push_back("last line, no line feed");
  contents += lines.back();
  MemFileSystem file_system;
  file_system.SetContents("vle.txt", contents);
  FileError error;
  TextInput input("VLE MixtureInputFile", "vle.txt",
                  file_system.Open("vle.txt", OpenStatus::kOld, Access::kRead, &error));

  for (int pass = 0; pass < 2; ++pass) {
    std::string_view line;
    for (size_t k = 0; k < lines.size(); ++k) {
      ASSERT_TRUE(input.ReadLine(&line));
      ASSERT_EQ(line, lines[k]) << "line " << k + 1;
      ASSERT_EQ(input.line_number(), static_cast<int64_t>(k + 1));
      if (k % 7 == 6 || k + 1 == lines.size()) {
        input.StepBack();
        ASSERT_TRUE(input.ReadLine(&line));
        ASSERT_EQ(line, lines[k]) << "line " << k + 1 << " replayed";
      }
    }
    EXPECT_FALSE(input.ReadLine(&line));
    input.Rewind();
  }
}

// A build reads the comment lines at an export's start line by line, steps
// back over the first line that is not one and reads the rest as raw bytes:
// they are exactly the file's bytes from that line on, CR LF ends included,
// however small the pieces asked for and however far the file runs past the
// reader's buffer.
TEST(TextInputTest, RawBytesFollowOnFromTheLinesRead) {
  std::string contents = "# a comment\r\n# another\n";
  const size_t data_start = contents.size();
  for (int k = 0; contents.size() < (size_t{5} << 19); ++k) {
    contents += std::to_string(k) + std::string(static_cast<size_t>(k % 89), 'y') +
                (k % 2 == 0 ? "\r\n" : "\n");
  }
  contents += "no line feed";
  ThreadPool pool(2);
  for (bool step_back : {false, true}) {
    for (size_t piece : {size_t{1}, size_t{4093}, size_t{1} << 20}) {
      for (bool ahead : {false, true}) {
        MemFileSystem file_system;
        file_system.SetContents("he.txt", contents);
        FileError error;
        std::unique_ptr<File> file =
            file_system.Open("he.txt", OpenStatus::kOld, Access::kRead, &error);
        if (ahead) file = ReadAheadFile(pool, std::move(file));
        TextInput input("HE MixtureInputFile", "he.txt", std::move(file));
        std::string_view line;
        ASSERT_TRUE(input.ReadLine(&line));
        ASSERT_TRUE(input.ReadLine(&line));
        if (step_back) {
          ASSERT_TRUE(input.ReadLine(&line));
          input.StepBack();
        }
        std::string raw;
        std::vector<std::byte> out(piece);
        while (size_t done = input.ReadBytes(out)) {
          raw.append(reinterpret_cast<const char*>(out.data()), done);
          if (piece == 1 && raw.size() > 3000) out.resize(size_t{1} << 16);
        }
        EXPECT_EQ(raw, contents.substr(data_start)) << "piece " << piece << " ahead " << ahead;
        EXPECT_EQ(input.ReadBytes(out), 0u);
      }
    }
  }
}

// Read ahead, a failed read ends the program only where the reader reaches
// it, after every byte before the failed piece; the reader that gives up
// early (the end of a build) lets the reading go without hearing of it. So
// it does on a pool of one worker, and on one whose workers are all busy.
TEST(TextInputTest, AReadFailedAheadIsReportedWhereTheReaderReachesIt) {
  const std::string contents(size_t{5} << 20, 'x');
  ThreadPool pool(1);
  for (const uint64_t fail_from : {uint64_t{0}, uint64_t{3} << 20, (uint64_t{7} << 19) + 5}) {
    SCOPED_TRACE(fail_from);
    TextInput input("VLE MixtureInputFile", "vle.txt",
                    ReadAheadFile(pool, std::make_unique<FailingFile>(contents, fail_from)));
    std::vector<std::byte> out(size_t{100} << 10);
    size_t delivered = 0;
    try {
      while (size_t done = input.ReadBytes(out)) delivered += done;
      FAIL() << "the read must fail";
    } catch (const ProgramEnd& end) {
      EXPECT_EQ(end.status(), ExitStatus::kInputError);
      EXPECT_NE(std::string(end.report()).find("VLE MixtureInputFile vle.txt"), std::string::npos)
          << end.report();
    }
    EXPECT_LE(delivered, fail_from);
    EXPECT_GE(delivered + (size_t{1} << 20), fail_from);

    TextInput early("VLE MixtureInputFile", "vle.txt",
                    ReadAheadFile(pool, std::make_unique<FailingFile>(contents, fail_from)));
    if (fail_from > 0) {
      EXPECT_GT(early.ReadBytes(out), 0u);
    }
    early.Close();
  }
}

std::string Blanks(size_t count) { return std::string(count, ' '); }

bool IsBlank(std::string_view line) { return line.find_first_not_of(' ') == line.npos; }

// `line` as a reader holds it once cut: its kept columns, and the mark where
// the columns cut off hold anything but blanks or the kept ones end in a
// carriage return.
std::string Cut(std::string_view line) {
  if (line.size() <= kKeptLineColumns) return std::string(line);
  std::string cut(line.substr(0, kKeptLineColumns));
  if (!IsBlank(line.substr(kKeptLineColumns)) || cut.back() == '\r') cut += kCutLineMark;
  return cut;
}

// `read` is `whole` as a reader delivers it: cut, or whole where the reader
// held its line feed already, which it cannot for a line that runs past
// every buffer (a MiB).
void ExpectDeliveredAs(std::string_view read, const std::string& whole) {
  const bool held_whole = read == whole && whole.size() < (size_t{1} << 20);
  EXPECT_TRUE(held_whole || read == Cut(whole))
      << "a line of " << whole.size() << " bytes delivered as " << read.size();
  EXPECT_EQ(IsBlank(read), IsBlank(whole));
}

// Lines far longer than the reader's buffer, among short ones: each comes
// back cut after its kept columns, and reads as the whole line does (the
// same kept columns, blank or not alike), whatever lies beyond the cut: a
// character far out, a carriage return that is part of the line and one
// that ends it (also where the CR and the LF fall on two reads of the file),
// a carriage return in the last kept column. The line after each comes back
// whole, also replayed, and the raw bytes after a long line stepped back
// over hold it as cut.
TEST(TextInputTest, ALongLineIsCutAfterItsKeptColumnsAndReadsAsTheWholeLine) {
  const size_t kMiB = size_t{1} << 20;
  const std::vector<std::string> lines = {
      "  _# a comment line" + Blanks(2 * kMiB),
      "    3",
      Blanks(3 * kMiB),                                    // blank: no mark
      "   17" + Blanks(5 * kMiB) + "x",                    // a character far out
      Blanks(kKeptLineColumns - 1) + "\r" + Blanks(kMiB),  // a CR in the last kept column
      Blanks(kMiB) + "\r" + Blanks(10),                    // a CR inside the line is a character
      Blanks(kKeptLineColumns) + "y",                      // just past the cut
      Blanks(kKeptLineColumns),                            // as long as is kept: not cut
      "after",
  };
  std::string contents;
  for (size_t k = 0; k < lines.size(); ++k) contents += lines[k] + (k % 2 == 0 ? "\r\n" : "\n");
  // A long line whose CR LF falls on two reads (every piece size divides
  // 1 MiB), then a long last line without a line feed.
  const std::string straddling = Blanks(16 * kMiB - contents.size() - 1);
  contents += straddling + "\r\n";
  const std::string last = "last" + Blanks(3 * kMiB) + "z";
  contents += last;
  std::vector<std::string> all = lines;
  all.push_back(straddling);
  all.push_back(last);

  MemFileSystem file_system;
  file_system.SetContents("vle.txt", contents);
  FileError error;
  TextInput input("VLE MixtureInputFile", "vle.txt",
                  file_system.Open("vle.txt", OpenStatus::kOld, Access::kRead, &error));
  std::string_view line;
  for (size_t k = 0; k < all.size(); ++k) {
    SCOPED_TRACE(k + 1);
    ASSERT_TRUE(input.ReadLine(&line));
    ExpectDeliveredAs(line, all[k]);
    EXPECT_EQ(input.line_number(), static_cast<int64_t>(k + 1));
    const std::string first(line);
    input.StepBack();
    ASSERT_TRUE(input.ReadLine(&line));
    EXPECT_EQ(line, first);
  }
  EXPECT_FALSE(input.ReadLine(&line));

  // Stepped back over the line with the far character: the raw bytes from
  // it on hold each line as the reader delivered it.
  input.Rewind();
  for (int k = 0; k < 4; ++k) ASSERT_TRUE(input.ReadLine(&line));
  input.StepBack();
  std::string raw;
  std::vector<std::byte> out(size_t{64} << 10);
  while (size_t done = input.ReadBytes(out))
    raw.append(reinterpret_cast<const char*>(out.data()), done);
  EXPECT_TRUE(raw.starts_with(Cut(all[3]) + "\n" + all[4].substr(0, 10))) << raw.substr(0, 100);
  EXPECT_TRUE(raw.ends_with(last));
}

// An export that is one long line without a line feed, also one ended by a
// lone carriage return (the line end) or holding one inside (a character).
TEST(TextInputTest, AFileOfOneLongLineWithoutALineFeedIsOneLine) {
  const std::string blanks = Blanks(size_t{3} << 20);
  for (const std::string& contents : {blanks, blanks + "\r", blanks + "\r ", "1" + blanks + "x"}) {
    SCOPED_TRACE(contents.size());
    MemFileSystem file_system;
    file_system.SetContents("act.txt", contents);
    FileError error;
    TextInput input("ACT MixtureInputFile", "act.txt",
                    file_system.Open("act.txt", OpenStatus::kOld, Access::kRead, &error));
    std::string_view line;
    ASSERT_TRUE(input.ReadLine(&line));
    const std::string whole =
        contents.ends_with("\r") ? contents.substr(0, contents.size() - 1) : contents;
    ExpectDeliveredAs(line, whole);
    EXPECT_FALSE(input.ReadLine(&line));
  }
}

}  // namespace
}  // namespace morvex
