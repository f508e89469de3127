// The files the inspector reads, on the real disk: a FIFO where an export
// or a bank file should be is reported without waiting for a writer, and an
// export is read from a pipe on standard input.
#include "inspect/inspect_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "inspect/inspect_test_support.h"

namespace morvex::inspect {
namespace {

namespace fs = std::filesystem;

class InspectFilesTest : public support::InspectorFolderTest {
 protected:
  // The command, given 20 s: one that waits longer for a writer of `fifo`
  // fails the test and is then let go by a writer that writes nothing.
  support::InspectorRun RunBeside(const std::string& fifo,
                                  std::initializer_list<std::string> arguments) {
    std::vector<std::string> words = {"--names", Path("MORVEX.NAM")};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::future<support::InspectorRun> run =
        std::async(std::launch::async, [words] { return support::RunInspector(words); });
    if (run.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
      ADD_FAILURE() << words[2] << " waits for a writer of the FIFO " << fifo;
      const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
      if (writer >= 0) ::close(writer);
    }
    return run.get();
  }
};

// A FIFO as the journal export: summary and check do not open it (and say
// so), check-export refuses it, whether the name file or the command line
// names it.
TEST_F(InspectFilesTest, AFifoAsExportIsReportedWithoutWaiting) {
  ASSERT_EQ(mkfifo(Path("JOURNAL.TXT").c_str(), 0600), 0);
  const std::string note =
      "morvex-inspect: NOTE: JournalInputFile JOURNAL.TXT (MORVEX.NAM LINE 7) IS A FIFO (NAMED "
      "PIPE), NOT A REGULAR FILE; IT IS NOT OPENED\n";
  const std::string refused = "morvex-inspect: cannot read JournalInputFile " +
                              Path("JOURNAL.TXT") +
                              ": it is a FIFO (named pipe), not a regular file; only regular "
                              "files are read\n";
  const struct {
    std::initializer_list<std::string> arguments;
    int status;
    std::string err;
  } cases[] = {
      {{"summary"}, 0, note},
      {{"check", "JOURNAL"}, 0, note},
      {{"check-export", "JOURNAL"}, 2, refused},
      {{"check-export", "JOURNAL", Path("JOURNAL.TXT")}, 2, refused},
  };
  for (const auto& [arguments, status, err] : cases) {
    const support::InspectorRun run = RunBeside(Path("JOURNAL.TXT"), arguments);
    EXPECT_EQ(run.status, status) << *arguments.begin();
    EXPECT_EQ(run.err, err) << *arguments.begin();
  }
}

// A FIFO as a bank file is refused where a command reads it.
TEST_F(InspectFilesTest, AFifoAsBankFileIsRefusedWithoutWaiting) {
  fs::remove(Path("JOURNAL.DAT"));
  ASSERT_EQ(mkfifo(Path("JOURNAL.DAT").c_str(), 0600), 0);
  for (std::initializer_list<std::string> arguments :
       {std::initializer_list<std::string>{"check", "JOURNAL"},
        {"show", "JOURNAL", "1"},
        {"export", "JOURNAL"},
        {"dump", Path("JOURNAL.DAT"), "--as", "JOURNAL.DAT"}}) {
    const support::InspectorRun run = RunBeside(Path("JOURNAL.DAT"), arguments);
    EXPECT_EQ(run.status, 2) << *arguments.begin();
    EXPECT_NE(run.err.find("it is a FIFO (named pipe), not a regular file"), std::string::npos)
        << run.err;
  }
}

// check-export KIND - reads the export from a pipe on standard input, its
// comment lines and all, in one pass.
TEST_F(InspectFilesTest, CheckExportReadsAPipe) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  const int saved = dup(STDIN_FILENO);
  ASSERT_GE(dup2(ends[0], STDIN_FILENO), 0);
  ::close(ends[0]);
  std::thread writer([&] {
    const std::string export_text =
        "  _# journals\n"
        "    2\n"
        "   0 1Journal 1\n"
        "   0 2Journal 2\n";
    EXPECT_EQ(write(ends[1], export_text.data(), export_text.size()),
              static_cast<ssize_t>(export_text.size()));
    ::close(ends[1]);
  });
  const support::InspectorRun run = Run({"check-export", "JOURNAL", "-"});
  writer.join();
  dup2(saved, STDIN_FILENO);
  ::close(saved);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "JournalInputFile (standard input): 2 entries; 0 errors, 0 warnings\n");
}

}  // namespace
}  // namespace morvex::inspect
