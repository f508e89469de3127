// Killed runs and failing disks, on the real program.
//
// Every test works in its own scratch folder with exports made by the bench
// generator (a fixed seed per test), runs build/morvex there as an operator
// would, and reads back what each run left with `morvex-inspect check` and
// byte for byte:
//   - killed runs: update builds of a large export killed with SIGKILL at
//     moments drawn over the length of a run; each bank must pass the check,
//     hold every data set it held before the run byte for byte, and count
//     whole batches of the killed run at most; the next run must append,
//     byte for byte as onto a bank that holds only those data sets. A
//     killed rewrite of the component directory, the journal file or the ACT
//     bank must be rebuilt by the next run.
//   - a file size limit (RLIMIT_FSIZE, set in the child before exec): every
//     write past it fails with EFBIG. The run must end with status 5 and one
//     report naming the file that hit the limit, the bank must be as at its
//     last commit, and a run with room must append or rebuild cleanly.
//   - files and folders without write permission: status 5 and a report
//     naming the file. Permission bits do not bind root, so when the tests
//     run as root the program is started as the unprivileged user 65534.
//   - a line of any length: an export holding a data line of 1 GiB of
//     trailing blanks must build the bytes, console and reports of the same
//     export without them, the program's peak resident memory staying below
//     the 64 MiB that every build stays within.
//
// A mixture bank commits every 1024 data sets and at the end of a build:
// its blocks, PointerFile records 10+N and index records first, then, once
// the disk has them, PointerFile records 9 and 10 in one write. A run
// stopped anywhere leaves the bank at such a commit.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "support/bank_holding.h"
#include "support/bench_exports.h"
#include "support/sanitized.h"

namespace fs = std::filesystem;

