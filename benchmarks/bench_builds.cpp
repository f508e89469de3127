// morvex_bench_builds: runs the real program on a bench folder made by
// morvex_generate and measures every kind's build.
//
//   morvex_bench_builds [--kinds=3,5] [--runs=N] [--floor-runs=N] [--scaling]
//                       [--large=N] [--inspect=INSPECTOR [--inspect-data-sets=N]]
//                       PROGRAM FOLDER
//
// For each kind, in menu order: its output files are removed, the program
// builds the kind in create mode, then in update mode onto what it just
// built (so a packed bank then holds as many data sets as the run adds; the
// other kinds are rewritten as in every run). The ACT work files are removed
// before each ACT build. Each build is run --runs times (5) from the same
// start, the best wall time kept: a create run starts with no output files,
// an update run with the files the create run left (copied aside once,
// copied back and synced before each try). Per run the table shows the size
// of the exports read, the count stored (checked against BENCH.SIZES and read back from the
// files built), the wall time, MB/s, the count per second, the program's
// peak resident memory, and the ratio of the wall time to a floor: one
// sequential read of the same exports and one sequential write, synced, of
// as many bytes as the build produced (the size of every file it rewrote and
// the growth of every file it extended). The floor is the best of
// --floor-runs tries (5), each made right after a try of the build, so that
// both meet the disk in the same state. A build whose first try takes under
// 0.1 s (the component directory, the journal, the ACT bank) is tried 10
// times at least, and its floor as often. The floor of those three short
// builds also holds one start of the program that does nothing (run in the
// folder, it answers the menu with no kind), which every build pays and
// which weighs against their floors of a few milliseconds: the table shows
// it beside them, the best of its tries, one made with each try of the
// floor.
//
// --scaling adds a table of the VLE and HE create runs with MORVEX_THREADS
// at 1, 2, 4, 8 and the number of cores: wall time and ratio to the floor.
// --large=N adds the VLE build (create and update) of an export N times as
// long as the folder's (its data sets repeated), in a folder of its own
// beside FOLDER, with the cost per data set next to that of the folder's
// own VLE build, tried as often.
//
// --inspect=INSPECTOR adds a table of morvex-inspect on a VLE bank of
// --inspect-data-sets=N data sets (1000000) built in a folder of its own
// beside FOLDER (its exports drawn as the bench folder's, N distinct data
// sets): list VLE, export VLE --format csv, check VLE, and diff VLE with a
// second bank built beside it from the same export with one data set
// inserted after the first (so that B holds every later data set of A one
// place further on). Each command's standard output goes to a file in the
// folder. Per command: the best wall time of --runs tries, the highest
// peak resident memory, the bank files it reads and the bytes it printed,
// and the ratio to a floor: one sequential read of those bank files and
// one sequential write, synced, of as many bytes as it printed, tried
// after each try of the command as for the builds.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/statfs.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "common/coding.h"
#include "support/bench_exports.h"

namespace morvex::bench {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr double kMegabyte = 1e6;
constexpr double kMebibyte = 1024.0 * 1024.0;
// The ratio to the floor a mixture bank keeps, and every other kind.
constexpr double kMixtureRatioTarget = 1.5;
constexpr double kOtherRatioTarget = 2.0;
constexpr double kPeakTargetMiB = 64.0;
// The cost per data set of the large VLE build over that of the folder's.
constexpr double kLargeCostTarget = 1.10;
// The status assess ends with on the bench's bank, -1: 0 or 1, since its
// generated points are no real mixtures and whether one fails a test
// depends on the bank's size.
constexpr int kAssessStatus = -1;
// assess VLE takes at most this many times the time of export VLE --format csv.
constexpr double kAssessToExportTarget = 5.0;
// The ratio to the floor each command of the inspector keeps.
constexpr double kInspectRatioTarget = 3.0;
// Builds quicker than this are tried at least kQuickBuildRuns times.
constexpr double kQuickBuildSeconds = 0.1;
constexpr int kQuickBuildRuns = 10;

bool IsMixtureKind(std::string_view code) {
  return code == "VLE" || code == "LLE" || code == "HE" || code == "GLE" || code == "CPE";
}
// The short builds, whose floor holds one start of the program: every kind
// but the packed banks, which take long enough for a start not to count.
bool FloorHoldsAStart(std::string_view code) { return !IsMixtureKind(code); }
double RatioTarget(std::string_view code) {
  return IsMixtureKind(code) ? kMixtureRatioTarget : kOtherRatioTarget;
}

double Seconds(Clock::duration duration) { return std::chrono::duration<double>(duration).count(); }

int64_t SizeOf(const fs::path& path) {
  std::error_code error;
  auto size = fs::file_size(path, error);
  return error ? 0 : static_cast<int64_t>(size);
}

// `count` bytes of `path` from `offset` (fewer where the file ends).
std::string ReadBytes(const fs::path& path, int64_t offset, size_t count) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes(count, '\0');
  in.seekg(offset);
  in.read(bytes.data(), static_cast<std::streamsize>(count));
  bytes.resize(static_cast<size_t>(std::max<std::streamsize>(in.gcount(), 0)));
  return bytes;
}

