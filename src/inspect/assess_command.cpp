// morvex-inspect assess: what the numbers of each data set, ACT set and
// component say of themselves. Every data set gets the per-point tests of
// its kind, a binary VLE series also the tests against its components'
// vapour pressures and the thermodynamic consistency tests, and each
// component of the directory the tests of its own fields. The packed banks
// are read as export reads them, a run of data sets at a time on the
// workers, so that the memory stays bounded whatever the size of the bank.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "banks/act_layout.h"
#include "banks/mixture_codec.h"
#include "banks/packed_store.h"
#include "banks/pointer_file.h"
#include "common/file.h"
#include "common/record_layout.h"
#include "directory/component_directory.h"
#include "inspect/assess_report.h"
#include "inspect/assessment.h"
#include "inspect/command_arguments.h"
#include "inspect/command_table.h"
#include "inspect/component_checks.h"
#include "inspect/component_names.h"
#include "inspect/export_lines.h"
#include "inspect/in_order.h"
#include "inspect/plausibility.h"
#include "inspect/records.h"

namespace morvex::inspect {
namespace {

// The kinds `assess` takes, in menu order.
constexpr BankKind kAssessedKinds[] = {BankKind::kComponentDirectory,
                                       BankKind::kVle,
                                       BankKind::kLle,
                                       BankKind::kHe,
                                       BankKind::kAct,
                                       BankKind::kGle,
                                       BankKind::kCpe};

// What every data set's assessment reads and nothing writes.
struct AssessContext {
  // These references name locals of the command's run, which outlive the assessments. Workers may
  // read them at the same time, so nothing may change them once the context is made.
  const Profile& profile;
  const ComponentNames& names;
  const std::map<int64_t, ComponentFacts>& components;
  // The ACT bank's activity coefficients at infinite dilution by (solute,
  // solvent), for the VLE series' comparison across banks; where there are
  // none, `act_missing` says why.
  const std::multimap<std::pair<int64_t, int64_t>, ActValue>& act;
  const std::string& act_missing;
};

// A data set's assessment as the report takes it, made on a worker: the
// text (or JSON) it adds, its summary line, its counts.
struct Rendered {
  std::string text;
  std::string summaries;
  AssessTally tally;
  bool failed = false;

  // Work calls this before it renders a run. Without it a piece used for a second run would tell
  // the data sets of its first one again and count them twice in the tally.
  void Clear() {
    text.clear();
    summaries.clear();
    tally = {};
    failed = false;
  }

  // Counts the assessment and appends it in the report's form. A JSON object brings its separator
  // in front, so the texts of pieces can be joined without knowing their neighbours;
  // AssessOutput::Take drops the comma before the first object of the whole report. Summary lines
  // are gathered for the text form alone.
  void Add(const DataSetAssessment& assessment, AssessForm form) {
    tally.Add(assessment);
    failed = failed || AnyFailed(assessment);
    switch (form) {
      case AssessForm::kText:
        text += AssessmentBlock(assessment);
        summaries += AssessmentSummaryLine(assessment);
        break;
      case AssessForm::kJson:
        text += ",\n  " + JsonText(AssessmentJson(assessment));
        break;
      case AssessForm::kJsonLines:
        text += JsonText(AssessmentJson(assessment)) + "\n";
        break;
    }
  }
};

// Text kept for the end of the report, in memory up to a few MiB and past
// that in a temporary file of its own, so that the summary lines of a bank of
// any size take bounded memory. Where no temporary file can be made, the text
// stays in memory.
class SpilledText {
 public:
  SpilledText() = default;
  SpilledText(const SpilledText&) = delete;
  SpilledText& operator=(const SpilledText&) = delete;
  ~SpilledText() {
    if (spill_ != nullptr) std::fclose(spill_);
  }

