/*
 * Cycles a bounded set of tokens from free_ through reading and conversion to the caller and back.
 * One thread reads at a time, so read_ keeps export order while conversions finish in any order;
 * Next takes the front token and waits for that one alone. mutex_ guards the lists and flags but
 * is let go while a token is read or converted. Exceptions are carried in failure_ and fault_
 * until Next throws them.
 */
#include "common/ordered_pipeline.h"

#include <algorithm>
#include <cassert>
#include <utility>

namespace morvex {

void PipelineToken::Run(int worker) {
  fault_ = nullptr;
  try {
    Convert(worker);
  } catch (...) {
    // Handed on to the caller's thread, which throws it in export order.
    fault_ = std::current_exception();
  }
}

OrderedPipeline::OrderedPipeline(ThreadPool& pool, Stages stages)
    : pool_(pool), stages_(std::move(stages)) {}

OrderedPipeline::~OrderedPipeline() {
  {
    MutexLock lock(mutex_);
    stop_ = true;
  }
  // The reader may still submit the token it is filling, so it has to end before the tokens are
  // waited for.
  pool_.Wait(reader_);
  MutexLock lock(mutex_);
  for (const std::unique_ptr<PipelineToken>& token : tokens_) pool_.Wait(*token);
}

PipelineToken* OrderedPipeline::FreeToken() {
  if (!free_.empty()) {
    PipelineToken* token = free_.back();
    free_.pop_back();
    return token;
  }
  if (tokens_.size() >= std::max<size_t>(1, stages_.most_tokens)) return nullptr;
  // make runs with mutex_ held, so it must not call back into the pipeline.
  tokens_.push_back(stages_.make());
  return tokens_.back().get();
}

bool OrderedPipeline::ReadOne(PipelineToken& token, ConvertOn where) {
  Read outcome = Read::kNone;
  std::exception_ptr failure;
  try {
    outcome = stages_.read(token);
  } catch (...) {
    // Thrown by Next on the caller's thread, after the tokens before it.
    failure = std::current_exception();
  }
  const bool filled = !failure && outcome != Read::kNone;
  if (filled) {
    if (where == ConvertOn::kCaller ||
        (where == ConvertOn::kCallerIfLast && outcome == Read::kLast)) {
      token.Run(0);
    } else {
      // Submitted before it enters read_, so Next cannot find a token there that the pool has not
      // been given.
      pool_.Submit(token);
    }
  }
  MutexLock lock(mutex_);
  if (filled) {
    read_.push_back(&token);
  } else {
    free_.push_back(&token);
  }
  if (failure) failure_ = failure;
  // kLast ends the reading with a filled token in read_, which is why Next looks at read_ before
  // it ends or throws failure_.
  if (failure || outcome != Read::kMore) ended_ = true;
  filled_.SignalAll();
  return !ended_;
}

void OrderedPipeline::ReadWhileFree() {
  for (;;) {
    PipelineToken* token = nullptr;
    {
      MutexLock lock(mutex_);
      if (!stop_ && !ended_) token = FreeToken();
      if (token == nullptr) {
        // Cleared under the same lock that found no free token: a later Release sees it false and
        // starts the reader again, so no released token is overlooked.
        reading_ = false;
        filled_.SignalAll();
        return;
      }
    }
    ReadOne(*token, ConvertOn::kPool);
  }
}

void OrderedPipeline::StartReader() {
  {
    MutexLock lock(mutex_);
    if (reading_ || ended_ || stop_) return;
    reading_ = true;
  }
  // The read stage's last run may still be ending.
  pool_.Wait(reader_);
  pool_.Submit(reader_);
}

void OrderedPipeline::Start() {
  if (!inline_mode()) StartReader();
}

PipelineToken* OrderedPipeline::Next() {
  PipelineToken* first = nullptr;
  ConvertOn where = ConvertOn::kCaller;
  {
    MutexLock lock(mutex_);
    if (inline_mode()) {
      if (read_.empty() && !ended_) first = FreeToken();
      assert(first != nullptr || !read_.empty() || ended_);  // every token taken was released
    } else if (!reading_ && !ended_ && tokens_.empty()) {
      // Nothing read yet: the first token is read here, and done here when
      // it holds the whole export.
      first = FreeToken();
      where = ConvertOn::kCallerIfLast;
    }
  }
  if (first != nullptr && ReadOne(*first, where) && !inline_mode()) StartReader();
  PipelineToken* token = nullptr;
  {
    MutexLock lock(mutex_);
    while (read_.empty() && !ended_) {
      if (!reading_) {
        // StartReader locks mutex_ itself, which one thread cannot do twice; the loop then checks
        // the state afresh.
        lock.Unlock();
        StartReader();
        lock.Lock();
        continue;
      }
      filled_.Wait(mutex_);
    }
    if (read_.empty()) {
      if (failure_) std::rethrow_exception(failure_);
      return nullptr;
    }
    token = read_.front();
    read_.pop_front();
  }
  pool_.Wait(*token);
  if (token->fault_) std::rethrow_exception(token->fault_);
  return token;
}

void OrderedPipeline::Release(PipelineToken& token) {
  {
    MutexLock lock(mutex_);
    free_.push_back(&token);
  }
  if (!inline_mode()) StartReader();
}

std::vector<PipelineToken*> OrderedPipeline::Stop(bool* read_failed) {
  {
    MutexLock lock(mutex_);
    stop_ = true;
  }
  pool_.Wait(reader_);
  std::vector<PipelineToken*> rest;
  {
    MutexLock lock(mutex_);
    // tokens_ still owns these, so the pointers hold only while the pipeline lives.
    rest.assign(read_.begin(), read_.end());
    read_.clear();
    *read_failed = failure_ != nullptr;
  }
  for (PipelineToken* token : rest) pool_.Wait(*token);
  return rest;
}

}  // namespace morvex