int64_t ReadI64(const fs::path& path, int64_t offset) {
  std::string bytes = ReadBytes(path, offset, 8);
  if (bytes.size() != 8) return 0;
  return DecodeI64(std::as_bytes(std::span(bytes.data(), bytes.size())), 0);
}

// The count a kind's files say they hold: components (STOFF.DAT record 1
// holds N+1), journal entries (JOURNAL.DAT record 10 holds N+1 in columns
// 1-5), data sets or ACT lines (PointerFile record 9 holds the count + 1).
int64_t StoredCount(const fs::path& folder, const BenchKind& kind) {
  switch (kind.number) {
    case 1:
      return ReadI64(folder / BenchName(3), 0) - 1;
    case 2: {
      std::string field = ReadBytes(folder / BenchName(8), 9 * 72, 5);
      return std::atoll(field.c_str()) - 1;
    }
    case 6:
      return ReadI64(folder / BenchName(33), 8 * 16) - 1;
    default:
      return ReadI64(folder / BenchName(kind.inputs[0] + 3), 8 * 16) - 1;
  }
}

struct ChildRun {
  double wall_seconds = 0;
  int64_t peak_kib = 0;
  int status = -1;  // the exit status, or minus the signal
};

// MORVEX_THREADS for the runs measured next ("": the program's own choice).
std::string& BenchThreadsSetting() {
  static std::string threads;
  return threads;
}
std::string BenchThreads() { return BenchThreadsSetting(); }

// Waits for `child`, started at `start`, and closes the files it was
// handed: its wall time, peak memory and status.
ChildRun Waited(pid_t child, Clock::time_point start, std::initializer_list<int> handed) {
  ChildRun run;
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child) throw std::runtime_error("wait4 failed");
  run.wall_seconds = Seconds(Clock::now() - start);
  run.peak_kib = usage.ru_maxrss;  // KiB on Linux
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
  for (int fd : handed) close(fd);
  return run;
}

// Runs `program` in `folder` with `answers` on its standard input and its
// output in bench.stdout and bench.stderr there.
ChildRun RunProgram(const fs::path& program, const fs::path& folder, const std::string& answers) {
  fs::path answers_path = folder / "bench.answers";
  {
    std::ofstream out(answers_path, std::ios::binary);
    out << answers;
  }
  int in = open(answers_path.c_str(), O_RDONLY);
  int out = open((folder / "bench.stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  int err = open((folder / "bench.stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (in < 0 || out < 0 || err < 0)
    throw std::runtime_error("cannot set up the run in " + folder.string());
  std::string program_path = fs::absolute(program).string();
  std::string folder_path = folder.string();
  const std::string threads = BenchThreads();

  Clock::time_point start = Clock::now();
  pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    if (chdir(folder_path.c_str()) != 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 ||
        dup2(err, 2) < 0) {
      _exit(126);
    }
    if (threads.empty()) {
      unsetenv("MORVEX_THREADS");
    } else {
      setenv("MORVEX_THREADS", threads.c_str(), 1);
    }
    execl(program_path.c_str(), program_path.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  return Waited(child, start, {in, out, err});
}

// Runs `program` with `arguments` in `folder`, nothing on its standard
// input, its standard output into `output` and its standard error into
// bench.stderr there.
ChildRun RunCommand(const fs::path& program, const std::vector<std::string>& arguments,
                    const fs::path& folder, const fs::path& output) {
  int in = open("/dev/null", O_RDONLY);
  int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  int err = open((folder / "bench.stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (in < 0 || out < 0 || err < 0)
    throw std::runtime_error("cannot set up the run in " + folder.string());
  std::string program_path = fs::absolute(program).string();
  std::string folder_path = folder.string();
  std::vector<char*> argv = {program_path.data()};
  std::vector<std::string> copies = arguments;
  for (std::string& argument : copies) argv.push_back(argument.data());
  argv.push_back(nullptr);

  Clock::time_point start = Clock::now();
  pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    if (chdir(folder_path.c_str()) != 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 ||
        dup2(err, 2) < 0) {
      _exit(126);
    }
    unsetenv("MORVEX_THREADS");
    execv(program_path.c_str(), argv.data());
    _exit(127);
  }
  return Waited(child, start, {in, out, err});
}

// Copies `from` to `to`, synced, so that a run started next does not pay
// for putting the copy on the disk.
void CopySynced(const fs::path& from, const fs::path& to) {
  fs::copy_file(from, to, fs::copy_options::overwrite_existing);
  int fd = open(to.c_str(), O_RDWR);
  if (fd < 0 || fsync(fd) != 0) throw std::runtime_error("cannot sync " + to.string());
  close(fd);
}

// One sequential read of `inputs` and one sequential write of `bytes` bytes
// to a scratch file, synced at the end as the builds sync their files.
double MeasureFloor(const std::vector<fs::path>& inputs, int64_t bytes, const fs::path& scratch) {
  std::vector<char> buffer(size_t{1} << 20, 'x');
  Clock::time_point start = Clock::now();
  for (const fs::path& input : inputs) {
    int fd = open(input.c_str(), O_RDONLY);
    if (fd < 0) throw std::runtime_error("cannot read " + input.string());
    while (read(fd, buffer.data(), buffer.size()) > 0) {
    }
    close(fd);
  }
  int fd = open(scratch.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) throw std::runtime_error("cannot write " + scratch.string());
  for (int64_t left = bytes; left > 0;) {
    ssize_t done =
        write(fd, buffer.data(),
              static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(buffer.size()))));
    if (done <= 0) throw std::runtime_error("cannot write " + scratch.string());
    left -= done;
  }
  if (fsync(fd) != 0) throw std::runtime_error("cannot sync " + scratch.string());
  close(fd);
  double seconds = Seconds(Clock::now() - start);
  fs::remove(scratch);
  return seconds;
}

// One start of `program` in `folder` that does nothing: it reads the name
// file, shows the menu and ends at the empty answer (no kind chosen).
double MeasureStart(const fs::path& program, const fs::path& folder) {
  const ChildRun run = RunProgram(program, folder, "\n");
  if (run.status != 0) {
    throw std::runtime_error("the program, choosing no kind, ended with status " +
                             std::to_string(run.status) + ": " +
                             ReadBytes(folder / "bench.stderr", 0, 4096));
  }
  return run.wall_seconds;
}

struct Row {
  std::string kind;
  std::string mode;
  int64_t export_bytes = 0;
  int64_t count = 0;
  std::string unit;
  ChildRun run;
  int64_t bytes_written = 0;
  double floor_seconds = 0;  // the whole floor, the start included
  double start_seconds = 0;  // the start of the program in it (0: none)
};

std::string FileSystemType(const fs::path& folder) {
  struct statfs info {};
  if (statfs(folder.c_str(), &info) != 0) return "unknown";
  static const std::map<long, std::string> kTypes = {
      {0xEF53, "ext2/3/4"},    {0x58465342, "xfs"}, {0x9123683E, "btrfs"}, {0x01021994, "tmpfs"},
      {0x794C7630, "overlay"}, {0x6969, "nfs"},     {0x65735546, "fuse"},  {0x2FC12FC1, "zfs"},
  };
  auto found = kTypes.find(static_cast<long>(info.f_type));
  if (found != kTypes.end()) return found->second;
  char hex[32];
  std::snprintf(hex, sizeof hex, "type 0x%lx", static_cast<long>(info.f_type));
  return hex;
}

std::string FirstValue(const char* path, std::string_view key) {
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.compare(0, key.size(), key) != 0) continue;
    size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    size_t first = line.find_first_not_of(" \t", colon + 1);
    return first == std::string::npos ? "" : line.substr(first);
  }
  return "unknown";
}

