#include "banks/durable_commits.h"

#include <system_error>
#include <utility>

#include "banks/pointer_file.h"
#include "common/failure.h"

namespace morvex {
namespace {

// While the writer syncs a round, commit points that come meanwhile are
// merged into one, made once it is free; the build waits for it only when
// it has stored this many elements (16 MiB of PackedDataFile records) past
// the data of the round, so that a fast build is not held back by each sync
// and the counters on the disk still trail the data by a bounded amount.
constexpr int64_t kMostElementsAhead = int64_t{2} << 20;

}  // namespace

DurableCommits::DurableCommits(RecordFile& pointer_file, PackedStore& store,
                               RecordFile& packed_data_file, RecordFile& data_set_index_file,
                               BankCounters written, CommitPolicy policy)
    : pointer_file_(pointer_file),
      store_(store),
      packed_data_file_(packed_data_file),
      data_set_index_file_(data_set_index_file),
      written_(written),
      policy_{policy.on_the_build_thread,
              policy.most_elements_ahead > 0 ? policy.most_elements_ahead : kMostElementsAhead},
      round_position_(written.next_position) {
  // The PackedDataFile may be written behind the build (chosen where it is
  // opened); its syncs wait for what was handed to it, so the order of the
  // commits holds. A failure is reported as it would be with every write in
  // order: a failed write of the PackedDataFile comes before any write after
  // it.
  data_set_index_file_.ReportFailuresAfter(&packed_data_file_);
  pointer_file_.ReportFailuresAfter(&packed_data_file_);
}

DurableCommits::~DurableCommits() {
  StopWriter();
  data_set_index_file_.ReportFailuresAfter(nullptr);
  pointer_file_.ReportFailuresAfter(nullptr);
}

void DurableCommits::Stored(const BankCounters& counters) {
  if (++uncommitted_ >= kDataSetsPerCommit) {
    CommitPoint(counters);
  } else if (commit_due_) {
    TryCommit();
  }
}

void DurableCommits::CommitPoint(const BankCounters& counters) {
  uncommitted_ = 0;
  // A commit point that finds the writer still busy with a round is merged
  // with the one waiting; what it counts is handed to the system with the
  // round that takes it. Once the build is far enough ahead of the round it
  // waits for it, so that the counters on the disk never trail the data by
  // more than about twice that bound, however slow the disk, and a
  // run that fails late keeps what it built well before.
  const bool overdue = commit_due_.has_value() &&
                       counters.next_position - round_position_ > policy_.most_elements_ahead;
  commit_due_ = counters;
  if (overdue) {
    HandToWriter();
    return;
  }
  TryCommit();
}

void DurableCommits::TryCommit() {
  // While the writer syncs the commit before, the build goes on and tries
  // again at the next data set, so that the counters on the disk trail the
  // data by one round of the writer, however fast the data sets come.
  if (WriterBusy()) return;
  HandToWriter();
}

void DurableCommits::HandToWriter() {
  // Everything stored so far goes to the system: the data sets the commit
  // point counts and those after it, which the next round then finds
  // handed over already.
  store_.Flush();
  data_set_index_file_.Flush();
  pointer_file_.Flush();
  Commit(*commit_due_);
  round_position_ = commit_due_->next_position;
  commit_due_.reset();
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
  MutexLock lock(mutex_);
  for (;;) {
    while (!round_due_ && !stop_) wake_.Wait(mutex_);
    if (stop_) return;
    lock.Unlock();
    Outcome outcome = SyncFiles();
    lock.Lock();
    outcome_ = std::move(outcome);
    round_due_ = false;
    round_ended_ = true;
    round_end_.SignalAll();
  }
}

void DurableCommits::StartRound(const BankCounters& counters) {
  round_ = counters;
  if (!writer_tried_ && !policy_.on_the_build_thread) {
    writer_tried_ = true;
    try {
      writer_ = std::thread([this] { Work(); });
    } catch (const std::system_error&) {
      // No thread: every round is made here, at the commit.
    }
  }
  if (!writer_.joinable()) {
    Outcome outcome = SyncFiles();
    MutexLock lock(mutex_);
    outcome_ = std::move(outcome);
    round_ended_ = true;
    return;
  }
  MutexLock lock(mutex_);
  round_due_ = true;
  wake_.Signal();
}

void DurableCommits::AwaitRound() {
  MutexLock lock(mutex_);
  while (round_due_) round_end_.Wait(mutex_);
}

void DurableCommits::TakeRound(bool write_counters) {
  Outcome outcome;
  {
    MutexLock lock(mutex_);
    if (!round_ended_) return;
    round_ended_ = false;
    outcome = std::move(outcome_);
  }
  if (outcome.failed != nullptr) {
    // A failed write of the PackedDataFile behind the build fails its sync
    // too; it is reported as the write it is.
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
  // A commit made while the writer is at the disk waits for its round.
  AwaitRound();
  TakeRound(/*write_counters=*/true);
  StartRound(counters);
}

void DurableCommits::Finish(const BankCounters& counters) {
  store_.Flush();
  uncommitted_ = 0;
  commit_due_.reset();
  AwaitRound();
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
    MutexLock lock(mutex_);
    stop_ = true;
    wake_.Signal();
  }
  writer_.join();
}

}  // namespace morvex