  // Gathers text until kept_ holds 4 MiB (4 << 20 = 4194304 bytes), then writes it all to the file
  // and starts again empty. With 4194300 bytes kept, 10 more make 4194310, and the whole of it
  // goes out, not just the excess. The file therefore holds the older text and kept_ the newest.
  void Append(std::string_view text) {
    kept_ += text;
    if (kept_.size() < kKeptBytes) return;
    // tried_ limits this to one attempt: after a failure kept_ stays over the limit, and each
    // further Append would otherwise ask for a file again.
    if (spill_ == nullptr && !tried_) {
      tried_ = true;
      spill_ = std::tmpfile();
    }
    if (spill_ == nullptr) return;
    if (std::fwrite(kept_.data(), 1, kept_.size(), spill_) != kept_.size()) {
      throw UsageError("assess: cannot keep the summary lines in a temporary file");
    }
    kept_.clear();
  }

  // Writes the spilled part first, since it is older than what kept_ still holds. The rewind is
  // needed for more than the position: a stream open for update may not go from writing to reading
  // without a flush or a positioning call in between.
  void WriteTo(std::ostream& out) {
    if (spill_ != nullptr) {
      std::rewind(spill_);
      std::vector<char> piece(size_t{1} << 16);
      for (size_t read; (read = std::fread(piece.data(), 1, piece.size(), spill_)) > 0;) {
        out.write(piece.data(), static_cast<std::streamsize>(read));
      }
      if (std::ferror(spill_)) {
        throw UsageError("assess: cannot read back the summary lines from their temporary file");
      }
    }
    out << kept_;
  }

 private:
  static constexpr size_t kKeptBytes = size_t{4} << 20;
  std::string kept_;
  std::FILE* spill_ = nullptr;
  bool tried_ = false;
};

// The report as it is written: the blocks as they come, then the summary
// lines and the tables.
class AssessOutput {
 public:
  AssessOutput(std::ostream& out, std::ostream& err, AssessForm form)
      : out_(out), err_(err), form_(form) {
    progress_ = &err == &std::cerr && StandardErrorIsTerminal();
    if (form_ == AssessForm::kJson) out_ << "[";
  }

  AssessForm form() const { return form_; }

  // Writes a rendered piece and folds its counts into the totals. The kind is compared with the
  // last tally alone, so the pieces of one kind have to come one after another: VLE, VLE, ACT
  // gives two tables, VLE, ACT, VLE would give three. An empty text leaves wrote_json_ as it is,
  // so the comma goes from the first piece that has an object.
  void Take(const std::string& kind, const Rendered& rendered) {
    std::string_view text = rendered.text;
    if (form_ == AssessForm::kJson && !wrote_json_ && !text.empty()) {
      text.remove_prefix(1);  // the first object has no comma before it
      wrote_json_ = true;
    }
    out_ << text;
    summaries_.Append(rendered.summaries);
    if (tallies_.empty() || tallies_.back().first != kind)
      tallies_.emplace_back(kind, AssessTally{});
    tallies_.back().second.Join(rendered.tally);
    failed_ = failed_ || rendered.failed;
  }

  void Progress(const std::string& kind, int64_t done, int64_t of) {
    if (!progress_) return;
    err_ << "\rassess " << kind << ": " << done << " of " << of << std::flush;
    if (done == of) err_ << "\n";
  }

  // Ends the report and gives the exit status, 1 when some assessment failed. A JSON report
  // without objects becomes "[]", since the bracket the constructor opened then closes directly;
  // JSON Lines needs no ending. The summary and the tables belong to the text form.
  int Finish() {
    if (form_ == AssessForm::kJson) out_ << (wrote_json_ ? "\n]\n" : "]\n");
    if (form_ == AssessForm::kText) {
      out_ << "SUMMARY\n";
      summaries_.WriteTo(out_);
      for (const auto& [kind, tally] : tallies_) {
        out_ << '\n';
        WriteTally(out_, kind, tally);
      }
    }
    out_.flush();
    return failed_ ? 1 : 0;
  }

