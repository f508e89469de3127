// What the fuzz targets share: the whole program run over an in-memory file
// system with a fixed name file, and the way a target reports what it found.
//
// A target reports a finding by aborting after it has said what was wrong,
// so that libFuzzer keeps the input as a crash.
#ifndef MORVEX_FUZZ_FUZZ_SUPPORT_H_
#define MORVEX_FUZZ_FUZZ_SUPPORT_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/mem_file_system.h"

namespace morvex::fuzz {

// The 47 paths of the name file the targets use, line by line (the same as
// tests/fixtures/MORVEX.NAM).
inline constexpr std::array<std::string_view, 47> kNames = {
    "RUN.LOG",     "STOFF.TXT",  "STOFF.DAT",  "STOFF.AS1", "STOFF.AS2", "STOFF.AS3", "JOURNAL.TXT",
    "JOURNAL.DAT", "VLE.TXT",    "VLEREF.TXT", "VLE.REF",   "VLE.PTR",   "VLE.PAK",   "VLE.IDX",
    "LLE.TXT",     "LLEREF.TXT", "LLE.REF",    "LLE.PTR",   "LLE.PAK",   "LLE.IDX",   "HE.TXT",
    "HEREF.TXT",   "HE.REF",     "HE.PTR",     "HE.PAK",    "HE.IDX",    "ACT.TXT",   "ACTREF.TXT",
    "ACT.WK1",     "ACT.WK2",    "ACT.WK3",    "ACT.REF",   "ACT.PTR",   "ACT.PAK",   "ACT.IDX",
    "GLE.TXT",     "GLEREF.TXT", "GLE.REF",    "GLE.PTR",   "GLE.PAK",   "GLE.IDX",   "CPE.TXT",
    "CPEREF.TXT",  "CPE.REF",    "CPE.PTR",    "CPE.PAK",   "CPE.IDX",
};

// A file system holding MORVEX.NAM with kNames and an empty RUN.LOG.
MemFileSystem StandardFileSystem();

// The largest file the program's disk takes here, as a file system's size
// limit would: the in-memory files hold every byte, and a position read from a
// damaged bank file may lie terabytes out.
inline constexpr uint64_t kMostFileBytes = uint64_t{16} << 20;

struct ProgramRun {
  int status = 0;
  std::string out;             // standard output
  std::string error;           // standard error
  bool write_refused = false;  // a write went beyond kMostFileBytes
};

// Runs the whole program with `answers` as its standard input, on
// `file_system` with files of at most kMostFileBytes.
ProgramRun RunProgram(MemFileSystem& file_system, std::string_view answers);

// Says what was found, with the run it was found in (if any), and aborts.
[[noreturn]] void Finding(std::string_view what, const ProgramRun* run = nullptr);

// The exit statuses the program ends with on its own: every ordinary end, bad
// input, an inconsistent bank, a refused create and, when the disk refused a
// write beyond kMostFileBytes, a failed write. Status 1 (an internal fault)
// is a fault of the program.
bool IsOwnStatus(const ProgramRun& run);

// A run that did not end ordinarily must say why: a report on standard error,
// or a last console line of its own (a refused create, a wrong data set
// number). A run that ended with status 0 reported nothing on standard error.
void CheckEndMessage(const ProgramRun& run);

}  // namespace morvex::fuzz

#endif  // MORVEX_FUZZ_FUZZ_SUPPORT_H_