void PrintMachine(const fs::path& folder) {
  utsname system{};
  uname(&system);
  double memory_gib = std::atof(FirstValue("/proc/meminfo", "MemTotal").c_str()) / kMebibyte;
  std::printf("machine: %u CPUs, %s, %.1f GiB memory, %s on %s, file system %s\n",
              std::thread::hardware_concurrency(),
              FirstValue("/proc/cpuinfo", "model name").c_str(), memory_gib, system.sysname,
              system.release, FileSystemType(folder).c_str());
}

double Ratio(const Row& row) {
  return row.floor_seconds > 0 ? row.run.wall_seconds / row.floor_seconds : 0;
}

double PeakMiB(const Row& row) { return static_cast<double>(row.run.peak_kib) / 1024.0; }

// Each row's wall time per item over that of its kind's create run: 0 for a
// create run and where no create run came before.
std::vector<double> CostsAgainstCreate(const std::vector<Row>& rows) {
  std::map<std::string, double> create_cost;  // seconds per item of each kind's create run
  std::vector<double> relative;
  for (const Row& row : rows) {
    double per_item = row.count > 0 ? row.run.wall_seconds / static_cast<double>(row.count) : 0;
    if (row.mode == "create") {
      create_cost[row.kind] = per_item;
      relative.push_back(0);
    } else {
      double create = create_cost[row.kind];
      relative.push_back(create > 0 ? per_item / create : 0);
    }
  }
  return relative;
}