 private:
  std::ostream& out_;
  std::ostream& err_;
  AssessForm form_;
  bool progress_ = false;
  bool wrote_json_ = false;
  SpilledText summaries_;
  std::vector<std::pair<std::string, AssessTally>> tallies_;
  bool failed_ = false;
};

std::string ComponentName(const ComponentNames& names, int64_t number) {
  const std::vector<std::string>& texts = names.TextsOf(number);
  return texts.empty() ? "component " + std::to_string(number) : texts.front();
}

// ---------------------------------------------------------------------------
// The packed banks.

class MixtureAssessment {
 public:
  MixtureAssessment(BankFiles& files, BankKind kind, const AssessContext& context)
      : kind_(kind),
        bank_(*MixtureBankOf(kind)),
        context_(context),
        pointer_(SourceOf(files, kind, FileRole::kPointerFile)),
        packed_(SourceOf(files, kind, FileRole::kPackedDataFile)),
        index_(SourceOf(files, kind, FileRole::kDataSetIndexFile)),
        elements_(packed_) {
    for (const BinaryField& field : bank_.index_record) {
      if (field.field == HeaderField::kKindCode) has_kind_code_ = true;
    }
    if (index_.file != nullptr) index_.file->CacheReads(kReadCacheBytes);
    if (packed_.file != nullptr) packed_.file->CacheReads(kReadCacheBytes);
    if (pointer_.file != nullptr) pointer_.file->CacheReads(kReadCacheBytes);
  }

  // Plans the range in pieces of at most 256 data sets, has Piece::Work assess them and writes the
  // results. The pointer file holds the next free number, so a counter of 601 means 600 data sets,
  // and the whole range then gives pieces of 256, 256 and 88. The report's order rests on the
  // second function getting the pieces in the order the first one planned them.
  void Run(const NumberRange& range, AssessOutput& output) {
    const int64_t count = PointerCounterOrFail(pointer_, kNextNumberRecord) - 1;
    const std::pair<int64_t, int64_t> bounds = range.Within(count);
    const int64_t first = bounds.first;
    const int64_t last = bounds.second;
    const std::string kind = KindName(kind_);
    constexpr int64_t kDataSetsPerPiece = 256;
    int64_t next = first;
    RunInOrder<Piece>(
        12,
        [&](Piece& piece) {
          if (next > last) return false;
          piece.owner = this;
          piece.form = output.form();
          const int64_t take = std::min(kDataSetsPerPiece, last - next + 1);
          PlanDataSetRun(bank_, pointer_, index_, next, take, &piece.run);
          next += take;
          return true;
        },
        [&](Piece& piece) {
          // The worker's part comes first because its numbers lie before resume_at. If the piece
          // 257 to 512 stopped at 300, this writes 257 to 299 and the loop below assesses 300 to
          // 512 before the next piece is taken.
          output.Take(kind, piece.rendered);
          if (piece.resume_at != 0) {
            // Data sets beyond the piece's blocks: read here from the files.
            Rendered rendered;
            for (int64_t number = piece.resume_at; number < piece.run.first + piece.run.count;
                 ++number) {
              const std::optional<std::vector<std::byte>> start_record =
                  pointer_.Read(kNextPositionRecord + number);
              std::optional<int64_t> start;
              // A pointer record that is missing leaves `start` empty, and an index record that is
              // missing becomes an empty span; Assess turns either into an error that names the
              // data set.
              if (start_record) {
                start = DecodeInteger(
                    *start_record, PointerRecordFields(false, kNextPositionRecord + number).first);
              }
              const std::optional<std::vector<std::byte>> index_record = index_.Read(number);
              Assess(number,
                     index_record ? std::span<const std::byte>(*index_record)
                                  : std::span<const std::byte>(),
                     start, elements_, output.form(), &rendered);
            }
            output.Take(kind, rendered);
          }
          output.Progress(kind, piece.run.first + piece.run.count - first, last - first + 1);
          return true;
        });
  }

