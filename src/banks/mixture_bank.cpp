#include "banks/mixture_bank.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "banks/build_pipeline.h"
#include "banks/data_set_storer.h"
#include "banks/mixture_scan.h"
#include "common/comment_lines.h"
#include "directory/component_directory.h"

namespace morvex {
namespace {

// The build runs in three stages side by side. The pipeline's read stage
// (MixtureExportScan) reads the export in large blocks and finds its data
// sets, settling in order what
// each header line's counts are and which component numbers it leaves to
// the next; it hands batches of data sets to the workers, which read the
// rest of each header line and convert the data lines into packed points;
// and the build's thread takes the batches back in export order and stores
// each data set (DataSetStorer), writing blocks, records and commits as one
// thread would. A
// data set whose header or data lines are not plain (an input error, a
// limit, a blank or empty data set, a data set too large for its place) is
// read again line by line where it is stored, so that the build ends and
// reports at the first fault in export order, exactly as a build on one
// thread does, with every data set before it stored and nothing after it
// written.
//
// The reading may start before the bank's reference file is built (Start):
// the read stage and the workers then fill the batches in flight while
// the reference file is made, and the build takes them up once it runs. A
// failure of that reading is reported where the build meets it.
class MixtureBuild : public StartedBuild {
 public:
  MixtureBuild(BuildContext& context, const MixtureBankDescription& bank)
      : context_(context), bank_(bank), scan_(bank) {}

  // Starts the reading of the export: its comment lines passed, the read
  // stage and the workers at their batches. Writes nothing, shows nothing,
  // throws nothing: a failure waits for Run.
  void Start();
  // No job of the pool still has a batch or the directory's reading.
  ~MixtureBuild() override {
    flow_.reset();
    context_.pool.Wait(directory_);
  }

  // Starts reading the component numbers the directory holds, where it is
  // at hand, as a job of the run's pool (once).
  void ReadDirectoryAhead();
  void Run();

 private:
  BuildContext& context_;
  const MixtureBankDescription& bank_;
  // What the pipeline's read stage alone uses.
  MixtureExportScan scan_;
  TextInput* input_ = nullptr;
  // What the build's thread alone uses, once the build runs.
  std::optional<DataSetStorer> storer_;
  // What ended the reading Start began early.
  std::exception_ptr start_failure_;
  // A fixed number of batches in flight bounds the memory whatever the
  // export's size. The converters outlive the flow, which owns the batches,
  // goes first (members go in reverse order) and waits for every batch a
  // worker still has.
  std::vector<MixtureConverter> converters_;
  std::optional<OrderedPipeline> flow_;
  std::exception_ptr read_failure_;  // what ended the flow's reading

  // The component numbers the directory holds, read as a job of the run's
  // pool while the build starts; an unexpected failure there is handed on
  // to Run.
  struct DirectoryRead : PoolJob {
    void Run(int /*worker*/) override {
      try {
        held = HeldComponents::Find(*names, *file_system);
      } catch (...) {
        fault = std::current_exception();
      }
    }
    const NameFile* names = nullptr;
    FileSystem* file_system = nullptr;
    bool started = false;
    std::optional<HeldComponents> held;
    std::exception_ptr fault;
  };
  DirectoryRead directory_;
};

void MixtureBuild::Start() {
  try {
    input_ = &context_.files.Input(FileRole::kMixtureInputFile);
    ReadDirectoryAhead();
    SkipCommentLines(*input_);
    scan_.Begin(*input_);
    const int threads = context_.pool.threads();
    converters_ =
        std::vector<MixtureConverter>(static_cast<size_t>(threads), MixtureConverter(bank_));
    // Two batches per worker keep every worker busy; at most 8 MiB of the
    // export is read ahead of the writer, however many cores there are.
    const size_t in_flight_most =
        threads == 1 ? 1 : std::min<size_t>(static_cast<size_t>(2 * threads + 2), 16);
    // Past this point the export is read by the flow's read stage only,
    // until the flow is gone. A failure of the reading ends it after the
    // batch it left, whose data sets are stored first.
    flow_.emplace(context_.pool, OrderedPipeline::Stages{
                                     .most_tokens = in_flight_most,
                                     .make =
                                         [this] {
                                           return std::make_unique<MixtureBatch>(
                                               bank_, converters_,
                                               TextPosition{input_->role(), input_->path(), 0});
                                         },
                                     .read =
                                         [this](PipelineToken& token) {
                                           auto& batch = static_cast<MixtureBatch&>(token);
                                           batch.Clear();
                                           try {
                                             return scan_.FillBatch(batch)
                                                        ? OrderedPipeline::Read::kMore
                                                        : OrderedPipeline::Read::kLast;
                                           } catch (...) {
                                             // Handed on to the build's thread, which throws it
                                             // there.
                                             read_failure_ = std::current_exception();
                                             return OrderedPipeline::Read::kLast;
                                           }
                                         }});
    flow_->Start();
  } catch (...) {
    start_failure_ = std::current_exception();
  }
}

void MixtureBuild::ReadDirectoryAhead() {
  if (context_.names == nullptr || context_.file_system == nullptr || directory_.started) return;
  directory_.names = context_.names;
  directory_.file_system = context_.file_system;
  directory_.started = true;
  context_.pool.Submit(directory_);
}

void MixtureBuild::Run() {
  BankFileSet& files = context_.files;
  files.RequireOpen({FileRole::kMixtureInputFile, FileRole::kPointerFile, FileRole::kPackedDataFile,
                     FileRole::kDataSetIndexFile});
  // Once the reading has started, its read stage alone uses the input.
  if (input_ == nullptr) input_ = &files.Input(FileRole::kMixtureInputFile);
  storer_.emplace(context_, bank_, *input_);
  // Where the build on its own would pass the export's comment lines.
  if (!flow_ && !start_failure_) Start();
  if (start_failure_) std::rethrow_exception(start_failure_);
  storer_->RefuseACreateOverStoredDataSets();
  ReadDirectoryAhead();
  context_.pool.Wait(directory_);
  if (directory_.fault) std::rethrow_exception(directory_.fault);
  storer_->UseDirectory(std::move(directory_.held));

  for (bool ended = false; !ended;) {
    auto* batch = static_cast<MixtureBatch*>(flow_->Next());
    if (batch == nullptr) {
      if (read_failure_) std::rethrow_exception(read_failure_);
      break;
    }
    for (const PendingDataSet& set : batch->data_sets) {
      if (!storer_->StoreDataSet(*batch, set)) {
        ended = true;
        break;
      }
    }
    flow_->Release(*batch);
  }
  flow_.reset();
  converters_.clear();

  storer_->Finish();
}

}  // namespace

void BuildMixtureBank(BuildContext& context, const MixtureBankDescription& bank) {
  // The build started for this bank, let go once it is done or failed.
  if (const std::unique_ptr<MixtureBuild> started = TakeStarted<MixtureBuild>(context)) {
    started->Run();
    return;
  }
  MixtureBuild(context, bank).Run();
}

void StartMixtureBank(BuildContext& context, const MixtureBankDescription& bank) {
  auto build = std::make_unique<MixtureBuild>(context, bank);
  build->Start();
  context.started = std::move(build);
}

}  // namespace morvex
