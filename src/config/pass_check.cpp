#include "config/pass_check.h"

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <iterator>
#include <map>
#include <optional>

#include "common/failure.h"
#include "common/file_formats.h"

namespace morvex {
namespace {

constexpr size_t kTextProbeBytes = size_t{64} << 10;   // of an export, for a zero byte
constexpr size_t kBinaryProbeBytes = size_t{4} << 10;  // of a binary bank file

constexpr std::string_view kNothingWritten = "; NOTHING OF THIS PASS IS WRITTEN";

std::string NameLineText(int line) {
  if (line == 0) return kNameFileName;
  return std::string(kNameFileName) + " LINE " + std::to_string(line);
}

// What a written file must look like where it exists, by how its plan
// opens it: a file the build creates must not exist, a line file begins with
// its count line, a file of text records holds no line end, a file of binary
// records a zero byte.
enum class WrittenShape { kFixedText, kBinary, kCountLine, kMustNotExist };

// The order of the tests matters: a file opened as kNew is only asked to be absent, whatever
// records it holds. Records with a fill other than kTextFill end up as binary.
WrittenShape ShapeOf(const NamedFile& file) {
  if (file.status == OpenStatus::kNew) return WrittenShape::kMustNotExist;
  if (file.form == FileForm::kTextOutput) return WrittenShape::kCountLine;
  if (file.form == FileForm::kRecords && file.fill == RecordFile::kTextFill) {
    return WrittenShape::kFixedText;
  }
  return WrittenShape::kBinary;
}

bool Selected(const KindSelection& kinds, BankKind kind) {
  // Kinds count from 1 and the flags from 0, so kind 3 is read from kinds[2].
  return kinds[static_cast<size_t>(static_cast<int>(kind) - 1)];
}

[[noreturn]] void Refuse(const NamedFile& file, const std::string& what) {
  FailInput({file.label, file.path + " (" + NameLineText(file.line) + ")", 0}, 0, 0,
            what + std::string(kNothingWritten));
}

// Where each path leads on the disk, asked once per path.
class Identities {
 public:
  // The name file's own path is `name_file`, and the paths on its lines
  // are taken from its folder.
  Identities(FileSystem& file_system, const std::string& name_file = kNameFileName)
      : file_system_(file_system),
        name_file_(name_file),
        folder_(std::filesystem::path(name_file).parent_path().string()) {}

  const std::optional<FileIdentity>& Of(const std::string& path) {
    auto found = known_.find(path);
    if (found != known_.end()) return found->second;
    FileIdentity identity;
    FileError error;
    std::optional<FileIdentity> result;
    if (file_system_.Identify(Real(path), &identity, &error)) result = identity;
    return known_.emplace(path, result).first->second;
  }

  // The one absolute spelling of where `path` leads, existing or not.
  const std::string& Resolved(const std::string& path) {
    auto found = resolved_.find(path);
    if (found != resolved_.end()) return found->second;
    return resolved_.emplace(path, file_system_.Resolve(Real(path))).first->second;
  }

  bool Exists(const std::string& path) { return Of(path).has_value(); }

  bool Same(const NamedFile& a, const NamedFile& b) {
    if (Resolved(a.path) == Resolved(b.path)) return true;
    const std::optional<FileIdentity>& first = Of(a.path);
    const std::optional<FileIdentity>& second = Of(b.path);
    return first && second && *first == *second;
  }

 private:
  FileSystem& file_system_;
  std::string name_file_;
  std::string folder_;
  std::string Real(const std::string& path) const {
    return path == kNameFileName ? name_file_ : PathFrom(folder_, path);
  }

