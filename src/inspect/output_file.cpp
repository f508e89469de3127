/*
 * Decides whether a command may write to a path, and replaces the file there in one step.
 * CheckOutputPath only tests and throws; the caller runs it before either writer. Both writers go
 * through Replace, which makes a new file, has it filled and commits last, so a failure while
 * filling never reaches the old file. WriteWhole fills it through a stream over FileBuffer,
 * WriteWholeByName by handing out the new file's path.
 */
#include "inspect/output_file.h"

#include <memory>
#include <span>
#include <streambuf>
#include <string_view>
#include <vector>

#include "common/file.h"
#include "inspect/inspector.h"

namespace morvex::inspect {
namespace {

constexpr size_t kBufferBytes = size_t{1} << 18;

// A stream's bytes into a File, from offset 0 on; for text, every "\n" as
// the platform's line end, as a text stream writes it. The first write the
// system refuses fails the stream and is kept for the report.
class FileBuffer final : public std::streambuf {
 public:
  FileBuffer(File& file, bool text)
      : file_(file), buffer_(kBufferBytes), line_end_(text ? PlatformLineEnd() : "\n") {
    Reset();
  }

  bool failed() const { return failed_; }
  const FileError& error() const { return error_; }

 protected:
  // Called when the buffer is full: it is written out, and c becomes the first character of the
  // emptied buffer. An eof as c asks only for the flush, and not_eof turns it into a value that
  // means success.
  int_type overflow(int_type c) override {
    if (!Flush()) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }
  int sync() override { return Flush() ? 0 : -1; }

 private:
  void Reset() { setp(buffer_.data(), buffer_.data() + buffer_.size()); }

  bool Flush() {
    // After one refused write nothing more is tried, so error_ keeps the first reason and no later
    // bytes land behind a gap.
    if (failed_) return false;
    std::string_view bytes(pbase(), static_cast<size_t>(pptr() - pbase()));
    if (line_end_ != "\n") {
      translated_.clear();
      for (char c : bytes) {
        if (c == '\n') {
          translated_ += line_end_;
        } else {
          translated_ += c;
        }
      }
      bytes = translated_;
    }
    if (!bytes.empty() && !file_.WriteAt(offset_, std::as_bytes(std::span(bytes)), &error_)) {
      failed_ = true;
      return false;
    }
    // Counts the bytes after translation: "a\n" written with "\r\n" moves the offset by 3, not 2.
    offset_ += bytes.size();
    Reset();
    return true;
  }

  File& file_;
  std::vector<char> buffer_;
  std::string_view line_end_;
  std::string translated_;
  uint64_t offset_ = 0;
  bool failed_ = false;
  FileError error_;
};

std::string NameFileText(const BankFiles& files) { return "the name file " + files.name_file(); }

std::string LineText(const BankFiles& files, const NamedFile& file) {
  return "the " + file.label + " " + file.path + " that line " + std::to_string(file.line) +
         " of " + NameFileText(files) + " names";
}

}  // namespace

bool IsStandardOutput(const std::string& path) { return path == "-"; }

void CheckOutputPath(const BankFiles& files, const std::string& path, const OwnExport& own) {
  const std::string option = "--output " + path + " is ";
  const std::vector<NamedFile> named = files.NamedFilesAt(path);
  for (const NamedFile& file : named) {
    if (own.line != 0 && file.line == own.line) continue;
    throw UsageError(option + (file.line == 0 ? NameFileText(files) : LineText(files, file)) +
                     "; morvex-inspect writes neither the name file nor a file it names");
  }
  // Reached with a named file only when each match was the kind's own export. The layout is tested
  // before --force, since force does not help another format.
  if (!named.empty()) {
    const std::string what = option + LineText(files, named.front()) + ", this kind's own export; ";
    if (!own.own_layout) throw UsageError(what + "only --format export replaces it, with --force");
    if (!own.force) throw UsageError(what + "--force replaces it");
  }
  const FileType type = files.file_system().TypeOf(path);
  if (type != FileType::kMissing && type != FileType::kRegular) {
    throw UsageError(option + FileTypeWords(type) +
                     ", not a regular file; only a regular file is replaced (--output - "
                     "writes to standard output)");
  }
}

namespace {

// Makes the new file beside `path`, lets `fill` write it and puts it in the
// path's place; a replacement dropped on an exception removes its file.
void Replace(FileSystem& file_system, const std::string& path,
             const std::function<void(FileReplacement&)>& fill) {
  FileError error;
  std::unique_ptr<FileReplacement> replacement = ReplaceWhole(file_system, path, &error);
  if (!replacement) throw UsageError("cannot write " + path + ": " + error.reason);
  fill(*replacement);
  // Comes after fill has returned, so only a completely filled file takes the path's place.
  if (!replacement->Commit(&error)) {
    throw UsageError("cannot put " + replacement->path() + " in place of " + path + ": " +
                     error.reason);
  }
}

}  // namespace

void WriteWhole(FileSystem& file_system, const std::string& path, bool text,
                const std::function<void(std::ostream&)>& write) {
  Replace(file_system, path, [&](FileReplacement& replacement) {
    FileBuffer buffer(replacement.file(), text);
    std::ostream out(&buffer);
    write(out);
    // Pushes out what is still buffered. The stream does not throw on a failed write by default,
    // so the buffer is asked, and throwing here stops Replace before its commit.
    out.flush();
    if (buffer.failed()) {
      throw UsageError("cannot write " + path + " (as " + replacement.path() +
                       "): " + buffer.error().reason);
    }
  });
}

void WriteWholeByName(FileSystem& file_system, const std::string& path,
                      const std::function<void(const std::string& new_path)>& fill) {
  Replace(file_system, path, [&](FileReplacement& replacement) { fill(replacement.path()); });
}

}  // namespace morvex::inspect
