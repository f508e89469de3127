#include "banks/durable_commits.h"

#include <atomic>
#include <system_error>
#include <utility>

#include "banks/pointer_file.h"
#include "common/failure.h"

namespace morvex {
DurableCommits::DurableCommits(RecordFile& pointer_file, RecordFile& packed_data_file,
                               RecordFile& data_set_index_file, BankCounters written,
                               bool on_the_build_thread)
    : pointer_file_(pointer_file),
      packed_data_file_(packed_data_file),
      data_set_index_file_(data_set_index_file),
      written_(written),
      on_the_build_thread_(on_the_build_thread) {
  // The PackedDataFile takes most of a build's bytes: handing them to the
  // system on a thread of their own lets the build go on meanwhile. Its
  // syncs wait for that thread, so the order of the commits holds. Syncing
  // on the build's thread keeps every write there too, in one order.
  if (!on_the_build_thread_) packed_data_file_.WriteBehind();
  // A failure is reported as it would be with every write in order: a
  // failed write of the PackedDataFile comes before any write after it.
  data_set_index_file_.ReportFailuresAfter(&packed_data_file_);
  pointer_file_.ReportFailuresAfter(&packed_data_file_);
}

DurableCommits::~DurableCommits() {
  StopWriter();
  data_set_index_file_.ReportFailuresAfter(nullptr);
  pointer_file_.ReportFailuresAfter(nullptr);
}

DurableCommits::Outcome DurableCommits::SyncFiles() {
  Outcome outcome;
  for (RecordFile* file : {&packed_data_file_, &data_set_index_file_, &pointer_file_}) {
    if (!file->SyncHandedOver(&outcome.error)) {
      outcome.failed = file;
      break;
    }
  }
  return outcome;
}

void DurableCommits::Work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return round_due_ || stop_; });
    if (stop_) return;
    lock.unlock();
    Outcome outcome = SyncFiles();
    lock.lock();
    outcome_ = std::move(outcome);
    round_due_ = false;
    round_ended_ = true;
    round_end_.notify_all();
  }
}

void DurableCommits::StartRound(const BankCounters& counters) {
  round_ = counters;
  if (!writer_tried_ && !on_the_build_thread_) {
    writer_tried_ = true;
    try {
      writer_ = std::thread([this] { Work(); });
    } catch (const std::system_error&) {
      // No thread: every round is made here, at the commit.
    }
  }
  if (!writer_.joinable()) {
    outcome_ = SyncFiles();
    round_ended_ = true;
    return;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  round_due_ = true;
  wake_.notify_one();
}

void DurableCommits::TakeRound(bool write_counters) {
  Outcome outcome;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!round_ended_) return;
    round_ended_ = false;
    outcome = std::move(outcome_);
  }
  if (outcome.failed != nullptr) {
    // A failed write of the PackedDataFile's thread fails its sync too; it
    // is reported as the write it is.
    packed_data_file_.AwaitWrites();
    FailWrite(outcome.failed->role(), outcome.failed->path(), outcome.error.reason);
  }
  if (write_counters && !(round_ == written_)) WriteCounters(round_);
}

void DurableCommits::WriteCounters(const BankCounters& counters) {
  CommitPointerCounters(pointer_file_, counters.next_number, counters.next_position);
  written_ = counters;
}

void DurableCommits::Commit(const BankCounters& counters) {
  {
    // A commit made while the writer is at the disk waits for its round.
    std::unique_lock<std::mutex> lock(mutex_);
    round_end_.wait(lock, [this] { return !round_due_; });
  }
  TakeRound(/*write_counters=*/true);
  StartRound(counters);
}

bool DurableCommits::WriterBusy() { return round_due_.load(std::memory_order_acquire); }

void DurableCommits::Finish(const BankCounters& counters) {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    round_end_.wait(lock, [this] { return !round_due_; });
  }
  // The counters of the last round are superseded by those written below.
  TakeRound(/*write_counters=*/false);
  StopWriter();
  // What the DataSetIndexFile has handed over goes to the disk while the
  // PackedDataFile syncs.
  data_set_index_file_.StartWriting();
  packed_data_file_.Sync();
  data_set_index_file_.Sync();
  pointer_file_.Sync();
  if (counters == written_) return;
  WriteCounters(counters);
  pointer_file_.Sync();
}

void DurableCommits::StopWriter() {
  if (!writer_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
    wake_.notify_one();
  }
  writer_.join();
}

}  // namespace morvex