void PrintTable(const std::vector<Row>& rows) {
  std::printf("\n%-7s %-6s %9s %8s %-10s %8s %7s %9s %8s %8s %8s %8s %6s  %s\n", "KIND", "MODE",
              "EXPORT MB", "COUNT", "", "WALL s", "MB/s", "COUNT/s", "PEAK MiB", "OUT MB",
              "FLOOR s", "START s", "RATIO", "NOTES");
  const std::vector<double> against_create = CostsAgainstCreate(rows);
  for (size_t i = 0; i < rows.size(); ++i) {
    const Row& row = rows[i];
    double wall = row.run.wall_seconds;
    std::vector<std::string> notes;
    if (Ratio(row) > RatioTarget(row.kind)) {
      notes.push_back(IsMixtureKind(row.kind) ? "ratio above 1.5" : "ratio above 2");
    }
    if (PeakMiB(row) >= kPeakTargetMiB) notes.push_back("memory 64 MiB or more");
    if (against_create[i] > 0) {
      char text[64];
      std::snprintf(text, sizeof text, "per item %.2f x create", against_create[i]);
      notes.push_back(text);
    }
    std::string note = notes.empty() ? "ok" : notes.front();
    for (size_t k = 1; k < notes.size(); ++k) note += "; " + notes[k];
    char start[16] = "-";
    if (row.start_seconds > 0) std::snprintf(start, sizeof start, "%.4f", row.start_seconds);
    std::printf("%-7s %-6s %9.1f %8lld %-10s %8.2f %7.1f %9.0f %8.1f %8.1f %8.4f %8s %6.1f  %s\n",
                row.kind.c_str(), row.mode.c_str(),
                static_cast<double>(row.export_bytes) / kMegabyte,
                static_cast<long long>(row.count), row.unit.c_str(), wall,
                wall > 0 ? static_cast<double>(row.export_bytes) / kMegabyte / wall : 0,
                wall > 0 ? static_cast<double>(row.count) / wall : 0, PeakMiB(row),
                static_cast<double>(row.bytes_written) / kMegabyte, row.floor_seconds, start,
                Ratio(row), note.c_str());
  }
  std::printf(
      "\nEXPORT MB: the exports read (for a mixture bank its data and reference exports), 1 MB = "
      "10^6 bytes.\nWALL s and FLOOR s: the best of their runs. OUT MB: the bytes the build "
      "produced, the floor's write.\nSTART s: one start of the program that does nothing, "
      "which every build pays, part of FLOOR s for\nthe short builds (STOFF, JOURNAL, ACT); the "
      "rest of FLOOR s is the read and the write.\nRATIO: WALL / FLOOR. Targets: RATIO at most "
      "1.5 for a mixture bank and 2 for the other kinds,\nPEAK below 64 MiB, an update costing "
      "per item what a create does.\n");
}

// One line on the targets over all rows: the highest ratio and peak, each
// against its target, and the range of the updates' cost per item.
void PrintTargets(const std::vector<Row>& rows) {
  if (rows.empty()) return;
  // The row furthest above (or least below) its ratio target.
  const Row* highest_ratio = &rows.front();
  const Row* highest_peak = &rows.front();
  for (const Row& row : rows) {
    if (Ratio(row) / RatioTarget(row.kind) >
        Ratio(*highest_ratio) / RatioTarget(highest_ratio->kind)) {
      highest_ratio = &row;
    }
    if (row.run.peak_kib > highest_peak->run.peak_kib) highest_peak = &row;
  }
  std::printf(
      "\nTARGETS: ratio furthest to its target %.1f of %.1f (%s %s): %s; highest peak "
      "%.1f MiB (%s %s): %s",
      Ratio(*highest_ratio), RatioTarget(highest_ratio->kind), highest_ratio->kind.c_str(),
      highest_ratio->mode.c_str(),
      Ratio(*highest_ratio) <= RatioTarget(highest_ratio->kind) ? "met" : "MISSED",
      PeakMiB(*highest_peak), highest_peak->kind.c_str(), highest_peak->mode.c_str(),
      PeakMiB(*highest_peak) < kPeakTargetMiB ? "met" : "MISSED");
  std::vector<double> updates;
  for (double cost : CostsAgainstCreate(rows)) {
    if (cost > 0) updates.push_back(cost);
  }
  if (!updates.empty()) {
    auto [least, most] = std::minmax_element(updates.begin(), updates.end());
    std::printf("; updates cost %.2f to %.2f x their create per item", *least, *most);
  }
  std::printf("\n");
}

// The bytes a build produced: every file it rewrote and the growth of every
// file it extended, `before` holding the outputs' sizes before it.
int64_t BytesWritten(const fs::path& folder, const BenchKind& kind, bool create,
                     const std::vector<int64_t>& before) {
  int64_t bytes = 0;
  for (size_t i = 0; i < kind.outputs.size(); ++i) {
    int line = kind.outputs[i];
    int64_t size = SizeOf(folder / BenchName(line));
    bool extended =
        std::find(kind.appended.begin(), kind.appended.end(), line) != kind.appended.end();
    bytes += create || !extended ? size : size - before[i];
  }
  return bytes;
}