  std::map<std::string, std::optional<FileIdentity>> known_;
  std::map<std::string, std::string> resolved_;
};

// Only regular files are read as exports or opened as bank files: the open
// of a FIFO waits for a writer for ever, and what a device gives or takes is
// no bank's data. A folder is refused where it is read, with the system's
// words. Looked at without opening the file.
void CheckRegular(const NamedFile& file, FileSystem& file_system) {
  const FileType type = file_system.TypeOf(file.path);
  if (type == FileType::kMissing || type == FileType::kRegular || type == FileType::kDirectory) {
    return;
  }
  Refuse(file, "IT IS " + std::string(FileTypeText(type)) +
                   ", NOT A REGULAR FILE; ONLY A REGULAR " +
                   (file.written ? "FILE IS OPENED AS A BANK FILE" : "FILE IS READ AS AN EXPORT"));
}

// Reads up to `limit` bytes from the start of an existing file; false (and
// *error) when it cannot be opened or read.
bool ReadStart(FileSystem& file_system, const std::string& path, size_t limit, std::string* bytes,
               FileError* error) {
  std::unique_ptr<File> file = file_system.Open(path, OpenStatus::kOld, Access::kRead, error);
  if (!file) return false;
  std::vector<std::byte> buffer(limit);
  size_t done = 0;
  if (!file->ReadAt(0, buffer, &done, error)) return false;
  // Only the bytes read are kept. The rest of the buffer is zero, and would look like zero bytes
  // of the file to the export and binary checks.
  bytes->assign(reinterpret_cast<const char*>(buffer.data()), done);
  return true;
}

// The pass's ReferenceFiles may be one file for banks that read one export.
bool SharingAllowed(const NamedFile& written, const NamedFile& other,
                    const std::vector<NamedFile>& files, Identities& identities) {
  if (!written.has_role || !other.has_role || written.kind == other.kind) return false;
  if (written.role != FileRole::kReferenceFile || other.role != FileRole::kReferenceFile) {
    return false;
  }
  // `files` has to be the whole list from NamedFiles, not the files of the pass, since `other` may
  // belong to a kind that is not being built and its export must still be found.
  const auto export_of = [&](BankKind kind) -> const NamedFile& {
    return *std::find_if(files.begin(), files.end(), [&](const NamedFile& file) {
      return file.has_role && file.kind == kind && file.role == FileRole::kReferenceInputFile;
    });
  };
  return identities.Same(export_of(written.kind), export_of(other.kind));
}

std::vector<SharedFile> SharedFiles(const std::vector<NamedFile>& files, Identities& identities,
                                    const KindSelection& kinds) {
  std::vector<SharedFile> shared;
  for (size_t i = 0; i < files.size(); ++i) {
    const NamedFile& written = files[i];
    // The name file and the RunFile keep `written` false, so they stop here before their default
    // kind can count. They can still turn up as `other`.
    if (!written.written || !Selected(kinds, written.kind)) continue;
    for (size_t j = 0; j < files.size(); ++j) {
      const NamedFile& other = files[j];
      if (j == i) continue;
      // A pair of two files the pass writes is found once, from the first.
      if (other.written && Selected(kinds, other.kind) && j < i) continue;
      if (!identities.Same(written, other)) continue;
      if (SharingAllowed(written, other, files, identities)) continue;
      shared.push_back({written, other});
    }
  }
  return shared;
}

void CheckExport(const NamedFile& file, FileSystem& file_system) {
  CheckRegular(file, file_system);
  std::string bytes;
  FileError error;
  if (!ReadStart(file_system, file.path, kTextProbeBytes, &bytes, &error)) {
    Refuse(file, "THE EXPORT CANNOT BE READ (" + UpperCase(error.reason) + ")");
  }
  const size_t zero = bytes.find('\0');
  if (zero != std::string::npos) {
    Refuse(file, "BYTE " + std::to_string(zero + 1) +
                     " IS A ZERO BYTE, SO THIS IS NOT A TEXT EXPORT (A BANK FILE NAMED ON THE "
                     "WRONG LINE?)");
  }
}

// Whether `bytes` begin with a count line as the directory build writes it:
// a number right-justified in its columns (or the columns all asterisks),
// then a line end.
bool BeginsWithCountLine(std::string_view bytes) {
  const size_t end = bytes.find('\n');
  if (end == std::string_view::npos) return false;
  std::string_view line = bytes.substr(0, end);
  // Lets a count line that ends in CR LF pass with the same width as one that ends in LF.
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (line.size() != static_cast<size_t>(kCountLineWidth)) return false;
  if (line.find_first_not_of('*') == std::string_view::npos) return true;
  size_t at = line.find_first_not_of(' ');
  if (at == std::string_view::npos) return false;
  if (line[at] == '-') ++at;
  // The size test is needed because an empty remainder holds no non-digit either: "   -1" passes,
  // while a lone minus in the last column fails. Blanks after the number fail too, which keeps it
  // right-justified.
  return at < line.size() && line.substr(at).find_first_not_of("0123456789") == line.npos;
}

void CheckWrittenShape(const NamedFile& file, FileSystem& file_system, Identities& identities) {
  const WrittenShape shape = ShapeOf(file);
  if (shape == WrittenShape::kMustNotExist || !identities.Exists(file.path)) return;
  CheckRegular(file, file_system);
  std::string bytes;
  FileError error;
  if (!ReadStart(file_system, file.path, kTextProbeBytes, &bytes, &error)) {
    // A file the system does not let us read is refused when it is opened
    // for the build (a failing disk, status 5); a folder is refused here.
    if (error.kind == FileErrorKind::kRefused) return;
    Refuse(file, "THE FILE CANNOT BE READ (" + UpperCase(error.reason) + ")");
  }
  if (bytes.empty()) return;
  const std::string role(RoleName(file.role));
  switch (shape) {
    case WrittenShape::kFixedText: {
      const size_t line_end = bytes.find('\n');
      if (line_end != std::string::npos) {
        Refuse(file, "BYTE " + std::to_string(line_end + 1) + " IS A LINE END; A " + role +
                         " HOLDS RECORDS WITHOUT LINE ENDS, SO THIS FILE IS NOT ONE (AN EXPORT "
                         "NAMED ON THE WRONG LINE?)");
      }
      break;
    }
    case WrittenShape::kBinary:
      if (std::string_view(bytes).substr(0, kBinaryProbeBytes).find('\0') == std::string::npos) {
        Refuse(file, "ITS FIRST " + std::to_string(std::min(bytes.size(), kBinaryProbeBytes)) +
                         " BYTES HOLD NO ZERO BYTE; EVERY " + role +
                         " DOES, SO THIS FILE IS NOT ONE (AN EXPORT NAMED ON THE WRONG LINE?)");
      }
      break;
    case WrittenShape::kCountLine:
      if (!BeginsWithCountLine(bytes)) {
        Refuse(file, "ITS FIRST LINE IS NOT A COUNT LINE OF " + std::to_string(kCountLineWidth) +
                         " COLUMNS; EVERY " + role +
                         " BEGINS WITH ONE, SO THIS FILE IS NOT ONE (AN EXPORT NAMED ON THE "
                         "WRONG LINE?)");
      }
      break;
    case WrittenShape::kMustNotExist:
      break;
  }
}

// Collects every leftover before reporting, so that one run names them all. The report is put
// together here and thrown directly, because Refuse can name only one file.
void CheckActWorkFiles(const std::vector<NamedFile>& files, Identities& identities) {
  std::vector<const NamedFile*> left;
  for (const NamedFile& file : files) {
    // Existence alone counts, so an empty work file is refused as well.
    if (file.has_role && file.written && ShapeOf(file) == WrittenShape::kMustNotExist &&
        identities.Exists(file.path)) {
      left.push_back(&file);
    }
  }
  if (left.empty()) return;
  std::string report =
      " INPUT ERROR: AN EARLIER ACT BUILD LEFT ITS WORK FILES; REMOVE THEM BEFORE "
      "THE NEXT ACT BUILD: ";
  for (size_t i = 0; i < left.size(); ++i) {
    if (i > 0) report += ", ";
    report += left[i]->Text();
  }
  report += kNothingWritten;
  throw InputError(report);
}

}  // namespace

std::string NamedFile::Text() const { return label + " " + path + " (" + NameLineText(line) + ")"; }

std::string SharedFile::Text() const { return written.Text() + " IS " + Sharing(); }

std::string SharedFile::Sharing() const {
  return "THE SAME FILE AS " + other.Text() +
         (other.written ? ", WHICH A BUILD WRITES TOO" : ", WHICH THE RUN READS");
}

std::vector<NamedFile> NamedFiles(const NameFile& names) {
  std::vector<NamedFile> files(kNameFileLines + 1);
  files[0].label = "NameFile";
  files[0].path = kNameFileName;
  files[1].line = 1;
  files[1].label = "RunFile";
  files[1].path = names.name(1);
  for (int k = 1; k <= kKindCount; ++k) {
    const FilePlan plan = PlanFileSet(static_cast<BankKind>(k), names);
    for (const PlannedFile& planned : plan.files) {
      NamedFile& file = files[static_cast<size_t>(planned.line)];
      file.line = planned.line;
      file.kind = plan.kind;
      file.role = planned.role;
      file.has_role = true;
      file.written = planned.written;
      file.label = planned.label;
      file.path = planned.path;
      file.form = planned.form;
      file.status = planned.status;
      file.fill = planned.fill;
    }
  }
  return files;
}

std::vector<SharedFile> FindSharedFiles(const NameFile& names, FileSystem& file_system,
                                        const KindSelection& kinds, const std::string& name_file) {
  Identities identities(file_system, name_file);
  return SharedFiles(NamedFiles(names), identities, kinds);
}

void CheckPass(const NameFile& names, FileSystem& file_system, const KindSelection& kinds) {
  const std::vector<NamedFile> files = NamedFiles(names);
  std::vector<NamedFile> pass;
  for (const NamedFile& file : files) {
    // Without the has_role test the name file and the RunFile would join the pass, since their
    // default kind is kComponentDirectory.
    if (file.has_role && Selected(kinds, file.kind)) pass.push_back(file);
  }
  // Menu order, and within a kind the order of its name-file lines.
  std::stable_sort(pass.begin(), pass.end(),
                   [](const NamedFile& a, const NamedFile& b) { return a.kind < b.kind; });
  Identities identities(file_system);
  for (const NamedFile& file : pass) {
    if (!file.written) CheckExport(file, file_system);
  }
  // Takes `files`, not `pass`, so that the RunFile, the name file and exports of other kinds are
  // compared too. It comes before the shape check so that a written file naming an export is
  // reported as the same file, with both lines, and not merely as having the wrong shape.
  std::vector<SharedFile> shared = SharedFiles(files, identities, kinds);
  if (!shared.empty()) {
    const SharedFile& first = shared.front();
    Refuse(first.written, "IT IS " + first.Sharing() +
                              "; A BUILD WOULD WRITE OVER IT (IS A LINE OF THE NAME FILE MISSING "
                              "OR ONE TOO MANY?)");
  }
  for (const NamedFile& file : pass) {
    if (file.written) CheckWrittenShape(file, file_system, identities);
  }
  // Narrowed to ACT, so that leftover ACT work files do not stop a pass that builds only other
  // kinds.
  std::vector<NamedFile> act;
  std::copy_if(pass.begin(), pass.end(), std::back_inserter(act),
               [](const NamedFile& file) { return file.kind == BankKind::kAct; });
  CheckActWorkFiles(act, identities);
}

}  // namespace morvex