namespace morvex::testing {
namespace {

using std::chrono::duration;
using std::chrono::steady_clock;

constexpr int64_t kDataSetsPerCommit = 1024;
constexpr int kLastNameLine = 47;
// The status of a child that could not be started as asked.
constexpr int kNotStarted = 125;
// The unprivileged user and group the program runs as when the tests run as root.
constexpr uid_t kUnprivileged = 65534;

// ---------------------------------------------------------------------------
// Files

// The first `most` bytes of a file (all of them by default); "" when it
// cannot be read.
std::string ReadFile(const fs::path& path, size_t most = std::string::npos) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return "";
  const auto size = static_cast<size_t>(in.tellg());
  std::string bytes(std::min(size, most), '\0');
  in.seekg(0);
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

void WriteFile(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good()) << "cannot write " << path;
}

int64_t FileSize(const fs::path& path) {
  std::error_code error;
  const auto size = fs::file_size(path, error);
  return error ? -1 : static_cast<int64_t>(size);
}

// Where two byte strings first differ, for a short failure message.
std::string FirstDifference(std::string_view expected, std::string_view actual) {
  const size_t common = std::min(expected.size(), actual.size());
  size_t at = 0;
  while (at < common && expected[at] == actual[at]) ++at;
  if (at == common && expected.size() == actual.size()) return "equal";
  return "they differ from byte " + std::to_string(at) + " on (expected " +
         std::to_string(expected.size()) + " bytes, found " + std::to_string(actual.size()) + ")";
}

// A scratch folder, removed with everything in it.
class Scratch {
 public:
  Scratch() {
    std::string pattern = (fs::temp_directory_path() / "morvex-robustness-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~Scratch() {
    if (path_.empty()) return;
    std::error_code error;
    // Folders made unwritable by a test must be writable again to be emptied.
    for (auto it = fs::recursive_directory_iterator(path_, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
      if (it->is_directory(error)) fs::permissions(it->path(), fs::perms::owner_all, error);
    }
    fs::remove_all(path_, error);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  const fs::path& path() const { return path_; }
  fs::path operator/(const std::string& name) const { return path_ / name; }

 private:
  fs::path path_;
};

// The name file of a working folder: every file by its bench name, in the
// folder, except the lines given (an export elsewhere, a file in a folder).
void WriteNames(const fs::path& folder, const std::map<int, std::string>& lines = {}) {
  std::string names;
  for (int line = 1; line <= kLastNameLine; ++line) {
    auto given = lines.find(line);
    names += given != lines.end() ? given->second : std::string(bench::BenchName(line));
    names += '\n';
  }
  WriteFile(folder / "MORVEX.NAM", names);
}

// ---------------------------------------------------------------------------
// Running the programs

struct Launch {
  std::string program;
  std::vector<std::string> arguments;
  fs::path folder;    // the working directory
  std::string input;  // standard input
  // RLIMIT_FSIZE in bytes; below 0: none.
  int64_t file_size_limit = -1;
  // SIGXFSZ ignored (a write past the limit then fails with EFBIG) or left
  // at its default, which would end the process.
  bool ignore_file_size_signal = true;
  bool unprivileged = false;
  // SIGKILL this long after the start; none: let it end.
  std::optional<duration<double>> kill_after;
};

struct Ended {
  bool killed = false;  // by the SIGKILL sent
  int status = -1;      // the exit status, when it exited
  int signal = 0;       // the signal that ended it otherwise
  std::string out;
  std::string err;
  double seconds = 0;
  int64_t peak_bytes = 0;  // the child's peak resident memory (ru_maxrss)

  std::string Describe() const {
    std::string text = killed        ? "killed"
                       : signal != 0 ? "signal " + std::to_string(signal)
                                     : "status " + std::to_string(status);
    return text + "\n--- stdout:\n" + out + "--- stderr:\n" + err;
  }
};

// Runs `launch` to its end (or its kill), with standard input from a pipe
// and standard output and error read through pipes, so that no file limit
// applies to them.
Ended RunProgram(const Launch& launch) {
  Ended ended;
  int in[2], out[2], err[2];
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return ended;
  }
  // The answers are a few bytes: they fit the pipe before the child reads.
  if (write(in[1], launch.input.data(), launch.input.size()) !=
      static_cast<ssize_t>(launch.input.size())) {
    ADD_FAILURE() << "cannot pass the answers";
  }
  close(in[1]);

  std::vector<std::string> words = {launch.program};
  words.insert(words.end(), launch.arguments.begin(), launch.arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const std::string folder = launch.folder.string();

  const auto start = steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {  // only async-signal-safe calls from here on
    if (dup2(in[0], 0) < 0 || dup2(out[1], 1) < 0 || dup2(err[1], 2) < 0) _exit(kNotStarted);
    if (chdir(folder.c_str()) != 0) _exit(kNotStarted);
    if (launch.file_size_limit >= 0) {
      const rlimit limit{static_cast<rlim_t>(launch.file_size_limit),
                         static_cast<rlim_t>(launch.file_size_limit)};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(kNotStarted);
    }
    signal(SIGXFSZ, launch.ignore_file_size_signal ? SIG_IGN : SIG_DFL);
    if (launch.unprivileged &&
        (setgroups(0, nullptr) != 0 || setgid(kUnprivileged) != 0 || setuid(kUnprivileged) != 0)) {
      _exit(kNotStarted);
    }
    execv(argv[0], argv.data());
    _exit(kNotStarted);
  }
  close(in[0]);
  close(out[1]);
  close(err[1]);
  if (pid < 0) {
    ADD_FAILURE() << "fork: " << std::strerror(errno);
    close(out[0]);
    close(err[0]);
    return ended;
  }

  // A run that hangs is ended after this long and reported.
  constexpr duration<double> kWatchdog(300);
  const auto kill_at = start + std::chrono::duration_cast<steady_clock::duration>(
                                   launch.kill_after.value_or(kWatchdog));
  bool sent = false;
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* sinks[2] = {&ended.out, &ended.err};
  int open_pipes = 2;
  while (open_pipes > 0) {
    int timeout = -1;
    if (!sent) {
      const auto left = kill_at - steady_clock::now();
      timeout = static_cast<int>(
          std::max<int64_t>(0, std::chrono::ceil<std::chrono::milliseconds>(left).count()));
    }
    const int ready = poll(fds, 2, timeout);
    if (ready < 0 && errno != EINTR) break;
    if (!sent && steady_clock::now() >= kill_at) {
      kill(pid, SIGKILL);
      sent = true;
    }
    if (ready <= 0) continue;
    for (int k = 0; k < 2; ++k) {
      if (fds[k].fd < 0 || (fds[k].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      char buffer[65536];
      const ssize_t got = read(fds[k].fd, buffer, sizeof buffer);
      if (got > 0) {
        sinks[k]->append(buffer, static_cast<size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        close(fds[k].fd);
        fds[k].fd = -1;
        --open_pipes;
      }
    }
  }
  for (const pollfd& fd : fds) {
    if (fd.fd >= 0) close(fd.fd);
  }
  // A child that closed its output early is still waited for, and killed
  // when its moment comes.
  int raw = 0;
  for (;;) {
    rusage usage{};
    const pid_t done = wait4(pid, &raw, sent ? 0 : WNOHANG, &usage);
    if (done == pid) {
      ended.peak_bytes = static_cast<int64_t>(usage.ru_maxrss) * 1024;  // KiB on Linux
      break;
    }
    if (done < 0 && errno != EINTR) break;
    if (done == 0) {
      const auto left = kill_at - steady_clock::now();
      if (left <= steady_clock::duration::zero()) {
        kill(pid, SIGKILL);
        sent = true;
      } else {
        usleep(static_cast<useconds_t>(std::min<int64_t>(
            1000, std::chrono::duration_cast<std::chrono::microseconds>(left).count())));
      }
    }
  }
  ended.seconds = duration<double>(steady_clock::now() - start).count();
  if (WIFEXITED(raw)) {
    ended.status = WEXITSTATUS(raw);
  } else if (WIFSIGNALED(raw)) {
    ended.signal = WTERMSIG(raw);
    ended.killed = sent && ended.signal == SIGKILL;
  }
  if (!launch.kill_after && sent) ADD_FAILURE() << launch.program << " hung and was killed";
  return ended;
}

// The answers that build one kind once: the kind, create (1) or update (2),
// and no further pass.
std::string Answers(int kind, bool create) {
  return std::to_string(kind) + "\n" + (create ? "1" : "2") + "\nN\n";
}

Launch Morvex(const fs::path& folder, int kind, bool create) {
  Launch launch;
  launch.program = MORVEX_BINARY;
  launch.folder = folder;
  launch.input = Answers(kind, create);
  return launch;
}

// `morvex-inspect check KIND`: its status is 0 when every invariant holds
// (warnings allowed).
Ended Check(const fs::path& folder, const std::string& kind) {
  Launch launch;
  launch.program = MORVEX_INSPECT_BINARY;
  launch.arguments = {"check", kind};
  launch.folder = folder;
  return RunProgram(launch);
}

#define EXPECT_CHECK_PASSES(folder, kind)             \
  do {                                                \
    const Ended check_ = Check(folder, kind);         \
    EXPECT_EQ(check_.status, 0) << check_.Describe(); \
  } while (false)

// ---------------------------------------------------------------------------
// The packed banks

struct PackedBank {
  int kind;
  std::string code;      // as the reports name the bank ("HE")
  int first_line;        // of its six name-file lines, the MixtureInputFile's
  int64_t index_length;  // bytes per DataSetIndexFile record
  uint64_t seed;
};

std::ostream& operator<<(std::ostream& out, const PackedBank& bank) { return out << bank.code; }

const std::vector<PackedBank>& PackedBanks() {
  static const std::vector<PackedBank> kBanks = {
      {3, "VLE", 9, 96, 301},   {4, "LLE", 15, 112, 401}, {5, "HE", 21, 128, 501},
      {7, "GLE", 36, 160, 701}, {8, "CPE", 42, 128, 801},
  };
  return kBanks;
}

int ReferenceLine(const PackedBank& bank) { return bank.first_line + 2; }
int PointerLine(const PackedBank& bank) { return bank.first_line + 3; }
int PackedLine(const PackedBank& bank) { return bank.first_line + 4; }
int IndexLine(const PackedBank& bank) { return bank.first_line + 5; }
// The PointerFile, PackedDataFile and DataSetIndexFile from the first line.
constexpr int kBankFileOffsets[] = {3, 4, 5};
fs::path FileOf(const fs::path& folder, int line) { return folder / bench::BenchName(line); }

// The bank's count alone.
int64_t CountOf(const fs::path& folder, const PackedBank& bank) {
  const std::string counters = ReadFile(FileOf(folder, PointerLine(bank)), 160);
  return counters.size() < 160 ? -1 : DecodeI64(counters, 128) - 1;
}

Holding HoldingOf(const fs::path& folder, const PackedBank& bank) {
  return HoldingFrom(bank.index_length, [&](int file, size_t most) {
    return ReadFile(FileOf(folder, bank.first_line + kBankFileOffsets[file]), most);
  });
}

// Every data set `before` counted is in the bank, byte for byte, and the
// bank counts what `before` counted plus whole batches of a later run (or
// that run's every data set, `run_count`). Returns what the bank holds now.
Holding ExpectStillHolds(const fs::path& folder, const PackedBank& bank, const Holding& before,
                         int64_t run_count) {
  Holding now = HoldingOf(folder, bank);
  const int64_t added = now.count - before.count;
  EXPECT_TRUE(added >= 0 && (added % kDataSetsPerCommit == 0 || added == run_count))
      << bank.code << ": " << added << " data sets added, not whole batches of "
      << kDataSetsPerCommit << " nor all " << run_count;
  const struct {
    const char* role;
    const std::string& before;
    const std::string& now;
  } files[] = {{"PointerFile", before.pointer_records, now.pointer_records},
               {"DataSetIndexFile", before.index_records, now.index_records},
               {"PackedDataFile", before.packed_elements, now.packed_elements}};
  for (const auto& file : files) {
    EXPECT_TRUE(file.now.compare(0, file.before.size(), file.before) == 0)
        << bank.code << " " << file.role << ": " << FirstDifference(file.before, file.now);
  }
  return now;
}

// A working folder for one packed bank: its reference export and two data
// exports from the generator, `small` (the generated export) and `large`
// (its data sets `repeat` times), and the name file pointing at either.
class BankFolder {
 public:
  BankFolder(const Scratch& scratch, const PackedBank& bank, int repeat)
      : bank_(bank),
        folder_(scratch / "bank"),
        saved_(scratch / "saved"),
        clean_(scratch / "clean") {
    const fs::path exports = scratch / "exports";
    bench::ExportSizes sizes;
    sizes.data_sets = kSmallCount;
    sizes.act_lines = 1;
    sizes.components = 500;
    sizes.entries = 20;
    sizes.seed = bank.seed;
    bench::WriteBenchFolder(exports, sizes);
    fs::create_directories(folder_);
    fs::create_directories(saved_);
    fs::create_directories(clean_);
    for (const fs::path& folder : {folder_, clean_}) {
      fs::copy_file(exports / bench::BenchName(bank.first_line + 1),
                    folder / bench::BenchName(bank.first_line + 1));
    }
    const std::string small = ReadFile(exports / bench::BenchName(bank.first_line));
    std::string large(small);
    for (int k = 1; k < repeat; ++k) large += bench::ExportBody(small);
    small_ = scratch / "small.txt";
    large_ = scratch / "large.txt";
    WriteFile(small_, small);
    WriteFile(large_, large);
    large_count_ = kSmallCount * repeat;
  }

  static constexpr int64_t kSmallCount = 2000;
  const fs::path& folder() const { return folder_; }
  int64_t large_count() const { return large_count_; }

  // The name file naming the small or the large export.
  void Use(bool large) const {
    WriteNames(folder_, {{bank_.first_line, (large ? large_ : small_).string()}});
  }
  Ended Build(bool large, bool create) const {
    Use(large);
    return RunProgram(Morvex(folder_, bank_.kind, create));
  }
  // Keeps a copy of the bank's three files, and puts it back.
  void Save() const {
    for (int offset : kBankFileOffsets) {
      fs::copy_file(FileOf(folder_, bank_.first_line + offset),
                    FileOf(saved_, bank_.first_line + offset),
                    fs::copy_options::overwrite_existing);
    }
  }
  // A folder whose bank holds the data sets `holding` counts and not a byte
  // more: its three files cut where those data sets end.
  const fs::path& Clean(const Holding& holding) const {
    std::string pointer = holding.pointer_records;
    std::string counters(32, '\0');
    for (int k = 0; k < 8; ++k) {
      counters[static_cast<size_t>(k)] = static_cast<char>((holding.count + 1) >> (8 * k));
      counters[static_cast<size_t>(16 + k)] = static_cast<char>(holding.next_position >> (8 * k));
    }
    pointer.insert(128, counters);
    WriteFile(FileOf(clean_, PointerLine(bank_)), pointer);
    WriteFile(FileOf(clean_, PackedLine(bank_)), holding.packed_elements);
    WriteFile(FileOf(clean_, IndexLine(bank_)), holding.index_records);
    WriteNames(clean_, {{bank_.first_line, small_.string()}});
    return clean_;
  }
  void Restore() const {
    for (int offset : kBankFileOffsets) {
      fs::copy_file(FileOf(saved_, bank_.first_line + offset),
                    FileOf(folder_, bank_.first_line + offset),
                    fs::copy_options::overwrite_existing);
    }
  }

 private:
  const PackedBank& bank_;
  fs::path folder_;
  fs::path saved_;
  fs::path clean_;
  fs::path small_;
  fs::path large_;
  int64_t large_count_ = 0;
};

class PackedBankTest : public ::testing::TestWithParam<PackedBank> {
 protected:
  // An update run of the small export after `kept`: it must append all of
  // it, byte for byte as onto a bank that holds `kept`'s data sets and
  // nothing else (whatever an interrupted run left beyond them), and leave a
  // bank that passes the check.
  void ExpectTheNextRunAppends(const BankFolder& files, const Holding& kept) {
    const PackedBank& bank = GetParam();
    const Ended next = files.Build(/*large=*/false, /*create=*/false);
    ASSERT_EQ(next.status, 0) << next.Describe();
    const Holding now = ExpectStillHolds(files.folder(), bank, kept, BankFolder::kSmallCount);
    EXPECT_EQ(now.count, kept.count + BankFolder::kSmallCount);
    EXPECT_CHECK_PASSES(files.folder(), bank.code);

    const fs::path& clean = files.Clean(kept);
    const Ended uninterrupted = RunProgram(Morvex(clean, bank.kind, /*create=*/false));
    ASSERT_EQ(uninterrupted.status, 0) << uninterrupted.Describe();
    const Holding expected = HoldingOf(clean, bank);
    EXPECT_EQ(now.count, expected.count);
    EXPECT_EQ(now.next_position, expected.next_position);
    EXPECT_TRUE(now.pointer_records == expected.pointer_records)
        << bank.code
        << " PointerFile: " << FirstDifference(expected.pointer_records, now.pointer_records);
    EXPECT_TRUE(now.index_records == expected.index_records)
        << bank.code
        << " DataSetIndexFile: " << FirstDifference(expected.index_records, now.index_records);
    EXPECT_TRUE(now.packed_elements == expected.packed_elements)
        << bank.code
        << " PackedDataFile: " << FirstDifference(expected.packed_elements, now.packed_elements);
  }
};

// Kills that interrupt a run, per bank; over the five banks more than 200.
constexpr int kKillsPerBank = 42;
// The large export holds the small one this many times: a run of some
// tenths of a second and some 30 commits.
constexpr int kLargeRepeat = 16;
// A bank grown beyond this many data sets is put back to its first build,
// so that the checks read banks of moderate size.
constexpr int64_t kMostKeptCount = 12000;

TEST_P(PackedBankTest, AKilledUpdateKeepsEveryCommitAndTheNextRunAppends) {
  const PackedBank& bank = GetParam();
  Scratch scratch;
  ASSERT_FALSE(scratch.path().empty());
  BankFolder files(scratch, bank, kLargeRepeat);
  const fs::path& folder = files.folder();

  Ended first = files.Build(/*large=*/false, /*create=*/true);
  ASSERT_EQ(first.status, 0) << first.Describe();
  files.Save();
  // Uninterrupted updates of the large export: how long a run takes, the
  // shorter of two (a run that ends before its kill shortens it further).
  double run_seconds = 1e9;
  for (int run = 0; run < 2; ++run) {
    Ended whole = files.Build(/*large=*/true, /*create=*/false);
    ASSERT_EQ(whole.status, 0) << whole.Describe();
    ASSERT_EQ(CountOf(folder, bank), BankFolder::kSmallCount + files.large_count());
    if (run == 0) EXPECT_CHECK_PASSES(folder, bank.code);
    run_seconds = std::min(run_seconds, whole.seconds);
    files.Restore();
  }

  std::mt19937_64 draw(bank.seed);
  std::map<int64_t, int> batches_kept;  // batches a killed run committed -> kills
  int landed = 0;                       // kills that found the run still going
  int inside = 0;                       // of them, those after the first commit
  // Runs go on until enough kills have landed, within twice as many runs,
  // and then until enough of them came after the first commit: on a loaded
  // machine the first sync takes longer, and the share of kills that come
  // before it grows.
  for (int run = 0; landed < kKillsPerBank ? run < 2 * kKillsPerBank
                                           : inside < kKillsPerBank / 4 && run < 4 * kKillsPerBank;
       ++run) {
    SCOPED_TRACE(bank.code + " run " + std::to_string(run));
    if (CountOf(folder, bank) > kMostKeptCount) files.Restore();
    const Holding before = HoldingOf(folder, bank);
    ASSERT_GE(before.count, BankFolder::kSmallCount);

    files.Use(/*large=*/true);
    Launch launch = Morvex(folder, bank.kind, /*create=*/false);
    const double moment = static_cast<double>(draw() >> 11) * 0x1p-53 * run_seconds;
    launch.kill_after = duration<double>(moment);
    const Ended killed = RunProgram(launch);
    ASSERT_TRUE(killed.killed || killed.status == 0) << killed.Describe();
    if (killed.status == 0) run_seconds = std::min(run_seconds, killed.seconds);

    EXPECT_CHECK_PASSES(folder, bank.code);
    const Holding kept = ExpectStillHolds(folder, bank, before, files.large_count());
    const int64_t added = kept.count - before.count;
    if (killed.killed) {
      ++landed;
      ++batches_kept[added == files.large_count() ? -1 : added / kDataSetsPerCommit];
      if (added > 0) ++inside;
    } else {
      EXPECT_EQ(added, files.large_count());
    }

    ExpectTheNextRunAppends(files, kept);
  }
  EXPECT_GE(landed, kKillsPerBank);

  std::string spread;
  for (const auto& [batches, kills] : batches_kept) {
    spread += " " + (batches < 0 ? std::string("all") : std::to_string(batches)) + ":" +
              std::to_string(kills);
  }
  std::cout << bank.code << ": a run of " << files.large_count() << " data sets takes "
            << run_seconds << " s; batches kept by the killed runs (batches:kills):" << spread
            << '\n';
  // The moments are spread over the run: many kills fall between two commits.
  EXPECT_GE(inside, kKillsPerBank / 4) << spread;
}

// The limits tried per bank, spread over the sizes its files reach.
constexpr int kLimitsPerBank = 40;

TEST_P(PackedBankTest, AWriteBeyondTheFileSizeLimitEndsWithStatus5AndKeepsTheBank) {
  const PackedBank& bank = GetParam();
  Scratch scratch;
  ASSERT_FALSE(scratch.path().empty());
  // Long enough that the later limits fall well after the first commit that
  // the build must wait for: once it is 16 MiB of packed records ahead of
  // the writer's first round it waits for that round and writes the
  // counters, so those runs keep batches however slow the disk is. (At 8
  // times the export, HE and CPE grew by less than that, and on a loaded,
  // slow disk a run could reach its limit before the first sync ended.)
  BankFolder files(scratch, bank, kLargeRepeat);
  const fs::path& folder = files.folder();
  Ended first = files.Build(/*large=*/false, /*create=*/true);
  ASSERT_EQ(first.status, 0) << first.Describe();
  files.Save();
  const int64_t reference_size = FileSize(FileOf(folder, ReferenceLine(bank)));
  const int64_t packed_before = FileSize(FileOf(folder, PackedLine(bank)));
  Ended whole = files.Build(/*large=*/true, /*create=*/false);
  ASSERT_EQ(whole.status, 0) << whole.Describe();
  const int64_t packed_after = FileSize(FileOf(folder, PackedLine(bank)));
  ASSERT_GT(reference_size, 0);
  ASSERT_GT(packed_after, packed_before);

  // A few limits below the size of the reference file, which the run writes
  // first; the rest spread up to the size the PackedDataFile reaches, off
  // the record boundaries.
  std::vector<int64_t> limits = {0, 1, reference_size / 2, reference_size - 1};
  const int spread = kLimitsPerBank - static_cast<int>(limits.size());
  for (int k = 0; k < spread; ++k) {
    const int64_t limit =
        reference_size + (packed_after - reference_size) * (2 * k + 1) / (2 * spread);
    limits.push_back(std::min(packed_after - 1, limit + (k * 331) % 2048));
  }
  const std::string reason = "FILE TOO LARGE";  // EFBIG, as the report writes it
  int kept_batches = 0;  // runs that committed batches before their write failed
  for (size_t k = 0; k < limits.size(); ++k) {
    const int64_t limit = limits[k];
    SCOPED_TRACE(bank.code + " limit " + std::to_string(limit));
    files.Restore();
    const Holding before = HoldingOf(folder, bank);

    files.Use(/*large=*/true);
    Launch launch = Morvex(folder, bank.kind, /*create=*/false);
    launch.file_size_limit = limit;
    // Every fifth run leaves SIGXFSZ at its default: the program itself must
    // not be ended by it.
    launch.ignore_file_size_signal = k % 5 != 4;
    const Ended failed = RunProgram(launch);
    EXPECT_EQ(failed.status, 5) << failed.Describe();
    // The reference file is written first; of the bank's files the
    // PackedDataFile is always the first to pass a limit, being the largest
    // and flushed first at every commit.
    const int line = limit < reference_size ? ReferenceLine(bank) : PackedLine(bank);
    const std::string role = limit < reference_size ? "ReferenceFile" : "PackedDataFile";
    EXPECT_EQ(failed.err, " CANNOT WRITE " + bank.code + " " + role + " " +
                              std::string(bench::BenchName(line)) + " (MORVEX.NAM LINE " +
                              std::to_string(line) + "): " + reason + "\n");

    EXPECT_CHECK_PASSES(folder, bank.code);
    const Holding kept = ExpectStillHolds(folder, bank, before, files.large_count());
    EXPECT_LT(kept.count - before.count, files.large_count());
    // Below the size the PackedDataFile had, the first commit cannot be made.
    if (limit < packed_before) {
      EXPECT_EQ(kept.count, before.count);
    }
    if (kept.count > before.count) ++kept_batches;
    ExpectTheNextRunAppends(files, kept);
  }
  EXPECT_GT(kept_batches, 0);
}

INSTANTIATE_TEST_SUITE_P(Banks, PackedBankTest, ::testing::ValuesIn(PackedBanks()),
                         [](const auto& info) { return info.param.code; });

// ---------------------------------------------------------------------------
// The kinds rewritten from their exports at every run

struct RewrittenKind {
  int kind;
  std::string name;  // as morvex-inspect names it
  std::vector<int> inputs;
  std::map<int, std::string> outputs;  // the files a build writes, as reports name them
  std::vector<int> work_files;         // created new by every build, removed before the next
};

std::ostream& operator<<(std::ostream& out, const RewrittenKind& kind) { return out << kind.name; }

const std::vector<RewrittenKind>& RewrittenKinds() {
  static const std::vector<RewrittenKind> kKinds = {
      {1,
       "COMPONENT",
       {2},
       {{3, "STOFF.DAT"}, {4, "STOFF.AS1"}, {5, "STOFF.AS2"}, {6, "STOFF.AS3"}},
       {}},
      {2, "JOURNAL", {7}, {{8, "JOURNAL.DAT"}}, {}},
      {6,
       "ACT",
       {27, 28},
       {{29, "ActWorkFile1"},
        {30, "ActWorkFile2"},
        {31, "ActWorkFile3"},
        {32, "ACT ReferenceFile"},
        {33, "ACT PointerFile"},
        {34, "ACT PackedDataFile"},
        {35, "ACT DataSetIndexFile"}},
       {29, 30, 31}},
  };
  return kKinds;
}

// Two sets of exports of the same sizes (other seeds), and what a build of
// each writes into an empty folder.
class RewriteFolder {
 public:
  RewriteFolder(const Scratch& scratch, const RewrittenKind& kind, int64_t entries)
      : kind_(kind), folder_(scratch / "work") {
    for (int set = 0; set < 2; ++set) {
      bench::ExportSizes sizes;
      sizes.data_sets = 0;
      sizes.act_lines = 32767;
      sizes.components = 9999;
      sizes.entries = entries;
      sizes.seed = 20 + static_cast<uint64_t>(kind.kind) * 10 + static_cast<uint64_t>(set);
      exports_[set] = scratch / ("exports" + std::to_string(set));
      bench::WriteBenchFolder(exports_[set], sizes);
      const fs::path clean = scratch / ("clean" + std::to_string(set));
      fs::create_directories(clean);
      Use(clean, set);
      const Ended built = RunProgram(Morvex(clean, kind.kind, true));
      EXPECT_EQ(built.status, 0) << built.Describe();
      seconds_ = std::max(seconds_, built.seconds);
      for (const auto& [line, label] : kind.outputs) {
        written_[set][line] = ReadFile(FileOf(clean, line));
      }
      fs::remove_all(clean);
    }
    fs::create_directories(folder_);
  }

  const fs::path& folder() const { return folder_; }
  double seconds() const { return seconds_; }

  // The name file of `folder` naming the exports of `set`.
  void Use(const fs::path& folder, int set) const {
    std::map<int, std::string> inputs;
    for (int line : kind_.inputs) inputs[line] = FileOf(exports_[set], line).string();
    WriteNames(folder, inputs);
  }
  void Use(int set) const { Use(folder_, set); }
  void RemoveWorkFiles() const {
    for (int line : kind_.work_files) fs::remove(FileOf(folder_, line));
  }
  // The size of the largest file a build of `set` writes.
  int64_t LargestOutput(int set) const {
    size_t most = 0;
    for (const auto& [line, bytes] : written_[set]) most = std::max(most, bytes.size());
    return static_cast<int64_t>(most);
  }
  const std::map<int, std::string>& Written(int set) const { return written_[set]; }

  // After a build of `set`: every file holds what a build of `set` into an
  // empty folder writes; bytes beyond it may remain from earlier builds (no
  // output is truncated before it is rewritten), except in the files
  // written line by line, which end with their last line.
  void ExpectRebuilt(int set) const {
    for (const auto& [line, expected] : written_[set]) {
      const std::string found = ReadFile(FileOf(folder_, line));
      EXPECT_TRUE(found.size() >= expected.size() &&
                  found.compare(0, expected.size(), expected) == 0)
          << bench::BenchName(line) << ": " << FirstDifference(expected, found);
      const bool by_lines = line == 4 || line == 5 || line == 6 || line == 30 || line == 31;
      if (by_lines) {
        EXPECT_EQ(found.size(), expected.size()) << bench::BenchName(line);
      }
    }
  }

 private:
  const RewrittenKind& kind_;
  fs::path folder_;
  fs::path exports_[2];
  std::map<int, std::string> written_[2];
  double seconds_ = 0;
};

class RewrittenKindTest : public ::testing::TestWithParam<RewrittenKind> {};

constexpr int kKillsPerRewrittenKind = 14;

TEST_P(RewrittenKindTest, AKilledRewriteIsRebuiltByTheNextRun) {
  const RewrittenKind& kind = GetParam();
  Scratch scratch;
  ASSERT_FALSE(scratch.path().empty());
  RewriteFolder files(scratch, kind, /*entries=*/99998);
  std::mt19937_64 draw(static_cast<uint64_t>(kind.kind));
  int landed = 0;  // kills that found the run still going
  // Kill moments are drawn over the shortest run seen so far, and runs go on
  // until enough kills have landed: on a loaded machine a run's length varies.
  double run_seconds = files.seconds();
  for (int kill = 0; landed < kKillsPerRewrittenKind && kill < 4 * kKillsPerRewrittenKind; ++kill) {
    SCOPED_TRACE(kind.name + " kill " + std::to_string(kill));
    // The killed run rewrites the files of one set of exports, the next run
    // those of the other or the same.
    const int killed_set = kill % 2;
    const int next_set = static_cast<int>(draw() % 2);
    files.Use(killed_set);
    Launch launch = Morvex(files.folder(), kind.kind, /*create=*/true);
    launch.kill_after = duration<double>(static_cast<double>(draw() >> 11) * 0x1p-53 * run_seconds);
    const Ended killed = RunProgram(launch);
    ASSERT_TRUE(killed.killed || killed.status == 0) << killed.Describe();
    if (killed.killed) ++landed;
    if (killed.status == 0) run_seconds = std::min(run_seconds, killed.seconds);

    files.RemoveWorkFiles();
    files.Use(next_set);
    const Ended next = RunProgram(Morvex(files.folder(), kind.kind, /*create=*/true));
    ASSERT_EQ(next.status, 0) << next.Describe();
    EXPECT_CHECK_PASSES(files.folder(), kind.name);
    files.ExpectRebuilt(next_set);
    files.RemoveWorkFiles();
  }
  std::cout << kind.name << ": a build takes " << files.seconds() << " s; " << landed << " of "
            << kKillsPerRewrittenKind << " kills came before its end\n";
  EXPECT_EQ(landed, kKillsPerRewrittenKind);
}

constexpr int kLimitsPerRewrittenKind = 16;

TEST_P(RewrittenKindTest, AWriteBeyondTheFileSizeLimitEndsWithStatus5AndTheNextRunRebuilds) {
  const RewrittenKind& kind = GetParam();
  Scratch scratch;
  ASSERT_FALSE(scratch.path().empty());
  RewriteFolder files(scratch, kind, /*entries=*/3000);
  files.Use(0);
  const Ended first = RunProgram(Morvex(files.folder(), kind.kind, /*create=*/true));
  ASSERT_EQ(first.status, 0) << first.Describe();
  files.RemoveWorkFiles();

  const int64_t largest = files.LargestOutput(1);
  for (int k = 0; k < kLimitsPerRewrittenKind; ++k) {
    const int64_t limit =
        std::min(largest - 1, largest * k / kLimitsPerRewrittenKind + (k * 331) % 1000);
    SCOPED_TRACE(kind.name + " limit " + std::to_string(limit));
    files.Use(1);
    Launch launch = Morvex(files.folder(), kind.kind, /*create=*/true);
    launch.file_size_limit = limit;
    const Ended failed = RunProgram(launch);
    EXPECT_EQ(failed.status, 5) << failed.Describe();
    // One report, naming one of the files the build had to write past the
    // limit (which of them comes first depends on the order of the writes).
    std::vector<std::string> reports;
    for (const auto& [line, label] : kind.outputs) {
      if (static_cast<int64_t>(files.Written(1).at(line).size()) <= limit) continue;
      reports.push_back(" CANNOT WRITE " + label + " " + std::string(bench::BenchName(line)) +
                        " (MORVEX.NAM LINE " + std::to_string(line) + "): FILE TOO LARGE\n");
    }
    EXPECT_NE(std::find(reports.begin(), reports.end(), failed.err), reports.end()) << failed.err;

    files.RemoveWorkFiles();
    const Ended next = RunProgram(Morvex(files.folder(), kind.kind, /*create=*/true));
    ASSERT_EQ(next.status, 0) << next.Describe();
    EXPECT_CHECK_PASSES(files.folder(), kind.name);
    files.ExpectRebuilt(1);
    files.RemoveWorkFiles();
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, RewrittenKindTest, ::testing::ValuesIn(RewrittenKinds()),
                         [](const auto& info) { return info.param.name; });

// ---------------------------------------------------------------------------
// Files and folders without write permission

class PermissionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(scratch_.path().empty());
    fs::permissions(scratch_.path(), fs::perms::owner_all | fs::perms::group_read |
                                         fs::perms::group_exec | fs::perms::others_read |
                                         fs::perms::others_exec);
    folder_ = scratch_ / "work";
    fs::create_directories(folder_);
    bench::ExportSizes sizes;
    sizes.data_sets = 2000;
    sizes.act_lines = 50;
    sizes.components = 40;
    sizes.entries = 20;
    bench::WriteBenchFolder(folder_, sizes);
    fs::create_directories(folder_ / "locked");
    // The runs as the unprivileged user create and change files here.
    fs::permissions(folder_, fs::perms::all);
    unprivileged_ = geteuid() == 0;
    if (unprivileged_) {
      // The program's own folder need not be reachable by that user (a
      // checkout in a private folder): it runs from a copy in the scratch.
      program_ = scratch_ / "morvex";
      fs::copy_file(MORVEX_BINARY, program_, fs::copy_options::overwrite_existing);
      fs::permissions(program_, fs::perms::owner_all | fs::perms::group_read |
                                    fs::perms::group_exec | fs::perms::others_read |
                                    fs::perms::others_exec);
    }
    fs::permissions(folder_ / "locked", fs::perms::owner_read | fs::perms::owner_exec |
                                            fs::perms::group_read | fs::perms::group_exec |
                                            fs::perms::others_read | fs::perms::others_exec);
    // Whether a run is refused a file in the locked folder at all.
    Launch probe;
    probe.program = "/bin/sh";
    probe.arguments = {"-c", ": > locked/probe"};
    probe.folder = folder_;
    probe.unprivileged = unprivileged_;
    const Ended probed = RunProgram(probe);
    if (probed.status == kNotStarted) {
      GTEST_SKIP() << "the tests run as root and cannot start the program as user " << kUnprivileged
                   << ": permission bits do not bind root";
    }
    if (probed.status == 0) GTEST_SKIP() << "a folder without write permission can be written";
  }

  Ended Build(int kind, bool create) {
    Launch launch = Morvex(folder_, kind, create);
    launch.unprivileged = unprivileged_;
    if (unprivileged_) launch.program = program_.string();
    return RunProgram(launch);
  }

  Scratch scratch_;
  fs::path folder_;
  bool unprivileged_ = false;
  fs::path program_ = MORVEX_BINARY;  // the program the runs start
};

TEST_F(PermissionTest, AReadOnlyPackedDataFileEndsWithStatus5AndKeepsTheBank) {
  const PackedBank& vle = PackedBanks()[0];
  const Ended first = Build(vle.kind, /*create=*/true);
  ASSERT_EQ(first.status, 0) << first.Describe();
  const fs::path packed = FileOf(folder_, PackedLine(vle));
  std::map<int, std::string> before;
  for (int offset : kBankFileOffsets) {
    before[offset] = ReadFile(FileOf(folder_, vle.first_line + offset));
  }
  fs::permissions(packed, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);

  const Ended refused = Build(vle.kind, /*create=*/false);
  EXPECT_EQ(refused.status, 5) << refused.Describe();
  EXPECT_EQ(refused.err,
            " CANNOT WRITE VLE PackedDataFile VLE.PAK (MORVEX.NAM LINE 13): PERMISSION DENIED\n");
  for (int offset : kBankFileOffsets) {
    EXPECT_TRUE(ReadFile(FileOf(folder_, vle.first_line + offset)) == before[offset])
        << bench::BenchName(vle.first_line + offset) << " changed";
  }
  EXPECT_CHECK_PASSES(folder_, "VLE");

  fs::permissions(packed, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                              fs::perms::others_read);
  const Ended next = Build(vle.kind, /*create=*/false);
  ASSERT_EQ(next.status, 0) << next.Describe();
  EXPECT_EQ(CountOf(folder_, vle), 4000);
  EXPECT_CHECK_PASSES(folder_, "VLE");
}

// An output file named in a folder that cannot be written: the file cannot
// be made, which ends the run as a failing disk does. (A folder that does
// not exist is a wrong name file: status 2, as the scenarios show.)
TEST_F(PermissionTest, AnOutputFileInAFolderWithoutWritePermissionEndsWithStatus5) {
  const struct {
    int kind;
    int line;
    std::string stdout_part;  // a line the console shows as well
    std::string report;
  } cases[] = {
      {1, 5, "",
       " CANNOT WRITE STOFF.AS2 locked/STOFF.AS2 (MORVEX.NAM LINE 5): PERMISSION DENIED\n"},
      {2, 8, "",
       " CANNOT WRITE JOURNAL.DAT locked/JOURNAL.DAT (MORVEX.NAM LINE 8): PERMISSION DENIED\n"},
      {3, 11, "",
       " CANNOT WRITE VLE ReferenceFile locked/VLE.REF (MORVEX.NAM LINE 11): PERMISSION DENIED\n"},
      {3, 12, " CANNOT OPEN POINTER FILES\n",
       " CANNOT WRITE VLE PointerFile locked/VLE.PTR (MORVEX.NAM LINE 12): PERMISSION DENIED\n"},
      {3, 14, "",
       " CANNOT WRITE VLE DataSetIndexFile locked/VLE.IDX (MORVEX.NAM LINE 14): PERMISSION "
       "DENIED\n"},
      {5, 25, "",
       " CANNOT WRITE HE PackedDataFile locked/HE.PAK (MORVEX.NAM LINE 25): PERMISSION DENIED\n"},
      {6, 30, "",
       " CANNOT WRITE ActWorkFile2 locked/act.wk2 (MORVEX.NAM LINE 30): PERMISSION DENIED\n"},
      {6, 35, "",
       " CANNOT WRITE ACT DataSetIndexFile locked/ACT.IDX (MORVEX.NAM LINE 35): PERMISSION "
       "DENIED\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("name-file line " + std::to_string(c.line));
    WriteNames(folder_, {{c.line, "locked/" + std::string(bench::BenchName(c.line))}});
    for (int line : {29, 30, 31}) fs::remove(FileOf(folder_, line));
    const Ended refused = Build(c.kind, /*create=*/true);
    EXPECT_EQ(refused.status, 5) << refused.Describe();
    EXPECT_EQ(refused.err, c.report);
    EXPECT_NE(refused.out.find(c.stdout_part), std::string::npos) << refused.out;
  }
}

// ---------------------------------------------------------------------------
// A line of any length

constexpr int64_t kMostPeakBytes = int64_t{64} << 20;
constexpr uint64_t kLongLineBlanks = uint64_t{1} << 30;

// Writes `text` to `path` with `blanks` blanks at the end of its first data
// line from the middle of the text on (the first line there that begins with
// a blank: the F and I fields of the bench's data lines are right-justified,
// and its header lines begin with a digit), streamed, never held whole.
void WriteWithLongDataLine(const fs::path& path, const std::string& text, uint64_t blanks) {
  size_t begin = text.find('\n', text.size() / 2) + 1;
  while (text[begin] != ' ') begin = text.find('\n', begin) + 1;
  const size_t end = text.find('\n', begin);
  ASSERT_NE(end, std::string::npos);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(end));
  const std::string piece(size_t{1} << 20, ' ');
  for (uint64_t left = blanks; left > 0;) {
    const uint64_t count = std::min<uint64_t>(left, piece.size());
    out.write(piece.data(), static_cast<std::streamsize>(count));
    left -= count;
  }
  out.write(text.data() + end, static_cast<std::streamsize>(text.size() - end));
  ASSERT_TRUE(out.good()) << "cannot write " << path;
}

// Every file of a folder by name, and its bytes.
std::map<std::string, std::string> FilesOf(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    files[entry.path().filename().string()] = ReadFile(entry.path());
  }
  return files;
}

struct LongLineKind {
  int kind;
  std::string name;  // as morvex-inspect names it
};

std::ostream& operator<<(std::ostream& out, const LongLineKind& kind) { return out << kind.name; }

class LongLineTest : public ::testing::TestWithParam<LongLineKind> {};

// A packed bank's build and a build of the ACT bank, which read their
// exports in large blocks, and morvex-inspect check-export, which reads the
// same export line by line: on the export with a data line of 1 GiB of
// trailing blanks each gives what it gives on the export without them, and
// stays below 64 MiB.
TEST_P(LongLineTest, ADataLineOfAGibibyteOfBlanksReadsAsWithoutThemInBoundedMemory) {
  const LongLineKind& kind = GetParam();
  const bench::BenchKind& files = bench::BenchKinds()[static_cast<size_t>(kind.kind - 1)];
  Scratch scratch;
  ASSERT_FALSE(scratch.path().empty());
  bench::ExportSizes sizes;
  sizes.data_sets = 2000;
  sizes.act_lines = 2000;
  sizes.components = 10;
  sizes.entries = 20;
  sizes.seed = 900 + static_cast<uint64_t>(kind.kind);
  const fs::path exports = scratch / "exports";
  bench::WriteBenchFolder(exports, sizes);
  const int data_export = files.inputs[0];
  const std::string text = ReadFile(exports / bench::BenchName(data_export));

  struct Runs {
    Ended build;
    Ended check;
    std::map<std::string, std::string> written;
  };
  const auto run = [&](const std::string& name, bool long_line) {
    const fs::path folder = scratch / name;
    fs::create_directories(folder);
    WriteNames(folder);
    for (int line : files.inputs) {
      const fs::path path = folder / bench::BenchName(line);
      if (line != data_export) {
        fs::copy_file(exports / bench::BenchName(line), path);
      } else if (long_line) {
        WriteWithLongDataLine(path, text, kLongLineBlanks);
        EXPECT_EQ(FileSize(path), static_cast<int64_t>(text.size() + kLongLineBlanks));
      } else {
        WriteFile(path, text);
      }
    }
    Runs runs;
    runs.build = RunProgram(Morvex(folder, kind.kind, /*create=*/true));
    Launch check;
    check.program = MORVEX_INSPECT_BINARY;
    check.arguments = {"check-export", kind.name};
    check.folder = folder;
    runs.check = RunProgram(check);
    for (int line : files.inputs) fs::remove(folder / bench::BenchName(line));
    runs.written = FilesOf(folder);
    return runs;
  };
  const Runs short_lines = run("short", false);
  ASSERT_EQ(short_lines.build.status, 0) << short_lines.build.Describe();
  ASSERT_EQ(short_lines.check.status, 0) << short_lines.check.Describe();
  const Runs long_line = run("long", true);

  EXPECT_EQ(long_line.build.status, 0);
  EXPECT_EQ(long_line.build.out, short_lines.build.out);
  EXPECT_EQ(long_line.build.err, short_lines.build.err);
  ASSERT_EQ(long_line.written.size(), short_lines.written.size());
  for (const auto& [name, bytes] : short_lines.written) {
    const auto found = long_line.written.find(name);
    ASSERT_NE(found, long_line.written.end()) << name;
    EXPECT_TRUE(found->second == bytes) << name << ": " << FirstDifference(bytes, found->second);
  }
  EXPECT_EQ(long_line.check.status, short_lines.check.status);
  EXPECT_EQ(long_line.check.out, short_lines.check.out);
  EXPECT_EQ(long_line.check.err, short_lines.check.err);
  // Under a sanitizer the rest holds, but not the peak.
  if (!kSanitized) {
    EXPECT_LT(long_line.build.peak_bytes, kMostPeakBytes);
    EXPECT_LT(long_line.check.peak_bytes, kMostPeakBytes);
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, LongLineTest,
                         ::testing::Values(LongLineKind{3, "VLE"}, LongLineKind{6, "ACT"}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace morvex::testing