// Runs one kind in one mode and checks that it stored what it should.
Row MeasureKind(const fs::path& program, const fs::path& folder, const BenchKind& kind, bool create,
                int64_t expected, int runs, int floor_runs) {
  std::vector<int64_t> before;
  for (int line : kind.outputs) before.push_back(SizeOf(folder / BenchName(line)));
  int64_t count_before = create ? 0 : StoredCount(folder, kind);

  Row row;
  row.kind = std::string(kind.code);
  row.mode = create ? "create" : "update";
  row.unit = std::string(kind.unit);
  std::vector<fs::path> inputs;
  for (int line : kind.inputs) {
    inputs.push_back(folder / BenchName(line));
    row.export_bytes += SizeOf(inputs.back());
  }
  std::printf("%-7s %-6s ...", row.kind.c_str(), row.mode.c_str());
  std::fflush(stdout);

  // The files an update run starts from, copied aside before its first try.
  const fs::path saved = folder / "bench.saved";
  if (!create) {
    fs::remove_all(saved);
    fs::create_directory(saved);
    for (int line : kind.outputs) {
      if (fs::exists(folder / BenchName(line)))
        CopySynced(folder / BenchName(line), saved / BenchName(line));
    }
  }
  // The floor's read and write, and the start of the program a short build
  // adds to it, each the best of its tries.
  const bool with_start = FloorHoldsAStart(row.kind);
  double transfer_seconds = 1e300;
  double start_seconds = 1e300;
  auto try_floor = [&] {
    transfer_seconds =
        std::min(transfer_seconds, MeasureFloor(inputs, row.bytes_written, folder / "bench.floor"));
    if (with_start) start_seconds = std::min(start_seconds, MeasureStart(program, folder));
  };
  for (int attempt = 0; attempt < runs; ++attempt) {
    // A build of under 0.1 s moves by more than a tenth from run to run (the
    // start of the program, the state of the page cache): it is tried more
    // often, and so is its floor, the best of each counting.
    if (attempt == 1 && row.run.wall_seconds < kQuickBuildSeconds) {
      runs = std::max(runs, kQuickBuildRuns);
      floor_runs = std::max(floor_runs, kQuickBuildRuns);
    }
    for (int line : kind.outputs) {
      if (create) {
        fs::remove(folder / BenchName(line));
      } else if (fs::exists(saved / BenchName(line))) {
        CopySynced(saved / BenchName(line), folder / BenchName(line));
      }
    }
    for (int line : kind.work_files) fs::remove(folder / BenchName(line));
    ChildRun run = RunProgram(program, folder,
                              std::to_string(kind.number) + "\n" + (create ? "1" : "2") + "\nN\n");
    if (run.status != 0) {
      std::string report = ReadBytes(folder / "bench.stderr", 0, 4096);
      throw std::runtime_error(row.kind + " " + row.mode + ": the program ended with status " +
                               std::to_string(run.status) + ": " + report);
    }
    // The best wall time, and the highest peak of all tries.
    const int64_t peak_kib = std::max(row.run.peak_kib, run.peak_kib);
    if (attempt == 0 || run.wall_seconds < row.run.wall_seconds) row.run = run;
    row.run.peak_kib = peak_kib;
    // A try of the floor right after each try of the build, so that both
    // meet the disk in the same state: its speed here changes from minute
    // to minute.
    if (attempt == 0) row.bytes_written = BytesWritten(folder, kind, create, before);
    if (attempt < floor_runs) try_floor();
  }
  for (int k = runs; k < floor_runs; ++k) try_floor();
  row.start_seconds = with_start ? start_seconds : 0;
  row.floor_seconds = transfer_seconds + row.start_seconds;
  fs::remove_all(saved);
  bool appends = !create && !kind.appended.empty();
  row.count = appends ? StoredCount(folder, kind) - count_before : StoredCount(folder, kind);
  if (row.count != expected) {
    throw std::runtime_error(row.kind + " " + row.mode + ": the files hold " +
                             std::to_string(row.count) + " " + row.unit + " where " +
                             std::to_string(expected) + " were exported");
  }
  std::printf(" %.2f s\n", row.run.wall_seconds);
  return row;
}

const BenchKind& KindOf(int number) {
  for (const BenchKind& kind : BenchKinds()) {
    if (kind.number == number) return kind;
  }
  throw std::runtime_error("no kind " + std::to_string(number));
}

// The VLE and HE create runs with 1, 2, 4, 8 and all cores converting.
void PrintScaling(const fs::path& program, const fs::path& folder,
                  const std::array<int64_t, 9>& expected, int runs, int floor_runs) {
  const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  std::vector<int> counts = {1, 2, 4, 8};
  if (cores > 8) counts.push_back(cores);
  std::printf("\nSCALING (create, MORVEX_THREADS)\n");
  std::vector<std::pair<std::string, std::vector<std::pair<double, double>>>> lines;
  for (int number : {3, 5}) {
    const BenchKind& kind = KindOf(number);
    std::vector<std::pair<double, double>> cells;
    for (int threads : counts) {
      if (threads > cores) continue;
      BenchThreadsSetting() = std::to_string(threads);
      Row row = MeasureKind(program, folder, kind, true, expected[static_cast<size_t>(number)],
                            runs, floor_runs);
      cells.emplace_back(row.run.wall_seconds, Ratio(row));
    }
    BenchThreadsSetting().clear();
    lines.emplace_back(std::string(kind.code), cells);
  }
  std::printf("%-7s", "KIND");
  for (int threads : counts) {
    if (threads <= cores) std::printf("   %2d: WALL s RATIO", threads);
  }
  std::printf("\n");
  for (const auto& [code, cells] : lines) {
    std::printf("%-7s", code.c_str());
    for (const auto& [wall, ratio] : cells) std::printf("       %8.2f %5.1f", wall, ratio);
    std::printf("\n");
  }
}