 private:
  // One run of data sets on its way from planning to output. The readers belong to the piece so
  // that pieces worked on at the same time do not share one, and `owner` is const because Work may
  // read the assessment's members but not change them.
  struct Piece : InOrderPiece {
    const MixtureAssessment* owner = nullptr;
    AssessForm form = AssessForm::kText;
    DataSetRun run;
    OwnReader index_reader;
    OwnReader packed_reader;
    Rendered rendered;
    int64_t resume_at = 0;  // the first data set left to this thread; 0: none

    // Fetches the run's blocks, then assesses its data sets from them in rising order. It stops at
    // the first one the blocks do not hold, even if they hold later ones, because the rest is
    // appended after these results and the numbers would otherwise come out of order.
    void Work() override {
      rendered.Clear();
      resume_at = 0;
      FetchDataSetRun(owner->index_, owner->packed_, index_reader, packed_reader, &run);
      PackedElements elements = run.Elements();
      for (int64_t number = run.first; number < run.first + run.count; ++number) {
        if (!owner->Assess(number, run.IndexRecord(number), run.Start(number), elements, form,
                           &rendered)) {
          resume_at = number;
          return;
        }
      }
    }
  };

  std::string What(int64_t number) const {
    return KindName(kind_) + " data set " + std::to_string(number);
  }

  // Reads and assesses data set `number` into *rendered; false where
  // `elements` is a window that does not hold it. A data set that cannot be
  // read throws UsageError: the bank cannot be assessed.
  bool Assess(int64_t number, std::span<const std::byte> index_record, std::optional<int64_t> start,
              PackedElements& elements, AssessForm form, Rendered* rendered) const {
    if (index_record.empty()) {
      throw UsageError(What(number) + ": " + index_.label + " " + index_.path +
                       " does not hold its record; morvex-inspect check " + KindName(kind_) +
                       " reports it");
    }
    HeaderValues values;
    DecodeFields(bank_.index_record, index_record, &values);
    const std::string outside = CountsOutsideLimits(bank_, values);
    if (!outside.empty()) throw UsageError(What(number) + ": " + outside);
    if (!start || *start < 1 || *start > kMostPosition) {
      throw UsageError(What(number) + ": " + pointer_.label + " " + pointer_.path +
                       " holds no start position for it");
    }
    // The elements serve one data set after another, so a mark left by an earlier one has to be
    // cleared before this read, or outside() would blame this data set for it.
    elements.ResetOutside();
    const PackedDataSet packed = ReadPackedDataSet(bank_, elements, *start, &values);
    // Tested before `complete`: data that lies beyond the run's blocks may still be in the file,
    // and must be left to the caller instead of being reported as the file's end. Nothing has been
    // added to *rendered yet, so assessing the data set again does not tell it twice.
    if (elements.outside()) return false;
    if (!packed.complete) {
      throw UsageError(What(number) + ": the PackedDataFile ends at element " +
                       std::to_string(packed.first_missing_element) + ", inside the data set");
    }
    rendered->Add(AssessmentOf(number, values, packed), form);
    return true;
  }

  DataSetAssessment AssessmentOf(int64_t number, const HeaderValues& values,
                                 const PackedDataSet& packed) const {
    const Profile& profile = context_.profile;
    DataSetValues data_set;
    data_set.kind = ProfileKindOf(kind_);
    if (has_kind_code_) data_set.kind_code = values[HeaderField::kKindCode];
    data_set.component_count = values[HeaderField::kComponentCount];
    for (const BinaryField& field : bank_.index_record) {
      if (IsRealType(field.type)) {
        data_set.header.push_back({HeaderFieldName(field.field), values.Real(field.field), false});
      }
    }
    for (const PointValues& point : packed.points) {
      // The order of the slots is asked for again at each point because it depends on the point's
      // phase mask, so two points of one data set can store different values.
      PointSlots order;
      bank_.packed_order(values, point[PointValue::kPhaseMask], &order);
      std::vector<StoredValue>& stored = data_set.points.emplace_back();
      for (const PointSlot& slot : order) {
        if (slot.type == PointSlotType::kReal) {
          stored.push_back({PointValueName(slot.value), point.Real(slot.value), true});
        }
      }
    }

    DataSetAssessment assessment{kind_, number, Title(data_set, values), {}};
    assessment.tests = PlausibilityTests(profile, data_set);
    if (kind_ == BankKind::kVle) AddVleTests(data_set, values, &assessment.tests);
    return assessment;
  }

