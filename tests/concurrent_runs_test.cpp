// Two runs of the real program on one bank at the same time. The first run
// is held in the middle of its pass, its locks taken: its export gives
// warnings of several kinds on standard error (a data set of points whose
// digits blanks split, whose y1 lies above 1 and whose second point value is
// not kept, then hundreds of blank data sets), more than the pipe the test
// makes as small as it can holds, and the test stops reading that pipe
// after the first warning, so the run waits in its write once the pipe is
// full. Every run started meanwhile on the bank,
// update or create, must be refused before it writes anything; the first
// then goes on, and the bank it leaves must be byte for byte the bank the
// same run leaves alone.
//
// The programs come from the environment as for the scenarios
// (MORVEX_BINARY, MORVEX_INSPECT_BINARY, MORVEX_RUNNER, MORVEX_PLATFORM);
// under wine the process id of the other run is not told.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

namespace fs = std::filesystem;

namespace {

std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string Command(const char* variable, const char* built) {
  const char* value = std::getenv(variable);
  const char* runner = std::getenv("MORVEX_RUNNER");
  std::string command = runner != nullptr && *runner != '\0' ? std::string(runner) + " " : "";
  return command + Quoted(value != nullptr && *value != '\0' ? value : built);
}

bool OnWindows() {
  const char* platform = std::getenv("MORVEX_PLATFORM");
  return platform != nullptr && std::string(platform) == "windows";
}

// A program's console text as the tests write it: LF, whatever the
// platform's line end.
std::string Lf(std::string text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i];
  }
  return out;
}

// A run of a program in `folder`, its answers given at once and its output
// read as the test asks for it.
class ProgramRun {
 public:
  ProgramRun(const std::string& command, const fs::path& folder, const std::string& answers) {
    int in[2], out[2], err[2];
    if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) {
      ADD_FAILURE() << "pipe: " << std::strerror(errno);
      return;
    }
#ifdef F_SETPIPE_SZ
    // As small as the system allows (a page), so that a few warnings fill it.
    fcntl(err[1], F_SETPIPE_SZ, 4096);
#endif
    const std::string shell = "cd " + Quoted(folder.string()) + " && exec " + command;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      dup2(err[1], 2);
      for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
      execl("/bin/sh", "sh", "-c", shell.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    close(err[1]);
    if (write(in[1], answers.data(), answers.size()) != static_cast<ssize_t>(answers.size())) {
      ADD_FAILURE() << "cannot pass the answers";
    }
    close(in[1]);
    out_ = out[0];
    err_ = err[0];
  }
  ~ProgramRun() {
    if (pid_ > 0 && status_ < 0) {
      kill(pid_, SIGKILL);
      Finish();
    }
  }

  pid_t pid() const { return pid_; }

  // Reads standard error until it holds a line end.
  void ReadFirstReportLine() {
    while (err_text_.find('\n') == std::string::npos) {
      if (!ReadSome(err_, &err_text_)) break;
    }
  }

  // Reads both outputs to their ends and waits for the end of the run. The
  // outputs end where the run does, or once it has ended and they hold
  // nothing more: the first program that wine starts also starts its own
  // background processes, which keep the pipes it inherited open.
  int Finish() {
    pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
    std::string* sinks[2] = {&out_text_, &err_text_};
    int open = 2;
    int status = 0;
    bool ended = false;
    for (int quiet_ms = 0; open > 0;) {
      const int ready = poll(fds, 2, ended ? 0 : 200);
      if (ready <= 0) {
        if (ended) break;  // ended, and nothing more to read
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
          ended = true;
          continue;
        }
        if ((quiet_ms += 200) >= 120000) {
          ADD_FAILURE() << "the run stopped giving output";
          kill(pid_, SIGKILL);
          break;
        }
        continue;
      }
      quiet_ms = 0;
      for (int k = 0; k < 2; ++k) {
        if (fds[k].fd < 0 || fds[k].revents == 0) continue;
        if (!ReadSome(fds[k].fd, sinks[k])) {
          close(fds[k].fd);
          fds[k].fd = -1;
          --open;
        }
      }
    }
    for (pollfd& fd : fds) {
      if (fd.fd >= 0) close(fd.fd);
    }
    if (!ended) waitpid(pid_, &status, 0);
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return status_;
  }

  std::string out() const { return Lf(out_text_); }
  std::string err() const { return Lf(err_text_); }

 private:
  static bool ReadSome(int fd, std::string* sink) {
    char buffer[65536];
    ssize_t got;
    do {
      got = read(fd, buffer, sizeof buffer);
    } while (got < 0 && errno == EINTR);
    if (got <= 0) return false;
    sink->append(buffer, static_cast<size_t>(got));
    return true;
  }

  pid_t pid_ = -1;
  int out_ = -1;
  int err_ = -1;
  int status_ = -1;
  std::string out_text_;
  std::string err_text_;
};

