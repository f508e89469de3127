#include "banks/build_pipeline.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <string_view>
#include <system_error>
#include <utility>

#include "common/failure.h"

namespace morvex {

namespace {

std::atomic<int> fixed_threads{0};

}  // namespace

void FixBuildThreads(int threads) { fixed_threads.store(std::max(0, threads)); }

int BuildThreads() {
  if (int fixed = fixed_threads.load(); fixed > 0) return fixed;
  if (const char* setting = std::getenv("MORVEX_THREADS")) {
    std::string_view text = setting;
    int value = 0;
    bool whole = !text.empty() && text.size() <= 3;
    for (char c : text) {
      if (c < '0' || c > '9') whole = false;
      value = value * 10 + (c - '0');
    }
    if (whole && value >= 1) return std::min(value, 256);
  }
  return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

BuildWorkers::BuildWorkers(int threads) : threads_(std::max(1, threads)) {
  if (threads_ == 1) return;
  workers_.reserve(static_cast<size_t>(threads_));
  try {
    for (int worker = 0; worker < threads_; ++worker) {
      workers_.emplace_back([this, worker] { Work(worker); });
    }
  } catch (const std::system_error&) {
    // Fewer threads than asked for do the same work; none: Submit does it.
  }
}

BuildWorkers::~BuildWorkers() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    waiting_.clear();
  }
  work_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

void BuildWorkers::Submit(BuildJob& job) {
  if (workers_.empty()) {
    job.Run(0);
    job.done_ = true;
    return;
  }
  {
    std::lock_guard lock(mutex_);
    job.done_ = false;
    waiting_.push_back(&job);
  }
  work_.notify_one();
}

void BuildWorkers::Wait(BuildJob& job) {
  if (workers_.empty()) return;
  std::unique_lock lock(mutex_);
  done_.wait(lock, [&] { return job.done_; });
}

void BuildWorkers::Work(int worker) {
  std::unique_lock lock(mutex_);
  for (;;) {
    work_.wait(lock, [&] { return stopping_ || !waiting_.empty(); });
    if (stopping_) return;
    BuildJob* job = waiting_.front();
    waiting_.pop_front();
    lock.unlock();
    job->Run(worker);
    lock.lock();
    job->done_ = true;
    done_.notify_all();
  }
}

BatchFlow::BatchFlow(BuildWorkers& workers, std::vector<BuildJob*> batches, Fill fill)
    : workers_(workers), fill_(std::move(fill)), free_(std::move(batches)) {
  if (workers_.threads() == 1) return;
  try {
    reader_ = std::thread([this] { Read(); });
  } catch (const std::system_error&) {
    // No reader thread: Next reads each batch itself.
  }
}

BatchFlow::~BatchFlow() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  freed_.notify_all();
  if (reader_.joinable()) reader_.join();
}

void BatchFlow::Read() {
  for (;;) {
    BuildJob* batch = nullptr;
    {
      std::unique_lock lock(mutex_);
      freed_.wait(lock, [&] { return stop_ || !free_.empty(); });
      if (stop_) return;
      batch = free_.back();
      free_.pop_back();
    }
    bool more = false;
    std::exception_ptr failure;
    try {
      more = fill_(*batch);
    } catch (...) {
      failure = std::current_exception();
    }
    workers_.Submit(*batch);
    {
      std::lock_guard lock(mutex_);
      full_.push_back(batch);
      failure_ = failure;
      read_all_ = !more;
    }
    filled_.notify_one();
    if (!more) return;
  }
}

BuildJob* BatchFlow::Next() {
  if (!reader_.joinable()) {
    if (read_all_ || free_.empty()) {
      if (failure_) std::rethrow_exception(failure_);
      return nullptr;
    }
    BuildJob* batch = free_.back();
    free_.pop_back();
    try {
      read_all_ = !fill_(*batch);
    } catch (...) {
      failure_ = std::current_exception();
      read_all_ = true;
    }
    workers_.Submit(*batch);
    workers_.Wait(*batch);
    return batch;
  }
  BuildJob* batch = nullptr;
  {
    std::unique_lock lock(mutex_);
    filled_.wait(lock, [&] { return read_all_ || !full_.empty(); });
    if (full_.empty()) {
      if (failure_) std::rethrow_exception(failure_);
      return nullptr;
    }
    batch = full_.front();
    full_.pop_front();
  }
  workers_.Wait(*batch);
  return batch;
}

void BatchFlow::Release(BuildJob& batch) {
  {
    std::lock_guard lock(mutex_);
    free_.push_back(&batch);
  }
  freed_.notify_one();
}

void MixtureBatch::Clear() {
  data_sets.clear();
  text_.clear();
  line_ends_.clear();
  packed_.clear();
}

void MixtureBatch::AddLine(std::string_view line) {
  text_.append(line);
  line_ends_.push_back(text_.size());
}

void MixtureBatch::DropLastLine() {
  line_ends_.pop_back();
  text_.resize(line_ends_.empty() ? 0 : line_ends_.back());
}

void MixtureBatch::Run(int worker) {
  MixtureConverter& converter = converters_[static_cast<size_t>(worker)];
  const int64_t first_element = 1 + bank_.packed_header_elements;
  for (PendingDataSet& set : data_sets) {
    set.converted = false;
    if (!set.header_read) continue;
    // Anything that goes wrong leaves the data set to the writer, which
    // reads it again line by line and reports the first fault in order.
    try {
      converter.reader.UseHeader(set.values);
      PointPacker packer(converter.area, first_element);
      PointValues point;  // every value a point keeps is read anew from its line
      TextPosition at = export_;
      for (size_t i = 1; i < set.line_count; ++i) {
        at.line = set.header_line + static_cast<int64_t>(i);
        converter.reader.ReadPoint(Line(set.first_line + i), at, &point);
        PackPoint(converter.reader.PackedOrder(point), point, packer);
      }
      set.packed_first = packed_.size();
      set.packed_elements = packer.next() - first_element;
      std::span<const std::byte> bytes =
          converter.area.Elements(first_element, set.packed_elements);
      packed_.insert(packed_.end(), bytes.begin(), bytes.end());
      set.converted = true;
    } catch (...) {
      set.converted = false;
    }
  }
}

}  // namespace morvex
