/*
 * Generates reproducible fixed-column exports and the small files that go with them. Each export
 * function pulls values from a Draw and hands them field by field to a LineWriter, which holds
 * them to the layout and adds finished lines to the buffer of an ExportFile; that buffer goes to
 * disk in large pieces. WriteBenchFolder runs the generators in a fixed order on consecutive
 * seeds, and WriteVleFolder repeats three of them by seed offset, so the two must change together.
 * File names come from one table indexed by name-file line, and BenchKinds refers to the same line
 * numbers.
 */
#include "support/bench_exports.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <numeric>
#include <random>
#include <stdexcept>

#include "common/columns.h"

namespace morvex::bench {
namespace {

namespace fs = std::filesystem;

// The index is the name-file line, so entry 0 is only a filler. The numbers in BenchKinds and the
// literal arguments of BenchName depend on these positions; moving an entry means changing both.
constexpr std::array<std::string_view, 48> kNames = {
    "",          "RUN.LOG",     "stoff.txt",   "STOFF.DAT", "STOFF.AS1",  "STOFF.AS2",
    "STOFF.AS3", "journal.txt", "JOURNAL.DAT", "vle.txt",   "vleref.txt", "VLE.REF",
    "VLE.PTR",   "VLE.PAK",     "VLE.IDX",     "lle.txt",   "lleref.txt", "LLE.REF",
    "LLE.PTR",   "LLE.PAK",     "LLE.IDX",     "he.txt",    "heref.txt",  "HE.REF",
    "HE.PTR",    "HE.PAK",      "HE.IDX",      "act.txt",   "actref.txt", "act.wk1",
    "act.wk2",   "act.wk3",     "ACT.REF",     "ACT.PTR",   "ACT.PAK",    "ACT.IDX",
    "gle.txt",   "gleref.txt",  "GLE.REF",     "GLE.PTR",   "GLE.PAK",    "GLE.IDX",
    "cpe.txt",   "cperef.txt",  "CPE.REF",     "CPE.PTR",   "CPE.PAK",    "CPE.IDX",
};

// A mixture bank's six name-file lines from its first: the data export, the
// reference export, then the reference, pointer, packed-data and index files.
BenchKind PackedBank(int number, std::string_view code, int first) {
  return {number,
          code,
          "data sets",
          {first, first + 1},
          {first + 2, first + 3, first + 4, first + 5},
          {first + 3, first + 4, first + 5},
          {}};
}

// Draws from a fixed seed. The ranges are mapped here rather than by the
// standard distributions, whose results differ between libraries.
class Draw {
 public:
  explicit Draw(uint64_t seed) : engine_(seed) {}

  // Both ends are included, and high must not be below low: the remainder is taken by high - low +
  // 1, which has to be at least 1. Int(1, 3) takes an engine value modulo 3, giving 0 to 2, and
  // adds 1.
  int64_t Int(int64_t low, int64_t high) {  // low..high
    return low + static_cast<int64_t>(engine_() % static_cast<uint64_t>(high - low + 1));
  }
  double Real(double low, double high) {
    // The shift keeps the top 53 bits, as many as a double holds exactly, and the factor 2^-53
    // turns them into a fraction from 0 up to but not including 1.
    return low + (high - low) * static_cast<double>(engine_() >> 11) * 0x1p-53;
  }
  bool OneIn(int64_t n) { return Int(1, n) == 1; }

 private:
  // The C++ standard fixes the output sequence of this engine for a given seed, which the
  // repeatability of the exports rests on. Each Int or Real uses up exactly one value, so an added
  // or removed draw shifts everything drawn later from the same seed.
  std::mt19937_64 engine_;
};

// Writes the lines of one export through its layout, field after field as
// the bank reads them: integers right-justified, reals with their decimal
// point (so the implied decimals play no part), text blank-padded, skipped
// columns blank. A value too wide for its field is a fault of this program.
class LineWriter {
 public:
  explicit LineWriter(std::string_view layout) : text_(layout), layout_(Layout::Parse(layout)) {}

