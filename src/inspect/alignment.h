// Two sequences (the data sets of two banks, the entries of two reference
// files) matched by content, so that an item inserted, removed or moved is
// told apart from one changed in its place.
//
// The caller goes over both sequences three times, in order:
//  1. item by item in place: whether A's item n and B's item n are the same
//     (byte for byte), and the hash of each where they are not. Items of A
//     not the same in place are kept by hash (ContentIndex).
//  2. over B's items not the same in place: each is looked up among A's by
//     its hash, and a candidate is taken once the caller has compared it
//     byte for byte (the earliest such A item not taken yet). The matches,
//     in B's order, make runs: A items n, n+1, ... held as B items m,
//     m+1, ...
//  3. the runs that keep their order and hold the most items are kept (a
//     heaviest increasing chain); what lies between two kept runs is then
//     told as events in B's order: a run that did not keep its place was
//     moved, an item of B without a match that meets one of A without a
//     match in the same stretch is the same item changed, and the items
//     left over are new in B or gone from A.
// Memory: a bit per item of each sequence, 9 bytes a hash of A's items
// not the same in place, and a run per stretch that keeps its place; more
// runs than kMostRuns give up the matching (Matched() false), and the
// caller compares in place.
#ifndef MORVEX_INSPECT_ALIGNMENT_H_
#define MORVEX_INSPECT_ALIGNMENT_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "inspect/content_key.h"

namespace morvex::inspect {

class Alignment {
 public:
  static constexpr size_t kMostRuns = size_t{1} << 18;

  Alignment(int64_t a_count, int64_t b_count);

  int64_t a_count() const { return a_count_; }
  int64_t b_count() const { return b_count_; }

  // Step 1, for n = 1, 2, ... up to the larger count: whether both hold
  // item n and it is the same, and where it is not, the hash of A's item
  // where it has a content (none: it cannot be read whole, so nothing
  // matches it).
  void InPlace(int64_t n, bool same, std::optional<uint64_t> a_hash);

  // Asks for the memory where A's item with `hash` is kept or looked up,
  // ahead of InPlace or Match (a hint only).
  void Prefetch(uint64_t hash) const {
    if (a_index_) a_index_->Prefetch(hash);
  }

  // Step 2. The items of B to match, in order: the first from `from` on
  // that was not the same in place (0 when none is left).
  int64_t NextToMatch(int64_t from) const;
  // Matches B's item `b` with hash `hash` (none: it has no content):
  // `same(a)` compares A's item a with it byte for byte. Returns the A item
  // matched, 0 for none.
  template <typename Same>
  int64_t Match(int64_t b, std::optional<uint64_t> hash, Same same);

  // Step 3: keeps the runs; after it, Next gives the events.
  void Finish();
  // False where the items are in too many runs to be matched.
  bool Matched() const { return !gave_up_; }

  struct Event {
    enum Kind {
      kChanged,  // A's item a and B's item b: the same item, changed
      kMoved,    // A's items a.. are B's items b.., `count` of them, out of their place
      kOnlyInA,  // A's items a.., `count` of them, are not in B
      kOnlyInB,  // B's items b.., `count` of them, are not in A
    };
    Kind kind = kChanged;
    int64_t a = 0;
    int64_t b = 0;
    int64_t count = 1;
  };
  // The next event in B's order (those of A's items left over in a stretch
  // come at its end); false when there is none left.
  bool Next(Event* event);

 private:
  struct Run {
    int64_t b = 0;
    int64_t a = 0;
    int64_t count = 0;
    bool kept = false;
  };

  static bool Bit(const std::vector<uint64_t>& bits, int64_t n) {
    return (bits[static_cast<size_t>(n) >> 6] >> (static_cast<size_t>(n) & 63) & 1) != 0;
  }
  static void SetBit(std::vector<uint64_t>& bits, int64_t n) {
    bits[static_cast<size_t>(n) >> 6] |= uint64_t{1} << (static_cast<size_t>(n) & 63);
  }
  // B's item b is A's item a.
  void AddMatch(int64_t b, int64_t a);
  // The runs of items the same in place between the last match and `b`.
  void AddInPlaceUpTo(int64_t b);
  void KeepHeaviestChain();

  int64_t a_count_;
  int64_t b_count_;
  std::vector<uint64_t> a_matched_;   // bit n: A's item n is matched (in place or by content)
  std::vector<uint64_t> b_in_place_;  // bit n: B's item n is the same in place
  std::unique_ptr<ContentIndex> a_index_;
  std::vector<Run> runs_;     // in order of b
  int64_t placed_up_to_ = 0;  // B's items before this have been added to runs
  bool gave_up_ = false;

  // One item's event (one run for a move), unjoined.
  bool NextItem(Event* event);

  // Step 3's walk.
  size_t next_run_ = 0;   // the next run to look at
  size_t next_kept_ = 0;  // the next kept run
  int64_t b_at_ = 1;      // the next B item to tell
  int64_t a_at_ = 1;      // the next A item of the stretch to pair
  int64_t a_end_ = 0;     // the end of the stretch in A
  int64_t b_end_ = 0;     // and in B
  bool in_stretch_ = false;
  std::optional<Event> ahead_;  // the event after one being joined
};

template <typename Same>
int64_t Alignment::Match(int64_t b, std::optional<uint64_t> hash, Same same) {
  AddInPlaceUpTo(b);
  placed_up_to_ = b;
  if (gave_up_) return 0;
  int64_t a = 0;
  if (hash && a_index_) a = a_index_->Find(*hash, same, true);
  if (a != 0) {
    SetBit(a_matched_, a);
    AddMatch(b, a);
  }
  return a;
}

}  // namespace morvex::inspect

#endif  // MORVEX_INSPECT_ALIGNMENT_H_