// The VLE build of an export `times` as long as the folder's, in a folder
// of its own, against the folder's own VLE runs (null where not measured).
void PrintLarge(const fs::path& program, const fs::path& folder, int64_t count, int times,
                const Row* small_create, const Row* small_update, int runs, int floor_runs) {
  const BenchKind& kind = KindOf(3);
  const fs::path large = folder.string() + "-large";
  fs::remove_all(large);
  fs::create_directories(large);
  fs::copy_file(folder / "MORVEX.NAM", large / "MORVEX.NAM");
  fs::copy_file(folder / BenchName(kind.inputs[1]), large / BenchName(kind.inputs[1]));
  {
    const std::string text =
        ReadBytes(folder / BenchName(kind.inputs[0]), 0,
                  static_cast<size_t>(SizeOf(folder / BenchName(kind.inputs[0]))));
    std::ofstream out(large / BenchName(kind.inputs[0]), std::ios::binary);
    out << text;
    const std::string_view body = ExportBody(text);
    for (int k = 1; k < times; ++k)
      out.write(body.data(), static_cast<std::streamsize>(body.size()));
  }
  const int64_t large_count = count * times;
  std::printf("\nLARGE VLE BUILD\n");
  // As many tries as the folder's own VLE build had: on a disk whose speed
  // moves from try to try, the best of two set against the best of five
  // would weigh the two costs unevenly.
  std::vector<Row> rows;
  rows.push_back(MeasureKind(program, large, kind, true, large_count, runs, floor_runs));
  rows.push_back(MeasureKind(program, large, kind, false, large_count, runs, floor_runs));
  fs::remove_all(large);
  std::printf("%-7s %-6s %9s %8s %8s %6s %10s %10s  %s\n", "KIND", "MODE", "COUNT", "WALL s",
              "PEAK MiB", "RATIO", "us/DS", "us/DS 1x", "NOTES");
  for (const Row& row : rows) {
    const Row* small = row.mode == "create" ? small_create : small_update;
    const double cost = 1e6 * row.run.wall_seconds / static_cast<double>(row.count);
    const double small_cost =
        small != nullptr ? 1e6 * small->run.wall_seconds / static_cast<double>(small->count) : 0;
    std::string note = "ok";
    if (small_cost > 0 && cost > kLargeCostTarget * small_cost)
      note = "cost per data set 10 % above";
    std::printf("%-7s %-6s %9lld %8.2f %8.1f %6.1f %10.2f %10.2f  %s\n", row.kind.c_str(),
                row.mode.c_str(), static_cast<long long>(row.count), row.run.wall_seconds,
                PeakMiB(row), Ratio(row), cost, small_cost, note.c_str());
  }
  std::printf("us/DS: wall time per data set; us/DS 1x: that of the folder's own VLE build.\n");
}

// One command of the inspector as the bench runs it.
struct InspectCommand {
  std::string text;  // as the table shows it
  std::vector<std::string> arguments;
  std::vector<fs::path> reads;  // the bank files it reads whole
  int status = 0;               // the exit status it must end with (-1: 0 or 1)
  std::string writes;           // the file it writes in the bank's folder ("": none)
};

