// Where a command writes the file it makes (export, plot, with --output):
// standard output for "-", else a file of the user's that is written whole
// or not at all, and never a file of the bank.
#ifndef MORVEX_INSPECT_OUTPUT_FILE_H_
#define MORVEX_INSPECT_OUTPUT_FILE_H_

#include <functional>
#include <ostream>
#include <string>

#include "inspect/inspect_files.h"

namespace morvex::inspect {

// The one file the name file names that an output may replace: the kind's
// own export, which `export` writes again.
struct OwnExport {
  int line = 0;            // the name-file line that names it; 0: the command has none
  bool force = false;      // --force: replace it
  bool own_layout = true;  // what is written is that export's layout (--format export)
};

// Whether `path` asks for standard output: "-".
bool IsStandardOutput(const std::string& path);

// Refuses (UsageError, before anything is written) an output path that is
// the name file or a file that one of its lines names, however either path
// is spelt (the rule the builder's pass check uses: the same path once
// resolved, or the same file on the disk), and a path where anything but a
// regular file stands. The kind's own export alone is replaced, only with
// --force and only by its own layout. A path that no line names is the
// user's own file, written as asked.
void CheckOutputPath(const BankFiles& files, const std::string& path, const OwnExport& own = {});

// Writes the file at `path` on `file_system` whole: `write` fills a new file made beside it
// in its folder (never opening a file or link that is there already), which
// then takes the path's place. A `text` file ends its lines with the
// platform's line end, as a text stream would ("\r\n" on Windows); other
// bytes pass as written. When anything fails (an exception out of `write`,
// a write, sync or rename the system refuses: a UsageError naming the path
// and the system's words), no new file is left and `path` leads where it led
// before. CheckOutputPath comes first.
void WriteWhole(FileSystem& file_system, const std::string& path, bool text,
                const std::function<void(std::ostream&)>& write);

// Writes the file at `path` on `file_system` whole, as WriteWhole does, for
// a writer that opens the file itself by its name (a database library):
// `fill` gets the path of the new, empty file made beside `path` and must
// have closed every handle of its own on it when it returns. The new file is
// then synced and takes the path's place; an exception out of `fill` (or a
// sync or rename the system refuses) leaves no new file, and `path` leads
// where it led before. CheckOutputPath comes first.
void WriteWholeByName(FileSystem& file_system, const std::string& path,
                      const std::function<void(const std::string& new_path)>& fill);

}  // namespace morvex::inspect

#endif  // MORVEX_INSPECT_OUTPUT_FILE_H_
