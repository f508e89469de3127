#include "common/text_file.h"

#include <gtest/gtest.h>

#include <string>

#include "common/mem_file_system.h"

namespace morvex {
namespace {

// A work file written line by line and then read back through the same open
// file: the reader sees exactly the lines written, and nothing of what the
// file held before.
TEST(TextOutputTest, ReleasedFileReadsBackTheLinesWritten) {
  MemFileSystem file_system;
  file_system.SetContents("WORK", "an older and longer content\nof two lines\n");
  std::string error;
  std::unique_ptr<File> file =
      file_system.Open("WORK", OpenStatus::kOld, Access::kReadWrite, &error);
  ASSERT_TRUE(file) << error;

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

}  // namespace
}  // namespace morvex
