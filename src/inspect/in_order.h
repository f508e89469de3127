// Long runs of records (data sets, index records, entries) taken a piece
// at a time: this thread sets each piece up (reading what settles which
// records it takes), worker threads read its records, decode, compare or
// format them, and this thread takes the results back in the order of the
// pieces and writes them, as the builds do with their exports. A worker
// reads bank files only, through handles of its own (records.h,
// OwnReader), and never writes a file or the console, so everything shown
// comes from this thread in the order of the bank, and the output is the
// same whatever the number of workers (MORVEX_THREADS).
// A bounded number of pieces is in flight, so that the memory stays the
// same whatever the size of the bank.
#ifndef MORVEX_INSPECT_IN_ORDER_H_
#define MORVEX_INSPECT_IN_ORDER_H_

#include <algorithm>
#include <cstddef>
#include <deque>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/thread_pool.h"

namespace morvex::inspect {

// A piece of work. Work() runs on a worker, alone on its piece; whatever it
// throws is kept and thrown again on this thread when the piece is taken.
class InOrderPiece : public PoolJob {
 public:
  virtual void Work() = 0;

  // Rethrows what Work() threw, if anything.
  void Rethrow() const {
    if (failure_) std::rethrow_exception(failure_);
  }

 private:
  void Run(int /*worker*/) final {
    failure_ = nullptr;
    try {
      Work();
    } catch (...) {
      failure_ = std::current_exception();
    }
  }

  std::exception_ptr failure_;
};

// How many pieces are in flight with `threads` workers: enough to keep
// them busy, and at most `most` (the callers' bound on memory).
inline size_t PiecesInFlight(int threads, size_t most) {
  return std::clamp<size_t>(2 * static_cast<size_t>(threads) + 2, 2, most);
}

// Runs pieces of type `Piece` (an InOrderPiece) until `fill` returns false:
// `fill(piece)` sets up the next piece on this thread (reading its bytes),
// a worker runs it, and `take(piece)` receives it on this thread in the
// order filled; `take` returning false stops the run (the pieces still in
// flight are dropped). Pieces are used again once taken: `fill` must set
// up everything a piece holds. With one thread there are no workers: each
// piece runs on this thread as it is filled.
template <typename Piece, typename Fill, typename Take>
void RunInOrder(size_t most_in_flight, Fill fill, Take take) {
  const int threads = BuildThreads();
  const size_t depth = PiecesInFlight(threads, most_in_flight);
  // The pieces outlive the workers, which end what they run when they go.
  std::vector<std::unique_ptr<Piece>> pieces;
  std::optional<ThreadPool> workers;
  if (threads > 1) workers.emplace(threads);
  std::vector<Piece*> free;
  std::deque<Piece*> flight;
  bool more = true;
  for (;;) {
    while (more && flight.size() < depth) {
      if (free.empty()) {
        pieces.push_back(std::make_unique<Piece>());
        free.push_back(pieces.back().get());
      }
      Piece* piece = free.back();
      if (!fill(*piece)) {
        more = false;
        break;
      }
      free.pop_back();
      if (workers) {
        workers->Submit(*piece);
      } else {
        static_cast<PoolJob&>(*piece).Run(0);
      }
      flight.push_back(piece);
    }
    if (flight.empty()) return;
    Piece* piece = flight.front();
    flight.pop_front();
    if (workers) workers->Wait(*piece);
    piece->Rethrow();
    if (!take(*piece)) return;
    free.push_back(piece);
  }
}

}  // namespace morvex::inspect

#endif  // MORVEX_INSPECT_IN_ORDER_H_
