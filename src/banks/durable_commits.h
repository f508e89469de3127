// The commits of a packed bank's build (VLE, LLE, HE, GLE, CPE), made so
// that whatever moment the power goes, the bank on the disk holds whole data
// sets only: every one it held before the run, byte for byte, and whole
// batches of this run.
//
// A commit counts the data sets below its next data set number. Their
// packed blocks, PointerFile records 10+N and DataSetIndexFile records must
// be on the disk before PointerFile records 9 and 10 count them, and those
// two records go in one 32-byte write that must itself be on the disk
// before a later one counts on it. The build does not wait for the disk to
// get there: a writer thread syncs the PackedDataFile, the DataSetIndexFile
// and the PointerFile (in this order) while the build goes on, and once it
// has, the next commit writes the counters of the data sets it synced. The
// writer's next round syncs the PointerFile again, so that write is on the
// disk before the counters after it are written. The build asks whether
// the writer is still at the disk (WriterBusy) and, while it is, goes on,
// merges the commit points that come meanwhile into one and commits it once
// the writer is free; only a build that has got a fixed amount of data ahead
// of the writer's round waits for it. So the counters on the disk trail the
// data by a bounded amount, and the build waits for the disk only where the
// disk is slower than the build.
//
// The build offers a commit point after every data set it stores
// (Stored); the commits decide which of them are committed: every
// kDataSetsPerCommit-th, merged with those that come while the writer is at
// the disk, as told above.
#ifndef MORVEX_BANKS_DURABLE_COMMITS_H_
#define MORVEX_BANKS_DURABLE_COMMITS_H_

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>

#include "banks/packed_store.h"
#include "common/mutex.h"
#include "common/record_file.h"

namespace morvex {

// PointerFile records 9 and 10 of a packed bank.
struct BankCounters {
  int64_t next_number = 0;    // data sets stored + 1
  int64_t next_position = 0;  // P, the next free element of the PackedDataFile

  bool operator==(const BankCounters&) const = default;
};

// How the commits of a build go about their work; neither changes a byte
// the build writes.
struct CommitPolicy {
  // Every commit syncs at the commit itself, on the build's own thread, in
  // place of the writer thread, so that the writes and syncs of a build come
  // in the same order at every run (for tests).
  bool on_the_build_thread = false;
  // How far (in PackedDataFile elements) the build may store past the data
  // of the round the writer is syncing before a commit point waits for that
  // round (0: 16 MiB of records).
  int64_t most_elements_ahead = 0;
};

class DurableCommits {
 public:
  // Data sets stored between two commit points. A commit hands everything
  // written for them to the system; the counters that count them are
  // written once the disk has the data. A run stopped anywhere leaves the
  // bank at the counters last written.
  static constexpr int64_t kDataSetsPerCommit = 1024;

  // `written`: records 9 and 10 as the PointerFile holds them. The files
  // and `store` (the PackedDataFile's) must outlive this.
  DurableCommits(RecordFile& pointer_file, PackedStore& store, RecordFile& packed_data_file,
                 RecordFile& data_set_index_file, BankCounters written, CommitPolicy policy);
  // Waits for the writer thread; writes nothing further, so that a build
  // ended by a failure leaves the counters as last written.
  ~DurableCommits();

  DurableCommits(const DurableCommits&) = delete;
  DurableCommits& operator=(const DurableCommits&) = delete;

  // A data set is stored: its blocks, its PointerFile record and its
  // DataSetIndexFile record written, `counters` counting it. A commit point
  // every kDataSetsPerCommit data sets; a commit point that finds the writer
  // at the disk waits for it only once the build is far enough ahead of its
  // round, and is otherwise committed at a later data set, once the writer
  // is free. A sync of the writer that failed ends the program with status
  // 5 naming the file.
  void Stored(const BankCounters& counters);
  // The end of a build, also one that a failure ends: hands everything
  // stored to the system, waits for the writer, syncs the data files and the
  // PointerFile, then writes `counters` (when they differ from those on the
  // file) and syncs the PointerFile again. Afterwards nothing is pending.
  void Finish(const BankCounters& counters);

  // The counters last written to the PointerFile.
  const BankCounters& written() const { return written_; }

 private:
  // What a round of the writer found: the file whose sync failed (null: none).
  struct Outcome {
    RecordFile* failed = nullptr;
    FileError error;
  };

  // Makes a commit point of `counters` and commits it once the writer is
  // free for it.
  void CommitPoint(const BankCounters& counters);
  // Commits the commit point due once the writer is free for it.
  void TryCommit();
  // Hands everything stored to the system and the commit point due to the
  // writer, waiting for its round.
  void HandToWriter();
  // Whether the writer is still at the disk with the last round: a commit
  // made now would wait for it.
  bool WriterBusy() const { return round_due_.load(std::memory_order_acquire); }
  // Waits for the writer's round, takes its result and starts a round that
  // syncs the data `counters` count.
  void Commit(const BankCounters& counters) EXCLUDES(mutex_);
  Outcome SyncFiles();
  void Work() EXCLUDES(mutex_);
  void StartRound(const BankCounters& counters) EXCLUDES(mutex_);
  void AwaitRound() EXCLUDES(mutex_);
  // Takes the result of a finished round: a failure ends the program; on
  // success the round's counters are written.
  void TakeRound(bool write_counters) EXCLUDES(mutex_);
  void WriteCounters(const BankCounters& counters);
  void StopWriter() EXCLUDES(mutex_);

  RecordFile& pointer_file_;
  PackedStore& store_;
  RecordFile& packed_data_file_;
  RecordFile& data_set_index_file_;
  BankCounters written_;
  const CommitPolicy policy_;

  // The build's side: the commit points offered.
  int64_t uncommitted_ = 0;  // data sets stored since the last commit point
  // The counters of the last commit point, its data handed over, while the
  // writer was still busy with the commit before.
  std::optional<BankCounters> commit_due_;
  // Record 10 as counted by the round the writer was last handed.
  int64_t round_position_ = 0;
  BankCounters round_;  // what the writer's round syncs the data of

  std::thread writer_;
  bool writer_tried_ = false;  // started, or found that no thread can be started
  Mutex mutex_;
  CondVar wake_;       // the writer: a round or the stop is due
  CondVar round_end_;  // the build: a round ended
  // A round asked for and not yet ended; changed under mutex_, read without
  // it by WriterBusy, which the build asks at every data set.
  std::atomic<bool> round_due_{false};
  bool round_ended_ GUARDED_BY(mutex_) = false;  // a round ended and not yet taken
  bool stop_ GUARDED_BY(mutex_) = false;
  Outcome outcome_ GUARDED_BY(mutex_);
};

}  // namespace morvex

#endif  // MORVEX_BANKS_DURABLE_COMMITS_H_
