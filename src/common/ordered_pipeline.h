// The one way the builds spread an export over the run's workers: a serial
// read, a parallel convert and a serial store, with a fixed number of tokens
// (blocks of lines, batches of data sets) in flight, so that the memory a
// build takes is bounded whatever the export's size.
//
//   read (one at a time, in export order, on the pool or the caller)
//     -> convert (any number at once, on the pool's workers)
//       -> store (the caller, in export order: Next, then Release)
//
// The read stage fills a free token and hands it to the workers; it runs
// as a job of the pool while free tokens are left and is handed over again
// when the caller releases one. The caller takes the tokens back in the
// order they were read, each once its conversion has run. With a pool of
// one thread everything runs on the caller, token after token, and an
// export that fits one token is done on the caller too.
#ifndef MORVEX_COMMON_ORDERED_PIPELINE_H_
#define MORVEX_COMMON_ORDERED_PIPELINE_H_

#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

#include "common/mutex.h"
#include "common/thread_pool.h"

namespace morvex {

// One token of a pipeline: what the read stage fills and a worker converts.
class PipelineToken : public PoolJob {
 public:
  // The conversion, on worker `worker`, alone on this token. What it throws
  // is thrown by Next when the token comes up, after the tokens before it.
  virtual void Convert(int worker) = 0;

 private:
  friend class OrderedPipeline;
  void Run(int worker) final;
  std::exception_ptr fault_;  // what the last Convert threw
};

class OrderedPipeline {
 public:
  enum class Read {
    kMore,  // the token is filled; more may follow
    kLast,  // the token is filled and nothing follows it
    kNone,  // nothing was left to read into it
  };
  struct Stages {
    size_t most_tokens = 1;  // in flight at most, at least one
    // Makes a token, as the reading needs one more (at most most_tokens).
    std::function<std::unique_ptr<PipelineToken>()> make;
    // Fills a token with what follows in the export. A failure it throws
    // ends the reading: the token is neither converted nor handed back, and
    // Next throws the failure after the tokens before it.
    std::function<Read(PipelineToken&)> read;
  };

  OrderedPipeline(ThreadPool& pool, Stages stages);
  // Stops the reading and waits for every token a worker or the read stage
  // still has.
  ~OrderedPipeline();
  OrderedPipeline(const OrderedPipeline&) = delete;
  OrderedPipeline& operator=(const OrderedPipeline&) = delete;

  // Starts reading ahead on the pool now (the caller goes on with other
  // work meanwhile). Without it the first token is read by the first Next.
  void Start() EXCLUDES(mutex_);
  // The next token in export order, converted, or null after the last one.
  // Throws what its conversion threw, or, after the last token, what ended
  // the reading.
  PipelineToken* Next() EXCLUDES(mutex_);
  // Gives a token taken with Next back to be filled again.
  void Release(PipelineToken& token) EXCLUDES(mutex_);
  // Stops the reading: the tokens read and not yet taken, in export order,
  // converted, and whether a failure ended the reading.
  std::vector<PipelineToken*> Stop(bool* read_failed) EXCLUDES(mutex_);

 private:
  // The read stage as a job of the pool: fills free tokens until none is
  // left, the reading ends or the pipeline stops.
  class Reader : public PoolJob {
   public:
    explicit Reader(OrderedPipeline& pipeline) : pipeline_(pipeline) {}
    void Run(int /*worker*/) override { pipeline_.ReadWhileFree(); }

   private:
    OrderedPipeline& pipeline_;
  };

  bool inline_mode() const { return pool_.threads() == 1; }
  // A free token, made where none is and fewer than most_tokens exist;
  // null when none is to be had.
  PipelineToken* FreeToken() REQUIRES(mutex_);
  // Where ReadOne converts the token it read.
  enum class ConvertOn { kPool, kCaller, kCallerIfLast };
  // Reads into `token`, has it converted, and files it in order; false once
  // the reading has ended.
  bool ReadOne(PipelineToken& token, ConvertOn where) EXCLUDES(mutex_);
  void ReadWhileFree() EXCLUDES(mutex_);
  // Hands the read stage to the pool unless it is there already or done.
  void StartReader() EXCLUDES(mutex_);

  ThreadPool& pool_;
  const Stages stages_;
  Reader reader_{*this};
  Mutex mutex_;
  CondVar filled_;  // a token was read, or the reading ended or paused
  std::vector<std::unique_ptr<PipelineToken>> tokens_ GUARDED_BY(mutex_);
  std::vector<PipelineToken*> free_ GUARDED_BY(mutex_);
  std::deque<PipelineToken*> read_ GUARDED_BY(mutex_);  // read, not yet taken, in order
  bool reading_ GUARDED_BY(mutex_) = false;             // the read stage is with the pool
  bool ended_ GUARDED_BY(mutex_) = false;               // nothing more is read
  bool stop_ GUARDED_BY(mutex_) = false;
  std::exception_ptr failure_ GUARDED_BY(mutex_);  // what ended the reading
};

}  // namespace morvex

#endif  // MORVEX_COMMON_ORDERED_PIPELINE_H_
