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
#ifndef MORVEX_BANKS_DURABLE_COMMITS_H_
#define MORVEX_BANKS_DURABLE_COMMITS_H_

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "common/record_file.h"

namespace morvex {

// PointerFile records 9 and 10 of a packed bank.
struct BankCounters {
  int64_t next_number = 0;    // data sets stored + 1
  int64_t next_position = 0;  // P, the next free element of the PackedDataFile

  bool operator==(const BankCounters&) const = default;
};

class DurableCommits {
 public:
  // `written`: records 9 and 10 as the PointerFile holds them. The files
  // must outlive this. `on_the_build_thread` (for tests): every commit
  // syncs at the commit itself, on the build's own thread, in place of the
  // writer thread, so that the writes and syncs of a build come in the same
  // order at every run.
  DurableCommits(RecordFile& pointer_file, RecordFile& packed_data_file,
                 RecordFile& data_set_index_file, BankCounters written, bool on_the_build_thread);
  // Waits for the writer thread; writes nothing further, so that a build
  // ended by a failure leaves the counters as last written.
  ~DurableCommits();

  DurableCommits(const DurableCommits&) = delete;
  DurableCommits& operator=(const DurableCommits&) = delete;

  // Every write of the data sets that `counters` count has been handed over
  // (RecordFile::Flush). Waits for the writer's round when it is still at
  // the disk (ask WriterBusy first not to wait). A sync of the writer that
  // failed ends the program with status 5 naming the file.
  void Commit(const BankCounters& counters);
  // The end of a build: waits for the writer, syncs the data files and the
  // PointerFile, then writes `counters` (when they differ from those on the
  // file) and syncs the PointerFile again. Afterwards nothing is pending.
  void Finish(const BankCounters& counters);
  // Whether the writer is still at the disk with the last round: a commit
  // made now would wait for it.
  bool WriterBusy();

  // The counters last written to the PointerFile.
  const BankCounters& written() const { return written_; }

 private:
  // What a round of the writer found: the file whose sync failed (null: none).
  struct Outcome {
    RecordFile* failed = nullptr;
    FileError error;
  };

  Outcome SyncFiles();
  void Work();
  void StartRound(const BankCounters& counters);
  // Takes the result of a finished round: a failure ends the program; on
  // success the round's counters are written.
  void TakeRound(bool write_counters);
  void WriteCounters(const BankCounters& counters);
  void StopWriter();

  RecordFile& pointer_file_;
  RecordFile& packed_data_file_;
  RecordFile& data_set_index_file_;
  BankCounters written_;
  BankCounters round_;  // what the writer's round syncs the data of
  const bool on_the_build_thread_;

  std::thread writer_;
  bool writer_tried_ = false;  // started, or found that no thread can be started
  std::mutex mutex_;
  std::condition_variable wake_;       // the writer: a round or the stop is due
  std::condition_variable round_end_;  // the build: a round ended
  // A round asked for and not yet ended; changed under mutex_, read without
  // it by WriterBusy, which the build asks at every data set.
  std::atomic<bool> round_due_{false};
  bool round_ended_ = false;  // a round ended and not yet taken
  bool stop_ = false;
  Outcome outcome_;
};

}  // namespace morvex

#endif  // MORVEX_BANKS_DURABLE_COMMITS_H_
