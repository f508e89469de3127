#include "common/ordered_pipeline.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace morvex {
namespace {

// Three numbers per token, squared by a worker; a square of `fault_at`
// throws there.
struct Numbers : PipelineToken {
  void Convert(int /*worker*/) override {
    squares.clear();
    for (int value : values) {
      if (value == fault_at) throw std::logic_error("convert failed");
      squares.push_back(value * value);
    }
  }
  std::vector<int> values;
  std::vector<int> squares;
  int fault_at = -1;
};

// The numbers first to last, three per token; reading `fail_at` throws.
struct Source {
  int next = 0;
  int last = 0;
  int fail_at = -1;
  int fault_at = -1;
  OrderedPipeline::Read Fill(PipelineToken& token) {
    auto& numbers = static_cast<Numbers&>(token);
    numbers.values.clear();
    numbers.fault_at = fault_at;
    if (next > last) return OrderedPipeline::Read::kNone;
    for (int k = 0; k < 3 && next <= last; ++k) {
      if (next == fail_at) throw std::runtime_error("read failed");
      numbers.values.push_back(next++);
    }
    return next <= last ? OrderedPipeline::Read::kMore : OrderedPipeline::Read::kLast;
  }
};

OrderedPipeline::Stages StagesOf(Source& source, size_t tokens) {
  return {.most_tokens = tokens,
          .make = [] { return std::make_unique<Numbers>(); },
          .read = [&source](PipelineToken& token) { return source.Fill(token); }};
}

// Every number squared, in order, as the pipeline hands the tokens back;
// what ended it, if anything, after the numbers before it.
std::vector<int> Drain(int threads, Source source, bool start, std::string* failure) {
  ThreadPool pool(threads);
  OrderedPipeline pipeline(pool, StagesOf(source, threads == 1 ? 1 : 2 * threads + 2));
  if (start) pipeline.Start();
  std::vector<int> squares;
  failure->clear();
  try {
    while (PipelineToken* token = pipeline.Next()) {
      auto& numbers = static_cast<Numbers&>(*token);
      squares.insert(squares.end(), numbers.squares.begin(), numbers.squares.end());
      pipeline.Release(*token);
    }
  } catch (const std::exception& thrown) {
    *failure = thrown.what();
  }
  return squares;
}

TEST(OrderedPipelineTest, TokensComeBackInOrderAndAFailureAfterWhatCameBeforeIt) {
  for (int threads : {1, 2, 5}) {
    for (bool start : {false, true}) {
      SCOPED_TRACE("threads " + std::to_string(threads) + (start ? ", started" : ""));
      std::string failure;
      std::vector<int> expected;
      for (int i = 0; i <= 1000; ++i) expected.push_back(i * i);
      EXPECT_EQ(Drain(threads, {0, 1000}, start, &failure), expected);
      EXPECT_EQ(failure, "");

      // A read that fails inside the token of 498, 499, 500: the tokens
      // before it come back, then the failure; that token is not.
      std::vector<int> before(expected.begin(), expected.begin() + 498);
      EXPECT_EQ(Drain(threads, {0, 1000, 500}, start, &failure), before);
      EXPECT_EQ(failure, "read failed");

      // A conversion that fails in the same token: the same, in order.
      EXPECT_EQ(Drain(threads, {0, 1000, -1, 499}, start, &failure), before);
      EXPECT_EQ(failure, "convert failed");

      // An export that fits one token, and one with nothing to read.
      EXPECT_EQ(Drain(threads, {0, 2}, start, &failure), (std::vector<int>{0, 1, 4}));
      EXPECT_TRUE(Drain(threads, {0, -1}, start, &failure).empty());
      EXPECT_EQ(failure, "");
    }
  }
}

TEST(OrderedPipelineTest, StoppedEarlyItHandsBackWhatItReadAheadAndReadsNoFurther) {
  ThreadPool pool(3);
  Source source{0, 1000000};
  OrderedPipeline pipeline(pool, StagesOf(source, 4));
  pipeline.Start();
  PipelineToken* first = pipeline.Next();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(static_cast<Numbers*>(first)->squares, (std::vector<int>{0, 1, 4}));
  pipeline.Release(*first);
  bool read_failed = true;
  const std::vector<PipelineToken*> rest = pipeline.Stop(&read_failed);
  EXPECT_FALSE(read_failed);
  EXPECT_LE(rest.size(), 4u);
  // The tokens read ahead follow the first, in order, converted.
  int next = 3;
  for (PipelineToken* token : rest) {
    const auto& numbers = static_cast<Numbers&>(*token);
    EXPECT_EQ(numbers.values.front(), next);
    EXPECT_EQ(numbers.squares.front(), next * next);
    next += 3;
  }
  EXPECT_EQ(source.next, next);
}

}  // namespace
}  // namespace morvex