  LineWriter& Integer(int64_t value) {
    // Next runs before the append because it is an argument of the call. It may first add blanks
    // for skipped columns to line_, which works because the line is passed by pointer.
    AppendInteger(&line_, value, Next(FieldKind::kInteger));
    return Checked();
  }
  LineWriter& Real(double value, int decimals) {
    AppendReal(&line_, value, Next(FieldKind::kReal), decimals);
    return Checked();
  }
  // Text does not go through Checked, since an asterisk may be an ordinary character of a text.
  LineWriter& Text(std::string_view text) {
    AppendText(&line_, text, Next(FieldKind::kText));
    return *this;
  }
  // Appends the line so far and a line feed to *out; the next field written
  // starts the next line.
  void End(std::string* out) {
    // Fields not yet written are simply left off, so a line may end before its layout does. The
    // mixture exports use this for data sets with fewer components or phases than the layout has
    // room for.
    out->append(line_).push_back('\n');
    line_.clear();
    index_ = 0;
  }

 private:
  // Moves to the next field that carries a value, writing blanks for skip fields on the way, and
  // returns its width. The field must be of the kind the caller is writing; a mismatch, or a value
  // beyond the last field, throws, so a call sequence that has drifted from its layout stops at
  // once.
  int Next(FieldKind kind) {
    const std::vector<FieldFormat>& fields = layout_.fields();
    while (index_ < fields.size() && fields[index_].kind == FieldKind::kSkip) {
      line_.append(static_cast<size_t>(fields[index_++].width), ' ');
    }
    if (index_ == fields.size() || fields[index_].kind != kind) {
      throw std::logic_error("a value does not match field " + std::to_string(index_ + 1) +
                             " of the layout " + text_);
    }
    // Noted after the skipped columns are filled, so that Checked looks at the new field alone and
    // not at asterisks in texts earlier on the line.
    field_start_ = line_.size();
    return fields[index_++].width;
  }
  LineWriter& Checked() {
    // An asterisk in a numeric field is taken as the mark of a value that did not fit. Next has
    // already advanced index_, so here it is the field's number counted from 1.
    if (line_.find('*', field_start_) != std::string::npos) {
      throw std::logic_error("a value is too wide for field " + std::to_string(index_) +
                             " of the layout " + text_ + ": " + line_);
    }
    return *this;
  }

  std::string text_;
  Layout layout_;
  size_t index_ = 0;
  size_t field_start_ = 0;
  std::string line_;
};

// An export written in large pieces.
class ExportFile {
 public:
  explicit ExportFile(const fs::path& path) : path_(path), out_(path, std::ios::binary) {
    if (!out_) throw std::runtime_error("cannot create " + path.string());
  }
  ~ExportFile() { Close(); }

  // Callers append straight to this string. Write clears it but never replaces it, so the pointer
  // stays good for the life of the ExportFile.
  std::string* buffer() { return &buffer_; }
  // The two blanks put "_#" in the third and fourth columns, where ExportBody looks for it.
  void Comment(std::string_view text) { buffer_.append("  _# ").append(text).push_back('\n'); }
  // Hands the buffer over once it is large.
  void Pass() {
    // The limit is 1 MiB and is tested only when a caller asks, so the buffer can exceed it by
    // whatever was added since the last call.
    if (buffer_.size() >= (1u << 20)) Write();
  }
  void Close() {
    if (!out_.is_open()) return;
    Write();
    out_.close();
    // A stream keeps its error state once a write has failed, so this one test after closing
    // covers the earlier pieces as well.
    if (!out_) throw std::runtime_error("cannot write " + path_.string());
  }

