#include "banks/build_pipeline.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

namespace morvex {
namespace {

// A batch of consecutive numbers; a worker squares them.
struct Numbers : PoolJob {
  std::vector<int> values;
  std::vector<int> squares;
  void Run(int) override {
    squares.clear();
    for (int value : values) squares.push_back(value * value);
  }
};

// Fills batches of three numbers from 0 up; `fail_at` (when not -1) throws
// once the batch holding it is half filled, `last` ends the numbers.
struct Source {
  int next = 0;
  int last = 0;
  int fail_at = -1;
  bool Fill(PoolJob& job) {
    auto& batch = static_cast<Numbers&>(job);
    batch.values.clear();
    for (int k = 0; k < 3 && next <= last; ++k) {
      if (next == fail_at) throw std::runtime_error("read failed");
      batch.values.push_back(next++);
    }
    return next <= last;
  }
};

// Every number squared, in order, as the flow hands the batches back; the
// failure, if any, after the numbers before it.
std::vector<int> Drain(int threads, Source source, bool* failed) {
  std::vector<std::unique_ptr<Numbers>> batches;
  std::vector<PoolJob*> jobs;
  for (int i = 0; i < (threads == 1 ? 1 : 2 * threads + 2); ++i) {
    batches.push_back(std::make_unique<Numbers>());
    jobs.push_back(batches.back().get());
  }
  ThreadPool workers(threads);
  BatchFlow flow(workers, jobs, [&source](PoolJob& job) { return source.Fill(job); });
  std::vector<int> squares;
  *failed = false;
  try {
    while (PoolJob* job = flow.Next()) {
      auto& batch = static_cast<Numbers&>(*job);
      squares.insert(squares.end(), batch.squares.begin(), batch.squares.end());
      flow.Release(*job);
    }
  } catch (const std::runtime_error&) {
    *failed = true;
  }
  return squares;
}

TEST(BatchFlowTest, BatchesComeBackInOrderAndAFailureAfterWhatWasReadBeforeIt) {
  for (int threads : {1, 2, 5}) {
    SCOPED_TRACE("threads " + std::to_string(threads));
    bool failed = false;
    std::vector<int> expected;
    for (int i = 0; i <= 1000; ++i) expected.push_back(i * i);
    EXPECT_EQ(Drain(threads, {0, 1000, -1}, &failed), expected);
    EXPECT_FALSE(failed);

    // The failure comes inside the batch of 499, 500, 501: the numbers
    // before it are handed back, then the failure, nothing after it.
    expected.resize(500);
    EXPECT_EQ(Drain(threads, {0, 1000, 500}, &failed), expected);
    EXPECT_TRUE(failed);

    // A source with nothing to read.
    EXPECT_TRUE(Drain(threads, {0, -1, -1}, &failed).empty());
    EXPECT_FALSE(failed);
  }
}

TEST(BatchFlowTest, AFlowLeftEarlyStopsItsReader) {
  // The build ends at an input error: the flow and the workers go while the
  // reader still has batches to fill.
  std::vector<std::unique_ptr<Numbers>> batches;
  std::vector<PoolJob*> jobs;
  for (int i = 0; i < 4; ++i) {
    batches.push_back(std::make_unique<Numbers>());
    jobs.push_back(batches.back().get());
  }
  Source source{0, 1000000, -1};
  ThreadPool workers(3);
  {
    BatchFlow flow(workers, jobs, [&source](PoolJob& job) { return source.Fill(job); });
    PoolJob* first = flow.Next();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(static_cast<Numbers*>(first)->squares, (std::vector<int>{0, 1, 4}));
  }
  EXPECT_LT(source.next, 1000000);
}

}  // namespace
}  // namespace morvex