  // "ETHANOL + WATER at P = 101.325 kPa": the components and the constant
  // conditions as the profile names them.
  std::string Title(const DataSetValues& data_set, const HeaderValues& values) const {
    std::string title;
    for (int64_t component : ComponentNumbersOf(bank_, values)) {
      if (!title.empty()) title += " + ";
      title += ComponentName(context_.names, component);
    }
    std::string conditions;
    for (const std::string& field :
         context_.profile.ConstantFields(data_set.kind, data_set.kind_code)) {
      for (const StoredValue& value : data_set.header) {
        if (value.field != field) continue;
        conditions += (conditions.empty() ? "" : ", ") +
                      context_.profile.Condition(data_set.kind, field, data_set.kind_code,
                                                 ShortestText(value.value), true);
      }
    }
    if (!conditions.empty()) title += (title.empty() ? "" : " at ") + conditions;
    return title;
  }

  void AddVleTests(const DataSetValues& data_set, const HeaderValues& values,
                   std::vector<TestResult>* tests) const {
    std::string why;
    std::optional<VleSeries> series = VleSeriesOf(context_.profile, data_set, &why);
    if (!series) {
      TestResult result;
      result.test = "thermodynamic consistency tests";
      result.reason = why;
      tests->push_back(result);
      return;
    }
    const std::vector<int64_t> components = ComponentNumbersOf(bank_, values);
    // Gives the vapour pressure function of the component in `slot`, counted from 0. A missing
    // component, one the directory does not hold or one without `antoine` facts gives an empty
    // function, which stands for no vapour pressure to compare with.
    auto pressure_of = [&](size_t slot) -> std::function<std::optional<double>(double)> {
      if (slot >= components.size()) return nullptr;
      const auto facts = context_.components.find(components[slot]);
      if (facts == context_.components.end() || !facts->second.antoine) return nullptr;
      // The returned function outlives this call, so it holds pointers into the context and not
      // references to the locals here. std::map keeps its elements in place, so the pointer to the
      // facts stays good while the context's map lives.
      const Profile* profile = &context_.profile;
      const ComponentFacts* component = &facts->second;
      return [profile, component](double kelvin) {
        return ComponentVapourPressure(*profile, *component, kelvin);
      };
    };
    // Both have to be set before the tests below are given the series. Slot 0 is the first of the
    // data set's component numbers and slot 1 the second.
    series->vapour_pressure1 = pressure_of(0);
    series->vapour_pressure2 = pressure_of(1);
    tests->push_back(PureComponentRangeTest(*series));
    for (TestResult& result : AssessVleSeries(*series)) tests->push_back(std::move(result));
    // A missing component is passed as 0. The order of a pair counts: values stored under (3, 7)
    // are not found under (7, 3).
    TestResult cross = CrossBankActTest(
        *series, components.size() > 0 ? components[0] : 0,
        components.size() > 1 ? components[1] : 0, [this](int64_t solute, int64_t solvent) {
          std::vector<ActValue> values;
          const auto [from, to] = context_.act.equal_range({solute, solvent});
          for (auto at = from; at != to; ++at) values.push_back(at->second);
          return values;
        });
    // act_missing is set where no ACT values could be had at all, and then gives the cause behind
    // the missing comparison. A verdict of pass or fail keeps its own reason.
    if (cross.verdict == Verdict::kNotApplicable && !context_.act_missing.empty()) {
      cross.reason = context_.act_missing;
    }
    tests->push_back(std::move(cross));
  }