// The inspector on a VLE bank of `data_sets` data sets built beside
// `folder`, with a second one for diff.
void PrintInspector(const fs::path& program, const fs::path& inspector, const fs::path& folder,
                    int64_t data_sets, int runs, int floor_runs) {
  const BenchKind& vle = KindOf(3);
  const fs::path a = folder.string() + "-inspect";
  const fs::path b = folder.string() + "-inspect-b";
  fs::remove_all(a);
  fs::remove_all(b);
  std::printf("\nINSPECTOR (morvex-inspect on %lld VLE data sets)\n",
              static_cast<long long>(data_sets));
  ExportSizes sizes = FullSizes();
  sizes.data_sets = data_sets;
  WriteVleFolder(a, sizes);
  // B: the same exports, the first data set twice.
  fs::create_directories(b);
  for (int line : {2, vle.inputs[1]}) fs::copy_file(a / BenchName(line), b / BenchName(line));
  fs::copy_file(a / "MORVEX.NAM", b / "MORVEX.NAM");
  {
    const fs::path export_path = a / BenchName(vle.inputs[0]);
    const std::string text = ReadBytes(export_path, 0, static_cast<size_t>(SizeOf(export_path)));
    const std::string_view body = ExportBody(text);
    // The first data set: its header line and as many data lines as its
    // point count (columns 3-5) says.
    size_t end = body.find('\n') + 1;
    const int points = std::atoi(std::string(body.substr(2, 3)).c_str());
    for (int k = 0; k < points; ++k) end = body.find('\n', end) + 1;
    std::ofstream out(b / BenchName(vle.inputs[0]), std::ios::binary);
    out.write(text.data(), static_cast<std::streamsize>(text.size() - body.size()));
    out.write(body.data(), static_cast<std::streamsize>(end));
    out.write(body.data(), static_cast<std::streamsize>(body.size()));
  }
  for (const auto& [bank, count] : {std::pair{a, data_sets}, std::pair{b, data_sets + 1}}) {
    const ChildRun built = RunProgram(program, bank, "1\n1\nY\n3\n1\nN\n");
    if (built.status != 0 || StoredCount(bank, vle) != count) {
      throw std::runtime_error("the inspector's bank in " + bank.string() + " did not build");
    }
  }
  auto files = [](const fs::path& bank, std::initializer_list<int> lines) {
    std::vector<fs::path> paths;
    for (int line : lines) paths.push_back(bank / BenchName(line));
    return paths;
  };
  // Name-file lines: 3 STOFF.DAT, 11 VLE.REF, 12 VLE.PTR, 13 VLE.PAK, 14 VLE.IDX.
  std::vector<fs::path> both = files(a, {12, 13, 14, 11});
  for (const fs::path& path : files(b, {12, 13, 14, 11})) both.push_back(path);
  const int64_t thermoml_last = std::min<int64_t>(5000, data_sets);
  const std::vector<InspectCommand> commands = {
      {"list VLE", {"list", "VLE"}, files(a, {14, 3}), 0, ""},
      {"export VLE --format csv",
       {"export", "VLE", "--format", "csv"},
       files(a, {12, 13, 14}),
       0,
       ""},
      {"assess VLE", {"assess", "VLE"}, files(a, {12, 13, 14}), kAssessStatus, ""},
      {"check VLE", {"check", "VLE"}, files(a, {12, 13, 14, 11}), 0, ""},
      // The index records and the directory alone, not the packed data.
      {"find --number 1 --kind VLE",
       {"find", "--number", "1", "--kind", "VLE"},
       files(a, {14, 3}),
       0,
       ""},
      {"diff --with B VLE",
       {"diff", "--with", fs::absolute(b / "MORVEX.NAM").string(), "VLE"},
       both,
       1,
       ""},
      // One document per reference entry, written into a folder of the bank's
      // (made here, the documents replaced on each run), of the first 5,000
      // data sets (all of a smaller bank): each document is synced and renamed on its own, and the
      // bench's bank names a reference entry of its own for most data sets.
      {"export VLE 1 " + std::to_string(thermoml_last) + " --format thermoml",
       {"export", "VLE", "1", std::to_string(thermoml_last), "--format", "thermoml", "--output",
        "thermoml", "--force"},
       files(a, {12, 13, 14, 11, 3}),
       0,
       ""},
      // The directory, the data sets and the reference entries into one database.
      {"export VLE --format sqlite",
       {"export", "VLE", "--format", "sqlite", "--output", "bench.db"},
       files(a, {3, 12, 13, 14, 11}),
       0,
       "bench.db"},
  };
  fs::create_directories(a / "thermoml");
  struct Measured {
    const InspectCommand* command;
    ChildRun run;
    int64_t read_bytes = 0;
    int64_t printed = 0;
    double floor_seconds = 1e300;
  };
  std::vector<Measured> rows;
  const fs::path output = a / "bench.out";
  for (const InspectCommand& command : commands) {
    std::printf("%-30s ...", command.text.c_str());
    std::fflush(stdout);
    Measured row{&command, {}, 0, 0, 1e300};
    for (const fs::path& path : command.reads) row.read_bytes += SizeOf(path);
    for (int attempt = 0; attempt < std::max(runs, floor_runs); ++attempt) {
      if (attempt < runs) {
        if (!command.writes.empty()) fs::remove(a / command.writes);
        ChildRun run = RunCommand(inspector, command.arguments, a, output);
        if (command.status >= 0 ? run.status != command.status : run.status > 1) {
          throw std::runtime_error(command.text + ": the inspector ended with status " +
                                   std::to_string(run.status) + ": " +
                                   ReadBytes(a / "bench.stderr", 0, 4096));
        }
        const int64_t peak_kib = std::max(row.run.peak_kib, run.peak_kib);
        if (attempt == 0 || run.wall_seconds < row.run.wall_seconds) row.run = run;
        row.run.peak_kib = peak_kib;
        row.printed = SizeOf(command.writes.empty() ? output : a / command.writes);
      }
      if (attempt < floor_runs) {
        row.floor_seconds = std::min(row.floor_seconds,
                                     MeasureFloor(command.reads, row.printed, a / "bench.floor"));
      }
    }
    fs::remove(output);
    if (!command.writes.empty()) fs::remove(a / command.writes);
    std::printf(" %.2f s\n", row.run.wall_seconds);
    rows.push_back(row);
  }
  fs::remove_all(a);
  fs::remove_all(b);

  std::printf("%-30s %8s %8s %8s %8s %8s %6s  %s\n", "COMMAND", "WALL s", "PEAK MiB", "READ MB",
              "OUT MB", "FLOOR s", "RATIO", "NOTES");
  double highest_ratio = 0;
  double highest_peak = 0;
  for (const Measured& row : rows) {
    const double ratio = row.floor_seconds > 0 ? row.run.wall_seconds / row.floor_seconds : 0;
    const double peak = static_cast<double>(row.run.peak_kib) / 1024.0;
    // assess computes far more than it reads: its target is the CSV export's
    // time. The exports that write files (ThermoML's documents, a database)
    // cost far more than the floor, which counts only what is printed: their
    // target is their peak alone.
    const bool own_target = row.command->text == "assess VLE" || !row.command->writes.empty() ||
                            row.command->text.find("thermoml") != std::string::npos;
    if (!own_target) highest_ratio = std::max(highest_ratio, ratio);
    highest_peak = std::max(highest_peak, peak);
    std::vector<std::string> notes;
    if (!own_target && ratio > kInspectRatioTarget) notes.push_back("ratio above 3");
    if (peak >= kPeakTargetMiB) notes.push_back("memory 64 MiB or more");
    std::string note = notes.empty() ? "ok" : notes.front();
    for (size_t k = 1; k < notes.size(); ++k) note += "; " + notes[k];
    std::printf("%-30s %8.2f %8.1f %8.1f %8.1f %8.3f %6.1f  %s\n", row.command->text.c_str(),
                row.run.wall_seconds, peak, static_cast<double>(row.read_bytes) / kMegabyte,
                static_cast<double>(row.printed) / kMegabyte, row.floor_seconds, ratio,
                note.c_str());
  }
  // assess against the CSV export of the same bank.
  const Measured* assess = nullptr;
  const Measured* csv = nullptr;
  for (const Measured& row : rows) {
    if (row.command->text == "assess VLE") assess = &row;
    if (row.command->text == "export VLE --format csv") csv = &row;
  }
  if (assess != nullptr && csv != nullptr && csv->run.wall_seconds > 0) {
    const double times = assess->run.wall_seconds / csv->run.wall_seconds;
    std::printf("assess VLE: %.1f times export VLE --format csv (target at most %.0f): %s\n", times,
                kAssessToExportTarget, times <= kAssessToExportTarget ? "met" : "MISSED");
  }
  std::printf(
      "READ MB: the bank files the command reads (diff: both banks'); OUT MB: what it printed\n"
      "(export --format sqlite: the database it wrote).\n"
      "FLOOR s: one read of those files and one synced write of as many bytes as it printed.\n"
      "TARGETS: ratio at most 3: highest %.1f: %s; peak below 64 MiB: highest %.1f MiB: %s\n",
      highest_ratio, highest_ratio <= kInspectRatioTarget ? "met" : "MISSED", highest_peak,
      highest_peak < kPeakTargetMiB ? "met" : "MISSED");
}