std::map<std::string, std::string> FilesIn(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    std::ifstream in(entry.path(), std::ios::binary);
    files[entry.path().filename().string()] =
        std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return files;
}

// A VLE data set of two components and 60 points, each warned of twice
// (the digits of its temperature split by a blank, a y1 above 1) and the
// data set once (a second point value its kind code does not keep), then
// `blank` blank lines, each stored as a data set without points and warned
// of. Repeated warnings are shown 20 times a kind, which still gives more
// than a pipe of one page holds.
std::string VleExport(int blank) {
  std::string text =
      "  _# two components, 60 points\n"
      "21 60     10132    1    1    2\n";
  for (int k = 0; k < 60; ++k) text += "      0.50      1.70     7 8.00     1.000\n";
  for (int k = 0; k < blank; ++k) text += "\n";
  return text;
}

class ConcurrentRunsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "morvex-concurrent-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    scratch_ = pattern;
  }
  void TearDown() override {
    if (!HasFailure()) fs::remove_all(scratch_);
  }

  // A folder holding a VLE bank of one data set, built by the program, and
  // the export of the next update.
  fs::path BuiltBank(const std::string& name) {
    const fs::path folder = scratch_ / name;
    fs::create_directories(folder);
    fs::copy_file(MORVEX_FIXTURE_DIR "/MORVEX.NAM", folder / "MORVEX.NAM");
    std::ofstream(folder / "RUN.LOG");
    std::ofstream(folder / "VLEREF.TXT") << "    0\n";
    std::ofstream(folder / "VLE.TXT") << VleExport(0);
    ProgramRun first(program_, folder, "3\n1\nN\n");
    EXPECT_EQ(first.Finish(), 0) << first.err();
    std::ofstream(folder / "VLE.TXT", std::ios::trunc) << VleExport(2000);
    return folder;
  }

  std::string program_ = Command("MORVEX_BINARY", MORVEX_BINARY);
  fs::path scratch_;
};

TEST_F(ConcurrentRunsTest, ASecondRunOnABankIsRefusedWhileTheFirstBuildsIt) {
  const fs::path shared = BuiltBank("shared");
  const fs::path alone = BuiltBank("alone");

  ProgramRun first(program_, shared, "3\n2\nN\n");
  first.ReadFirstReportLine();  // the first run is building: its locks are held
  ASSERT_NE(first.err().find(" WARNING: VLE MixtureInputFile"), std::string::npos) << first.err();

  const std::string held =
      OnWindows() ? "ANOTHER RUN" : "ANOTHER RUN (PROCESS " + std::to_string(first.pid()) + ")";
  for (const char* mode : {"2", "1"}) {  // an update, then a create
    ProgramRun second(program_, shared, std::string("3\n") + mode + "\nN\n");
    EXPECT_EQ(second.Finish(), 2) << "mode " << mode;
    EXPECT_EQ(second.err(), " REFUSED: " + held +
                                " IS BUILDING VLE ReferenceFile VLE.REF (MORVEX.NAM LINE 11); "
                                "NOTHING OF THIS PASS IS WRITTEN; RUN IT AGAIN ONCE THAT RUN HAS "
                                "ENDED\n")
        << "mode " << mode;
    const std::string out = second.out();
    EXPECT_TRUE(out.ends_with("\n     ENTER 1 TO CREATE, 2 TO UPDATE \n"))
        << "nothing after the run-mode answer: " << out;
  }
#ifdef MORVEX_INSPECT_BINARY
  // The inspector neither waits for nor takes the lock, and says what it
  // shows.
  ProgramRun look(Command("MORVEX_INSPECT_BINARY", MORVEX_INSPECT_BINARY) + " list VLE", shared,
                  "");
  EXPECT_EQ(look.Finish(), 0);
  EXPECT_EQ(look.err(),
            "morvex-inspect: NOTE: A BUILD IS RUNNING ON VLE ReferenceFile VLE.REF "
            "(MORVEX.NAM LINE 11)" +
                held.substr(11) + "; WHAT IS SHOWN IS THAT BUILD'S LAST COMMIT\n");
  EXPECT_NE(look.out().find("total  1 data set"), std::string::npos) << look.out();
#endif

  EXPECT_EQ(first.Finish(), 0) << first.err();
  ProgramRun solo(program_, alone, "3\n2\nN\n");
  EXPECT_EQ(solo.Finish(), 0);
  EXPECT_EQ(first.out(), solo.out());
  EXPECT_EQ(first.err(), solo.err());
  EXPECT_EQ(FilesIn(shared), FilesIn(alone)) << "the bank as the first run leaves it alone";
}

}  // namespace
