// The parts of a build that run side by side: a fixed set of worker threads
// that convert batches of an export's lines while the build's own thread
// reads the export ahead and writes what is converted, in export order.
//
// The build's thread hands a batch over with Submit and takes it back with
// Wait, oldest first; a worker never touches the bank's files or the
// console, so that everything a build writes and reports is written in the
// one order the export gives, whatever the number of workers.
#ifndef MORVEX_BANKS_BUILD_PIPELINE_H_
#define MORVEX_BANKS_BUILD_PIPELINE_H_

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "banks/mixture_bank.h"
#include "banks/packed_store.h"

namespace morvex {

// The number of threads that convert an export's lines: MORVEX_THREADS when
// it holds a whole number from 1 on (at most 256), else one per core, at
// least one.
int BuildThreads();
// For tests: fixes the number BuildThreads gives (0: back to the setting).
void FixBuildThreads(int threads);

// Work one worker does on its own: the batch it converts.
class BuildJob {
 public:
  virtual ~BuildJob() = default;
  // Runs on worker `worker` (0 to threads-1), alone on this job.
  virtual void Run(int worker) = 0;

 private:
  friend class BuildWorkers;
  bool done_ = false;  // guarded by the workers' mutex
};

class BuildWorkers {
 public:
  // With one thread, a job runs within Submit on the calling thread.
  explicit BuildWorkers(int threads);
  ~BuildWorkers();  // lets the running jobs end, drops the waiting ones, joins
  BuildWorkers(const BuildWorkers&) = delete;
  BuildWorkers& operator=(const BuildWorkers&) = delete;

  int threads() const { return threads_; }
  // `job` must stay alive until Wait returns for it or the workers are gone.
  void Submit(BuildJob& job);
  // Returns once `job` has run; its results are then the caller's to read.
  void Wait(BuildJob& job);

 private:
  void Work(int worker);

  const int threads_;
  std::mutex mutex_;
  std::condition_variable work_;  // a job is waiting or the workers stop
  std::condition_variable done_;  // a job has run
  std::deque<BuildJob*> waiting_;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

// The batches of one build in export order. A reader thread fills them (the
// build's reading of the export) and hands each to the workers, while the
// build's thread takes them back converted, one after the other, and stores
// what they hold. A fixed set of batches circulates, so that the memory is
// bounded whatever the export's size. With one worker thread everything runs
// on the build's thread, batch after batch.
class BatchFlow {
 public:
  // Fills a batch from the export; false once nothing follows it. A failure
  // it throws (a read error) is thrown by Next after the batch it left.
  using Fill = std::function<bool(BuildJob& batch)>;

  // `batches` (at least one) and `workers` must outlive the flow.
  BatchFlow(BuildWorkers& workers, std::vector<BuildJob*> batches, Fill fill);
  ~BatchFlow();  // stops the reading and waits for the reader thread
  BatchFlow(const BatchFlow&) = delete;
  BatchFlow& operator=(const BatchFlow&) = delete;

  // The next batch, converted, or null after the last.
  BuildJob* Next();
  // Gives a batch taken with Next back to be filled again.
  void Release(BuildJob& batch);

 private:
  void Read();

  BuildWorkers& workers_;
  Fill fill_;
  std::mutex mutex_;
  std::condition_variable freed_;   // a batch is free or the reading stops
  std::condition_variable filled_;  // a batch is filled or the reading ended
  std::vector<BuildJob*> free_;
  std::deque<BuildJob*> full_;
  bool read_all_ = false;  // the last batch is filled
  bool stop_ = false;
  std::exception_ptr failure_;
  std::thread reader_;
};

// One data set of a mixture export as the build's thread found it, and what
// a worker made of its data lines.
struct PendingDataSet {
  int64_t header_line = 0;  // its line number in the export
  size_t first_line = 0;    // the batch's line holding its header line
  size_t line_count = 0;    // its header line and the data lines that follow it
  // The header values before its header line was read (component slots
  // cleared) and after.
  HeaderValues before;
  HeaderValues values;
  // The header line was read within the bank's limits, the data set is to be
  // stored and the export holds all its data lines: a worker converts them.
  // Any other data set is read line by line again by the writer, as the build
  // reads an export on one thread, so that it reports exactly as that does.
  bool header_read = false;
  // The worker packed every data line; its packed points are the batch's
  // packed bytes from packed_first on, packed_elements elements.
  bool converted = false;
  size_t packed_first = 0;
  int64_t packed_elements = 0;
};

// What a worker keeps from one batch to the next: a reader of data lines and
// a WorkArea to pack them in.
struct MixtureConverter {
  explicit MixtureConverter(const MixtureBankDescription& bank) : reader(bank) {}
  MixtureExportReader reader;
  WorkArea area;
};

// Consecutive data sets of a mixture export, their lines copied out of the
// export's blocks, converted by one worker.
class MixtureBatch : public BuildJob {
 public:
  // Batches close once their lines hold this many bytes: small enough that
  // many in flight stay within a few MiB, large enough that handing one over
  // costs nothing against converting it.
  static constexpr size_t kTargetBytes = size_t{128} << 10;

  MixtureBatch(const MixtureBankDescription& bank, std::vector<MixtureConverter>& converters,
               TextPosition export_position)
      : bank_(bank), converters_(converters), export_(export_position) {}

  void Clear();
  size_t lines() const { return line_ends_.size(); }
  size_t bytes() const { return text_.size(); }
  void AddLine(std::string_view line);
  void DropLastLine();
  std::string_view Line(size_t i) const {
    const size_t first = i == 0 ? 0 : line_ends_[i - 1];
    return std::string_view(text_).substr(first, line_ends_[i] - first);
  }
  std::span<const std::byte> Packed(const PendingDataSet& set) const {
    return std::span(packed_).subspan(set.packed_first,
                                      static_cast<size_t>(2 * set.packed_elements));
  }

  std::vector<PendingDataSet> data_sets;

  void Run(int worker) override;

 private:
  const MixtureBankDescription& bank_;
  std::vector<MixtureConverter>& converters_;
  TextPosition export_;  // the export's role and path
  std::string text_;
  std::vector<size_t> line_ends_;
  std::vector<std::byte> packed_;
};

}  // namespace morvex

#endif  // MORVEX_BANKS_BUILD_PIPELINE_H_