int Usage() {
  std::fprintf(stderr,
               "usage: morvex_bench_builds [--kinds=1,3,...] [--runs=N] [--floor-runs=N] "
               "[--scaling] [--large=N] [--inspect=INSPECTOR [--inspect-data-sets=N]] "
               "PROGRAM FOLDER\n");
  return 2;
}

int Main(int argc, char** argv) {
  std::vector<int> kinds = {1, 2, 3, 4, 5, 6, 7, 8};
  int runs = 5;
  int floor_runs = 5;
  bool scaling = false;
  int large = 0;
  std::string inspector;
  int64_t inspect_data_sets = 1000000;
  std::vector<std::string> paths;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg.rfind("--kinds=", 0) == 0) {
      kinds.clear();
      std::stringstream list(arg.substr(8));
      std::string item;
      while (std::getline(list, item, ',')) kinds.push_back(std::stoi(item));
    } else if (arg.rfind("--runs=", 0) == 0) {
      runs = std::max(1, std::stoi(arg.substr(7)));
    } else if (arg.rfind("--floor-runs=", 0) == 0) {
      floor_runs = std::max(1, std::stoi(arg.substr(13)));
    } else if (arg == "--scaling") {
      scaling = true;
    } else if (arg.rfind("--large=", 0) == 0) {
      large = std::max(0, std::stoi(arg.substr(8)));
    } else if (arg.rfind("--inspect=", 0) == 0) {
      inspector = arg.substr(10);
    } else if (arg.rfind("--inspect-data-sets=", 0) == 0) {
      inspect_data_sets = std::max<int64_t>(1, std::stoll(arg.substr(20)));
    } else if (arg.rfind("--", 0) == 0) {
      return Usage();
    } else {
      paths.push_back(arg);
    }
  }
  if (paths.size() != 2) return Usage();
  fs::path program = paths[0];
  fs::path folder = paths[1];
  // The inspector alone (no kind to build) needs no bench folder's exports.
  std::array<int64_t, 9> expected{};
  expected.fill(-1);
  if (!kinds.empty() || scaling || large > 1) {
    expected = ReadBenchSizes(folder);
  } else {
    fs::create_directories(folder);
  }

  PrintMachine(folder);
  std::vector<Row> rows;
  for (const BenchKind& kind : BenchKinds()) {
    if (std::find(kinds.begin(), kinds.end(), kind.number) == kinds.end()) continue;
    int64_t count = expected[static_cast<size_t>(kind.number)];
    if (count < 0)
      throw std::runtime_error(std::string(kSizesFileName) + " names no count of " +
                               std::string(kind.code));
    for (int line : kind.outputs) fs::remove(folder / BenchName(line));
    rows.push_back(MeasureKind(program, folder, kind, true, count, runs, floor_runs));
    rows.push_back(MeasureKind(program, folder, kind, false, count, runs, floor_runs));
  }
  if (!rows.empty()) {
    PrintTable(rows);
    PrintTargets(rows);
  }
  if (scaling) PrintScaling(program, folder, expected, runs, floor_runs);
  if (large > 1) {
    const Row* small_create = nullptr;
    const Row* small_update = nullptr;
    for (const Row& row : rows) {
      if (row.kind != "VLE") continue;
      (row.mode == "create" ? small_create : small_update) = &row;
    }
    PrintLarge(program, folder, expected[3], large, small_create, small_update, runs, floor_runs);
  }
  if (!inspector.empty()) {
    PrintInspector(program, inspector, folder, inspect_data_sets, runs, floor_runs);
  }
  return 0;
}

}  // namespace
}  // namespace morvex::bench

int main(int argc, char** argv) {
  try {
    return morvex::bench::Main(argc, argv);
  } catch (const std::exception& failure) {
    std::fflush(stdout);
    std::fprintf(stderr, "\nmorvex_bench_builds: %s\n", failure.what());
    return 1;
  }
}