 private:
  void Write() {
    out_.write(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
    buffer_.clear();
  }

  fs::path path_;
  std::ofstream out_;
  std::string buffer_;
};

// n distinct component numbers from 1..last.
std::vector<int64_t> Components(Draw& draw, int64_t n, int64_t last) {
  std::vector<int64_t> numbers;
  // Duplicates are thrown away and drawn again, so last must be at least n or the loop would not
  // end. The largest n asked for here is 5, matching the lower limit on components in
  // WriteBenchFolder. The number of draws used varies with the duplicates met.
  while (static_cast<int64_t>(numbers.size()) < n) {
    int64_t number = draw.Int(1, last);
    if (std::find(numbers.begin(), numbers.end(), number) == numbers.end()) {
      numbers.push_back(number);
    }
  }
  return numbers;
}

// Mole fractions of the first n-1 of n components.
std::vector<double> Fractions(Draw& draw, int64_t n) {
  std::vector<double> weights(static_cast<size_t>(n));
  for (double& weight : weights) weight = draw.Real(0.05, 1.0);
  double total = std::accumulate(weights.begin(), weights.end(), 0.0);
  // The last weight is dropped only after it has been counted in the total, so the returned
  // fractions add up to less than 1 and the rest belongs to the last component. Weights 0.2 and
  // 0.6 give a total of 0.8 and return 0.25, leaving 0.75.
  weights.pop_back();
  for (double& weight : weights) weight /= total;
  return weights;
}

constexpr std::array<std::string_view, 6> kJournals = {
    "J. Chem. Eng. Data",   "Fluid Phase Equilib.", "J. Chem. Thermodyn.",
    "Ind. Eng. Chem. Res.", "J. Solution Chem.",    "Thermochim. Acta",
};

std::string SourceText(Draw& draw, int64_t k) {
  // Drawn one after the other: the order of a call's arguments is open.
  std::string_view journal = kJournals[static_cast<size_t>(draw.Int(0, kJournals.size() - 1))];
  long long volume = draw.Int(1, 120);
  long long year = draw.Int(1960, 2025);
  // Pages run from 1 to 900 and start over: k = 899 gives 900, k = 900 gives 1.
  long long page = k % 900 + 1;
  char text[96];
  // With k up to five digits the longest result is 70 characters (a 20-character journal, volume
  // 120, pages 900-908), which just fills the A70 field of the journal export. A longer journal
  // name or wording would no longer fit it. The journal is printed by length because a string_view
  // need not end in a null character.
  std::snprintf(text, sizeof text, "Source %05lld, measured series; %.*s %lld (%lld) %lld-%lld",
                static_cast<long long>(k), static_cast<int>(journal.size()), journal.data(), volume,
                year, page, page + 8);
  return text;
}

// A count line, then `entries` lines of a number (kept to its four columns),
// a code and a text: the journal export ("I4,I2,A70") and the reference
// exports ("I4,I3,A73").
void WriteEntryExport(const fs::path& path, std::string_view entry_layout, int64_t entries,
                      Draw& draw) {
  ExportFile out(path);
  out.Comment("morvex bench export: count line, then number, code, text per entry");
  LineWriter count("I5");
  count.Integer(entries).End(out.buffer());
  LineWriter entry(entry_layout);
  for (int64_t k = 1; k <= entries; ++k) {
    // The number wraps while the text keeps the full k: entry 12345 is written as 2345 with
    // "Source 12345". Calls in a chain are evaluated from left to right, so the code is drawn
    // before the values of the text.
    entry.Integer(k % 10000).Integer(draw.Int(1, 2)).Text(SourceText(draw, k)).End(out.buffer());
    out.Pass();
  }
}

std::string CasNumber(Draw& draw) {
  std::string text = std::to_string(draw.Int(50, 99999));
  text += "-" + std::to_string(draw.Int(10, 99));
  // The last digit is drawn like the others, not computed as a check digit, so these numbers have
  // the right shape only. At most 10 characters result, within the A12 field.
  text += "-" + std::to_string(draw.Int(0, 9));
  return text;
}

void WriteComponentExport(const fs::path& path, int64_t last, Draw& draw) {
  ExportFile out(path);
  out.Comment("morvex bench export: pure components, three lines each");
  LineWriter count("I5");
  count.Integer(last).End(out.buffer());
  LineWriter line1("I4,A48,1X,F10.6,2F10.3,2I4,F8.2,F8.4,F6.1,2F8.4,2I4");
  LineWriter line2("F10.6,2F10.3,A12,A48,7F10.4");
  LineWriter line3("16I6,3X,A11");
  for (int64_t nr = 1; nr <= last; ++nr) {
    int64_t carbon = draw.Int(0, 30);
    int64_t hydrogen = draw.Int(0, 62);
    std::string number = std::to_string(nr);
    // The 1X of the layout needs no call of its own; the writer fills it before the next value.
    // Any change to this chain must keep the order and kinds of the layout above.
    line1.Integer(nr)
        .Text("COMPONENT " + number)
        .Real(0.012011 * carbon + 0.001008 * hydrogen + draw.Real(0.0, 0.1), 6)
        .Real(draw.Real(100.0, 900.0), 3)
        .Real(draw.Real(5.0, 250.0), 3)
        .Integer(carbon)
        .Integer(hydrogen)
        .Real(draw.Real(100.0, 700.0), 2)
        .Real(draw.Real(0.0, 1.5), 4)
        .Real(draw.Real(50.0, 500.0), 1)
        .Real(draw.Real(0.2, 0.35), 4)
        .Real(draw.Real(0.05, 1.5), 4)
        .Integer(0)
        .Integer(0)
        .End(out.buffer());
    line2.Real(draw.Real(0.0, 4.0), 6)
        .Real(draw.Real(15.0, 400.0), 3)
        .Real(draw.Real(500.0, 1600.0), 3)
        .Text(CasNumber(draw))
        .Text("OTHER NAME OF COMPONENT " + number)
        .Real(draw.Real(6.0, 9.0), 4)
        .Real(draw.Real(500.0, 2500.0), 4)
        .Real(draw.Real(150.0, 280.0), 4)
        .Real(draw.Real(5.0, 80.0), 4)
        .Real(draw.Real(-500.0, 300.0), 4)
        .Real(0.0, 4)
        .Real(0.0, 4);
    line2.End(out.buffer());
    // Fills the 16I6 group. The Text call that follows then finds the 3X and blanks it before the
    // formula, for example C6H14.
    for (int k = 0; k < 16; ++k) line3.Integer(0);
    line3.Text("C" + std::to_string(carbon) + "H" + std::to_string(hydrogen)).End(out.buffer());
    out.Pass();
  }
}

int64_t Points(Draw& draw, const ExportSizes& sizes) {
  // Both limits are included, so fewest_points must not exceed most_points. The headers store the
  // result in an I3 field, which limits it to 999.
  return draw.Int(sizes.fewest_points, sizes.most_points);
}

// A mixture export: two comment lines naming its layouts, then `data_sets`
// data sets, each written by write_data_set(header, data, out) through the
// line writers of the two layouts.
template <typename WriteDataSet>
void WriteMixtureExport(const fs::path& path, std::string_view code, std::string_view header_layout,
                        std::string_view data_layout, std::string_view data_values,
                        int64_t data_sets, WriteDataSet write_data_set) {
  // No count line is written, unlike in the component and entry exports, so the data sets can be
  // repeated after the end of the export. With data_sets = 0 only the two comment lines remain.
  ExportFile out(path);
  out.Comment("morvex bench export: " + std::string(code) + " data sets, header " +
              std::string(header_layout));
  out.Comment("data lines " + std::string(data_layout) + ": " + std::string(data_values));
  LineWriter header(header_layout);
  LineWriter data(data_layout);
  // The two line writers serve all data sets, so write_data_set has to call End on each line it
  // starts; otherwise the next set would continue the unfinished line.
  for (int64_t set = 1; set <= data_sets; ++set) {
    write_data_set(header, data, out.buffer());
    out.Pass();
  }
}

void WriteVleExport(const fs::path& path, const ExportSizes& sizes, Draw& draw) {
  WriteMixtureExport(
      path, "VLE", "2I1,I3,F10.2,5I5,I6,I4,2I5", "8F10.0",
      "x1..x(n-1), y1..y(n-1), temperature C, pressure kPa (0 but for kind code 9)",
      sizes.data_sets, [&](LineWriter& header, LineWriter& data, std::string* out) {
        // Four components is the most both layouts hold: the header then uses all 13 fields, and a
        // data line uses 3 + 3 + 2 = 8, the whole of 8F10.0. A fifth would make the writer throw.
        int64_t n = draw.Int(2, 4);
        int64_t points = Points(draw, sizes);
        // Only kind code 9 keeps the second point value: the others give 0
        // there, as an export that gives nothing it does not keep.
        const int64_t kind = draw.OneIn(5) ? 9 : draw.Int(1, 3);
        header.Integer(n)
            .Integer(kind)
            .Integer(points)
            .Real(draw.Real(1.0, 5000.0), 2)
            .Integer(draw.Int(1, sizes.entries));
        // The values after the components follow directly, so their columns depend on n. With n =
        // 2 the two zeros land in the last two I5 fields of the 5I5 group; with n = 4 they land in
        // the I6 and I4 fields.
        for (int64_t number : Components(draw, n, sizes.components)) header.Integer(number);
        header.Integer(0).Integer(0).Integer(draw.Int(0, 999)).Integer(draw.Int(0, 999)).End(out);
        for (int64_t point = 0; point < points; ++point) {
          std::vector<double> x = Fractions(draw, n);
          std::vector<double> y = Fractions(draw, n);
          for (double value : x) data.Real(value, 4);
          for (double value : y) data.Real(value, 4);
          data.Real(draw.Real(20.0, 250.0), 2);
          // Drawn even when it is not written, so that each point uses the same number of draws
          // whatever the kind code.
          const double pressure = draw.Real(1.0, 500.0);
          data.Real(kind == 9 ? pressure : 0.0, 3).End(out);
        }
      });
}

void WriteLleExport(const fs::path& path, const ExportSizes& sizes, Draw& draw) {
  WriteMixtureExport(path, "LLE", "5I5,F10.4,5I5,I6,I4,I5", "I5,F10.3,13F10.6",
                     "phase mask, temperature C, x per phase", sizes.data_sets,
                     [&](LineWriter& header, LineWriter& data, std::string* out) {
                       // At most 5 components and 3 phases need 3 * 4 = 12 of the 13 value fields
                       // on a data line, and 5 components fill the header layout completely.
                       int64_t n = draw.Int(2, 5);
                       int64_t points = Points(draw, sizes);
                       int64_t phases = draw.Int(2, 3);
                       header.Integer(n)
                           .Integer(points)
                           .Integer(phases)
                           .Integer(draw.Int(1, sizes.entries))
                           .Integer(0)
                           .Real(draw.Real(250.0, 450.0), 4);
                       for (int64_t number : Components(draw, n, sizes.components))
                         header.Integer(number);
                       header.Integer(0).Integer(0).Integer(draw.Int(0, 999)).End(out);
                       // One bit per phase, the lowest for the first: 2 phases give 3, 3 phases
                       // give 7.
                       int64_t all_phases = (int64_t{1} << phases) - 1;
                       for (int64_t point = 0; point < points; ++point) {
                         // About one point in four gets a random mask, which may still turn out to
                         // be the full one. It starts at 1, so at least one phase is present. Mask
                         // 5 of 3 phases keeps the first and third and writes zeros for the
                         // second.
                         const int64_t mask = draw.OneIn(4) ? draw.Int(1, all_phases) : all_phases;
                         data.Integer(mask).Real(draw.Real(-20.0, 180.0), 3);
                         // A phase the mask leaves out gives 0 for its values,
                         // which the bank reads and does not keep.
                         for (int64_t phase = 0; phase < phases; ++phase) {
                           const bool present = ((mask >> phase) & 1) != 0;
                           // Fractions are drawn for an absent phase too, so the mask does not
                           // shift the draws of later points.
                           for (double value : Fractions(draw, n))
                             data.Real(present ? value : 0.0, 6);
                         }
                         data.End(out);
                       }
                     });
}

// The HE and CPE exports share their layouts; only the point value differs.
void WriteHeLikeExport(const fs::path& path, std::string_view code, double low, double high,
                       const ExportSizes& sizes, Draw& draw) {
  WriteMixtureExport(
      path, code, "2I1,I3,2F10.4,7I5,I6,I4,I5", "7F10.4", "x1..x(n-1), the point value",
      sizes.data_sets, [&](LineWriter& header, LineWriter& data, std::string* out) {
        // Five components fill the header exactly: the 7I5 group then holds the reference number,
        // the five components and the value after them.
        int64_t n = draw.Int(2, 5);
        int64_t points = Points(draw, sizes);
        header.Integer(n)
            .Integer(draw.Int(1, 9))
            .Integer(points)
            .Real(draw.Real(250.0, 450.0), 4)
            .Real(draw.Real(50.0, 1000.0), 4)
            .Integer(draw.Int(1, sizes.entries));
        for (int64_t number : Components(draw, n, sizes.components)) header.Integer(number);
        header.Integer(draw.Int(0, 999)).Integer(0).Integer(0).Integer(draw.Int(0, 999)).End(out);
        for (int64_t point = 0; point < points; ++point) {
          for (double value : Fractions(draw, n)) data.Real(value, 4);
          data.Real(draw.Real(low, high), 2).End(out);
        }
      });
}

void WriteGleExport(const fs::path& path, const ExportSizes& sizes, Draw& draw) {
  constexpr std::array<int64_t, 6> kTypeCodes = {1, 2, 3, 11, 12, 13};
  WriteMixtureExport(path, "GLE", "2I1,I3,2I2,2I1,F10.4,I2,2I1,I2,5I5,I6,I4", "8F12.5",
                     "temperature K, x1..x(n-1), y1..y(n-1) for type codes ending 2, 3",
                     sizes.data_sets, [&](LineWriter& header, LineWriter& data, std::string* out) {
                       int64_t n = draw.Int(2, 4);
                       int64_t points = Points(draw, sizes);
                       int64_t type_code =
                           kTypeCodes[static_cast<size_t>(draw.Int(0, kTypeCodes.size() - 1))];
                       // Only the last digit counts: of the six codes, 2, 3, 12 and 13 carry y
                       // values, while 1 and 11 do not.
                       bool carries_y = type_code % 10 == 2 || type_code % 10 == 3;
                       header.Integer(n)
                           .Integer(1)
                           .Integer(points)
                           .Integer(type_code)
                           .Integer(draw.Int(1, 99))
                           .Integer(draw.Int(0, 9))
                           .Integer(draw.Int(0, 9))
                           .Real(draw.Real(50.0, 5000.0), 4)
                           .Integer(draw.Int(0, 99))
                           .Integer(draw.Int(0, 9))
                           .Integer(draw.Int(0, 9))
                           .Integer(draw.Int(0, 99))
                           .Integer(draw.Int(1, sizes.entries));
                       for (int64_t number : Components(draw, n, sizes.components))
                         header.Integer(number);
                       header.Integer(0).Integer(0).End(out);
                       for (int64_t point = 0; point < points; ++point) {
                         data.Real(draw.Real(273.15, 373.15), 2);
                         // These fractions are drawn one by one without scaling to a total; with
                         // at most three of them, each no more than 0.01, they leave nearly
                         // everything to the last component. Eight decimals keep several digits
                         // even of values near 0.00001.
                         for (int64_t c = 1; c < n; ++c) data.Real(draw.Real(1e-5, 1e-2), 8);
                         if (carries_y) {
                           for (double value : Fractions(draw, n)) data.Real(value, 5);
                         }
                         data.End(out);
                       }
                     });
}

void WriteText(const fs::path& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace

ExportSizes FullSizes() { return {}; }

ExportSizes SmallSizes() {
  ExportSizes sizes;
  // Integer division drops the remainder: 100000, 32767, 9999 and 99998 become 10000, 3276, 999
  // and 9999. The point range and the seed stay as they are.
  sizes.data_sets /= 10;
  sizes.act_lines /= 10;
  sizes.components /= 10;
  sizes.entries /= 10;
  return sizes;
}

// A line outside the table throws std::out_of_range; a negative one does too, since the cast turns
// it into a very large index.
std::string_view BenchName(int line) { return kNames.at(static_cast<size_t>(line)); }

const std::array<BenchKind, 8>& BenchKinds() {
  // Built on the first call and kept until the program ends, so callers may hold on to the
  // reference. The kinds stand in menu order, number n at index n - 1. For kinds 3 to 8 the second
  // input is the reference export, which WriteBenchFolder relies on.
  static const std::array<BenchKind, 8> kKinds = {
      BenchKind{1, "STOFF", "components", {2}, {3, 4, 5, 6}, {}, {}},
      BenchKind{2, "JOURNAL", "entries", {7}, {8}, {}, {}},
      PackedBank(3, "VLE", 9),
      PackedBank(4, "LLE", 15),
      PackedBank(5, "HE", 21),
      BenchKind{6, "ACT", "lines", {27, 28}, {29, 30, 31, 32, 33, 34, 35}, {}, {29, 30, 31}},
      PackedBank(7, "GLE", 36),
      PackedBank(8, "CPE", 42),
  };
  return kKinds;
}

void WriteActExport(const fs::path& path, int64_t lines, uint64_t seed) {
  Draw draw(seed);
  // The line keys 1 to lines, shuffled from the back by swapping each place with one at or before
  // it. Swapping only rearranges them, so each key still occurs exactly once.
  std::vector<int64_t> keys(static_cast<size_t>(lines));
  std::iota(keys.begin(), keys.end(), 1);
  for (size_t k = keys.size(); k > 1; --k) {  // every order equally likely
    std::swap(keys[k - 1], keys[static_cast<size_t>(draw.Int(0, static_cast<int64_t>(k) - 1))]);
  }
  ExportFile out(path);
  LineWriter count("I6");
  // The count is written twice, first as L and then as S, which are equal here.
  count.Integer(lines).End(out.buffer());
  count.Integer(lines).End(out.buffer());
  LineWriter data("I5,I5,I5,F10.3,F10.3,I5,I5,I6,I4,I5,A5");
  for (int64_t k = 0; k < lines; ++k) {
    char tag[8];
    std::snprintf(tag, sizeof tag, "TAG%02d", static_cast<int>(k % 100));
    // Set and sequence numbers are drawn independently and may repeat, unlike the shuffled key
    // further down the chain. The fields computed from k run through short cycles and use no
    // draws.
    data.Integer(draw.Int(1, lines))
        .Integer(draw.Int(1, lines))
        .Integer(1 + k % 10)
        .Real(25.0 + static_cast<double>(k % 60), 3)
        .Real(static_cast<double>(draw.Int(0, 999999)) / 1000.0, 3)
        .Integer(1)
        .Integer(keys[static_cast<size_t>(k)])
        .Integer(1990 + k % 30)
        .Integer(1 + k % 3)
        .Integer(1 + k % 3)
        .Text(tag)
        .End(out.buffer());
    out.Pass();
  }
}

std::string_view ExportBody(std::string_view text) {
  size_t at = 0;
  // The length test comes before the two characters are read, so a short last line is not read
  // past its end. For "  _# a", a line feed and "123", the first pass moves to offset 7, where the
  // marker is missing, and "123" is returned. A count line is not a comment and stays in. The
  // result points into the caller's text and must not outlive it.
  while (at < text.size() && text.size() - at >= 4 && text[at + 2] == '_' && text[at + 3] == '#') {
    const size_t end = text.find('\n', at);
    at = end == std::string_view::npos ? text.size() : end + 1;
  }
  return text.substr(at);
}

void WriteBenchFolder(const fs::path& folder, const ExportSizes& sizes) {
  // Tested before anything is created, so refused sizes leave no folder behind. Zero data sets are
  // allowed and give mixture exports without data.
  if (sizes.components < 5 || sizes.components > 9999 || sizes.entries < 1 ||
      sizes.entries > 99998 || sizes.act_lines < 1 || sizes.act_lines > 32767 ||
      sizes.data_sets < 0) {
    throw std::invalid_argument(
        "the sizes must fit the exports' count fields: components 5 to 9999, entries 1 to 99998, "
        "ACT lines 1 to 32767");
  }
  fs::create_directories(folder);
  std::string names;
  // The position of a name in the file is its meaning, so all 47 must be written in order.
  for (int line = 1; line <= 47; ++line) names.append(BenchName(line)).push_back('\n');
  WriteText(folder / "MORVEX.NAM", names);

  // Every export draws from its own seed, so that changing one leaves the
  // others as they were.
  uint64_t seed = sizes.seed;
  // Seeds are handed out in call order: components +0, journal +1, the six reference exports +2 to
  // +7, then VLE +8, LLE +9, HE +10, ACT +11, GLE +12 and CPE +13. A new export belongs at the
  // end, or the later ones change and the offsets in WriteVleFolder no longer match.
  auto next_draw = [&seed] { return Draw(seed++); };
  Draw components = next_draw();
  WriteComponentExport(folder / BenchName(2), sizes.components, components);
  Draw journal = next_draw();
  WriteEntryExport(folder / BenchName(7), "I4,I2,A70", sizes.entries, journal);
  for (const BenchKind& kind : BenchKinds()) {
    // The component and journal kinds have a single input, so inputs[1] exists only from kind 3
    // on.
    if (kind.number < 3) continue;
    Draw references = next_draw();
    WriteEntryExport(folder / BenchName(kind.inputs[1]), "I4,I3,A73", sizes.entries, references);
  }
  Draw vle = next_draw();
  WriteVleExport(folder / BenchName(9), sizes, vle);
  Draw lle = next_draw();
  WriteLleExport(folder / BenchName(15), sizes, lle);
  Draw he = next_draw();
  WriteHeLikeExport(folder / BenchName(21), "HE", -3000.0, 3000.0, sizes, he);
  WriteActExport(folder / BenchName(27), sizes.act_lines, seed++);
  Draw gle = next_draw();
  WriteGleExport(folder / BenchName(36), sizes, gle);
  Draw cpe = next_draw();
  WriteHeLikeExport(folder / BenchName(42), "CPE", 50.0, 400.0, sizes, cpe);

  std::string counts;
  // The five mixture banks keep the data set count; the other three kinds replace it with their
  // own.
  for (const BenchKind& kind : BenchKinds()) {
    int64_t count = sizes.data_sets;
    if (kind.number == 1) count = sizes.components;
    if (kind.number == 2) count = sizes.entries;
    if (kind.number == 6) count = sizes.act_lines;
    counts += std::to_string(kind.number) + " " + std::to_string(count) + "\n";
  }
  WriteText(folder / kSizesFileName, counts);
}

void WriteVleFolder(const fs::path& folder, const ExportSizes& sizes) {
  fs::create_directories(folder);
  std::string names;
  // All 47 names are listed although only three exports are written here, because a file is found
  // by its line.
  for (int line = 1; line <= 47; ++line) names.append(BenchName(line)).push_back('\n');
  WriteText(folder / "MORVEX.NAM", names);
  // The seeds WriteBenchFolder gives these exports: the components first,
  // the VLE reference export third, the VLE export after all references.
  Draw components(sizes.seed);
  WriteComponentExport(folder / BenchName(2), sizes.components, components);
  Draw references(sizes.seed + 2);
  WriteEntryExport(folder / BenchName(10), "I4,I3,A73", sizes.entries, references);
  // The component range must be the one used in WriteBenchFolder to get the same export, and must
  // be at least 4, the most components a VLE data set draws.
  Draw vle(sizes.seed + 8);
  WriteVleExport(folder / BenchName(9), sizes, vle);
}

std::array<int64_t, 9> ReadBenchSizes(const fs::path& folder) {
  std::array<int64_t, 9> counts;
  counts.fill(-1);
  std::ifstream in(folder / kSizesFileName);
  if (!in) throw std::runtime_error("no " + (folder / kSizesFileName).string());
  int kind = 0;
  int64_t count = 0;
  // Reading stops at the first pair that is not two numbers. Kinds outside 1 to 8 are passed over,
  // which also keeps the index within the array, and if a kind is listed twice the later count
  // stands.
  while (in >> kind >> count) {
    if (kind >= 1 && kind <= 8) counts[static_cast<size_t>(kind)] = count;
  }
  return counts;
}

}  // namespace morvex::bench