  BankKind kind_;
  const MixtureBankDescription& bank_;
  const AssessContext& context_;
  RecordSource pointer_;
  RecordSource packed_;
  RecordSource index_;
  // Members are built in the order of their declaration, so this has to stay below packed_, from
  // which the constructor makes it.
  PackedElements elements_;
  bool has_kind_code_ = false;
};

// ---------------------------------------------------------------------------
// The ACT sets and the component directory, small enough to read here.

void AssessActSets(BankFiles& files, const NumberRange& range, const AssessContext& context,
                   AssessOutput& output) {
  const RecordSource pointer = SourceOf(files, BankKind::kAct, FileRole::kPointerFile);
  const RecordSource index = SourceOf(files, BankKind::kAct, FileRole::kDataSetIndexFile);
  // An ACT set is assessed as one data set whose points are its index lines. The counter of sets
  // is kept in record kNextPositionRecord here, where the mixture banks use kNextNumberRecord; it
  // holds the next free number, so 41 means 40 sets.
  const int64_t sets = PointerCounterOrFail(pointer, kNextPositionRecord) - 1;
  const auto [first_set, last_set] = range.Within(sets);
  for (int64_t set = first_set; set <= last_set; ++set) {
    const auto [first, last] = ActSetLinesOf(pointer, set);
    if (first == 0) continue;  // a set number no line took
    DataSetValues data_set;
    data_set.kind = ProfileKind::kAct;
    std::string title;
    std::vector<std::vector<std::byte>> lines;
    for (int64_t line = first; line <= last; ++line) {
      lines.push_back(RecordOrFail(index, line));
      std::vector<StoredValue>& stored = data_set.points.emplace_back();
      for (const RecordField& field : kActIndexRecord) {
        if (IsRealType(field.type)) {
          stored.push_back({field.name, DecodeReal(lines.back(), field), true});
        }
      }
    }
    if (!lines.empty()) {
      // The first line's numbers name the whole set; the solute comes first, as in "ETHANOL in
      // WATER".
      const int64_t solute = DecodeInteger(lines.front(), ActIndexField(ActLineField::kC3));
      const int64_t solvent = DecodeInteger(lines.front(), ActIndexField(ActLineField::kC4));
      title = ComponentName(context.names, solute) + " in " + ComponentName(context.names, solvent);
    }
    Rendered rendered;
    rendered.Add({BankKind::kAct, set, title, PlausibilityTests(context.profile, data_set)},
                 output.form());
    output.Take("ACT", rendered);
  }
}

bool Built(BankFiles& files, BankKind kind);

// The ACT bank's activity coefficients at infinite dilution by solute and
// solvent, the temperatures in K, as the profile gives the fields' meanings;
// where it gives none, or the bank is not built, *missing says why.
std::multimap<std::pair<int64_t, int64_t>, ActValue> ActValuesOf(BankFiles& files,
                                                                 const Profile& profile,
                                                                 std::string* missing) {
  // Reads the whole ACT bank, whatever range the command was given, since a VLE data set may need
  // any pair. The two early returns fill *missing and give an empty map; otherwise *missing is
  // left untouched, so the caller has to pass it empty.
  std::multimap<std::pair<int64_t, int64_t>, ActValue> values;
  if (!Built(files, BankKind::kAct)) {
    *missing = "the ACT bank is not built";
    return values;
  }
  const RecordField& temperature = ActIndexField(ActLineField::kR1);
  const RecordField& gamma = ActIndexField(ActLineField::kR2);
  const FieldMeaning* t_meaning = profile.Meaning(ProfileKind::kAct, temperature.name);
  const FieldMeaning* g_meaning = profile.Meaning(ProfileKind::kAct, gamma.name);
  // The tests for null stand before the uses they guard. Both meanings are needed: the unit has to
  // be a temperature for ToSi to give kelvin, and the quantity may say more than the words looked
  // for, so "activity coefficient at infinite dilution" passes.
  if (t_meaning == nullptr || t_meaning->unit == nullptr ||
      t_meaning->unit->dimension != Dimension::kTemperature || g_meaning == nullptr ||
      g_meaning->quantity.find("activity coefficient") == std::string::npos) {
    *missing = std::string(kNoMeaningGiven) + " to the ACT bank's " +
               std::string(temperature.name) + " and " + std::string(gamma.name) +
               " as a temperature and an activity coefficient";
    return values;
  }
  const RecordSource pointer = SourceOf(files, BankKind::kAct, FileRole::kPointerFile);
  const RecordSource index = SourceOf(files, BankKind::kAct, FileRole::kDataSetIndexFile);
  const int64_t sets = PointerCounterOrFail(pointer, kNextPositionRecord) - 1;
  for (int64_t set = 1; set <= sets; ++set) {
    const auto [first, last] = ActSetLinesOf(pointer, set);
    if (first == 0) continue;  // a set number no line took
    for (int64_t line = first; line <= last; ++line) {
      const std::vector<std::byte> stored = RecordOrFail(index, line);
      const int64_t solute = DecodeInteger(stored, ActIndexField(ActLineField::kC3));
      const int64_t solvent = DecodeInteger(stored, ActIndexField(ActLineField::kC4));
      const double kelvin = profile.ToSi(ProfileKind::kAct, temperature.name, std::nullopt,
                                         static_cast<float>(DecodeReal(stored, temperature)));
      values.insert({{solute, solvent}, {set, kelvin, DecodeReal(stored, gamma)}});
    }
  }
  return values;
}

// Every component record the directory holds, with its facts.
std::map<int64_t, ComponentFacts> ComponentsOf(BankFiles& files, const Profile& profile,
                                               const ComponentNames& names) {
  std::map<int64_t, ComponentFacts> components;
  if (!names.built()) return components;
  const RecordSource stoff = SourceOf(files, BankKind::kComponentDirectory, FileRole::kStoffDat);
  for (int64_t number : names.held()) {
    // A component's record lies one after its number: component 5 is in record 6. A number whose
    // record cannot be had is left out, and AssessComponents then passes it over.
    const std::optional<std::vector<std::byte>> record = stoff.Read(number + 1);
    if (record) components.emplace(number, ComponentFactsOf(profile, number, *record));
  }
  return components;
}

void AssessComponents(const NumberRange& range, const AssessContext& context, const Invocation& run,
                      AssessOutput& output) {
  // The map is in rising order of number, so its last key is the highest component held and bounds
  // the range as a bank's counter does.
  const int64_t last_held = context.components.empty() ? 0 : context.components.rbegin()->first;
  const auto [first, last] = range.Within(last_held);
  for (const auto& [number, facts] : context.components) {
    if (number < first || number > last) continue;
    std::vector<std::string> warnings;
    Rendered rendered;
    rendered.Add({BankKind::kComponentDirectory, number, facts.name,
                  AssessComponent(context.profile, facts, &warnings)},
                 output.form());
    for (const std::string& warning : warnings) run.err << "warning: " << warning << '\n';
    output.Take("COMPONENT", rendered);
  }
}

// Whether the kind's files are there to be assessed.
bool Built(BankFiles& files, BankKind kind) {
  // One file answers for the kind: kStoffDat for the component directory, the pointer file for the
  // banks. The other files are not looked at here; a record missing from them shows when it is
  // read.
  const RecordSource source = SourceOf(
      files, kind,
      kind == BankKind::kComponentDirectory ? FileRole::kStoffDat : FileRole::kPointerFile);
  return source.exists;
}

struct AssessArguments {
  std::vector<std::string> words;
  bool json_lines = false;
};

CommandRun AddAssess(CLI::App& command, CommonOptions& common) {
  // The options write into `arguments` when the command line is parsed, after this function has
  // returned, so it lives on the heap and the returned function shares its ownership. The work is
  // done when that function is called.
  auto arguments = std::make_shared<AssessArguments>();
  command.add_option("what", arguments->words, "[KIND] [N | FROM TO]")->expected(0, 3);
  AddJsonFlag(command, common);
  command.add_flag("--json-lines", arguments->json_lines, "one JSON object a line per data set");
  return [arguments](const Invocation& run) {
    std::vector<std::string> words = arguments->words;
    std::vector<BankKind> kinds;
    // The first word is read as the KIND, so numbers need one before them. At most two words are
    // left after it, which become N or FROM and TO; without words the whole list of assessed kinds
    // is taken.
    if (!words.empty()) {
      const BankKind kind = ParseKind(words.front());
      if (kind == BankKind::kJournal) throw UsageError("assess takes no JOURNAL: it holds no data");
      kinds.push_back(kind);
      words.erase(words.begin());
    } else {
      kinds.assign(std::begin(kAssessedKinds), std::end(kAssessedKinds));
    }
    std::vector<int64_t> numbers;
    for (const std::string& word : words) numbers.push_back(NumberOf(word));
    if (numbers.size() == 2 && numbers[0] > numbers[1]) {
      throw UsageError("assess: FROM " + std::to_string(numbers[0]) + " lies after TO " +
                       std::to_string(numbers[1]));
    }
    if (numbers.size() == 1) numbers.push_back(numbers.front());  // N: that one alone
    if (arguments->json_lines && run.common.json) {
      throw UsageError("assess takes --json or --json-lines, not both");
    }
    BankFiles files = run.Bank();
    const Profile profile = run.ChosenProfile();
    const ComponentNames names(files);
    const std::map<int64_t, ComponentFacts> components = ComponentsOf(files, profile, names);
    std::string act_missing;
    const std::multimap<std::pair<int64_t, int64_t>, ActValue> act =
        ActValuesOf(files, profile, &act_missing);
    const AssessContext context{profile, names, components, act, act_missing};
    // A kind asked for by name must be built, while with KIND left out the unbuilt ones are
    // dropped and an error comes when none remains. This test has to precede the erase, which
    // would leave the list empty and give the general message instead.
    if (kinds.size() == 1 && !Built(files, kinds.front())) {
      throw UsageError(KindName(kinds.front()) + " is not built: nothing to assess");
    }
    std::erase_if(kinds, [&](BankKind kind) { return !Built(files, kind); });
    if (kinds.empty()) throw UsageError("no kind of the bank is built: nothing to assess");
    // Made after these checks because the constructor already writes the "[" of a JSON report.
    AssessOutput output(run.out, run.err,
                        arguments->json_lines ? AssessForm::kJsonLines
                        : run.common.json     ? AssessForm::kJson
                                              : AssessForm::kText);
    for (BankKind kind : kinds) {
      const NumberRange range = RangeOf(numbers, kind);
      switch (kind) {
        case BankKind::kComponentDirectory:
          AssessComponents(range, context, run, output);
          break;
        case BankKind::kAct:
          AssessActSets(files, range, context, output);
          break;
        // Of the assessed kinds this leaves VLE, LLE, HE, GLE and CPE, which are read alike
        // through their bank descriptions.
        default:
          MixtureAssessment(files, kind, context).Run(range, output);
          break;
      }
    }
    return output.Finish();
  };
}

}  // namespace

// The statuses named in the help are those AssessOutput::Finish returns; a change to one needs the
// other.
const CommandRow kAssessCommand{
    "assess",
    "assess [KIND] [N | FROM TO]: tests what the numbers of each data set, ACT set or\n"
    "component say (all kinds when KIND is left out): mole fractions, temperatures and\n"
    "pressures that can be, pure ends, tie lines, excess quantities and activity\n"
    "coefficients; a binary VLE series against its components' vapour pressures and for\n"
    "thermodynamic consistency; the directory's CAS check digits, molar masses against the\n"
    "formulas, Zc, the vapour pressure at Tb and Tm < Tb < Tc. Each test gives its verdict\n"
    "(pass, fail or not applicable), its statistic, criterion and source; then a summary\n"
    "line per data set and a table per kind. --json: a JSON array of one object per data\n"
    "set; --json-lines: one a line. Status 0 when no test fails, 1 when one does",
    AddAssess};

}  // namespace morvex::inspect
