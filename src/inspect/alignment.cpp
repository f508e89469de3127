#include "inspect/alignment.h"

#include <algorithm>
#include <cstdlib>
#include <numeric>

namespace morvex::inspect {

Alignment::Alignment(int64_t a_count, int64_t b_count)
    : a_count_(std::max<int64_t>(a_count, 0)), b_count_(std::max<int64_t>(b_count, 0)) {
  a_matched_.assign(static_cast<size_t>(a_count_ / 64 + 1), 0);
  b_in_place_.assign(static_cast<size_t>(b_count_ / 64 + 1), 0);
  a_index_ = std::make_unique<ContentIndex>(a_count_, a_count_);
}

void Alignment::InPlace(int64_t n, bool same, std::optional<uint64_t> a_hash) {
  if (same && n <= a_count_ && n <= b_count_) {
    SetBit(a_matched_, n);
    SetBit(b_in_place_, n);
    return;
  }
  if (n <= a_count_ && a_hash) a_index_->Add(*a_hash, n);
}

int64_t Alignment::NextToMatch(int64_t from) const {
  for (int64_t b = std::max<int64_t>(from, 1); b <= b_count_;) {
    const uint64_t word = b_in_place_[static_cast<size_t>(b) >> 6];
    if (word == ~uint64_t{0} && (b & 63) == 0) {
      b += 64;
      continue;
    }
    if (!Bit(b_in_place_, b)) return b;
    ++b;
  }
  return 0;
}

void Alignment::AddMatch(int64_t b, int64_t a) {
  if (!runs_.empty()) {
    Run& last = runs_.back();
    if (last.b + last.count == b && last.a + last.count == a) {
      ++last.count;
      return;
    }
  }
  if (runs_.size() >= kMostRuns) {
    gave_up_ = true;
    runs_.clear();
    runs_.shrink_to_fit();
    a_index_.reset();
    return;
  }
  runs_.push_back({b, a, 1});
}

void Alignment::AddInPlaceUpTo(int64_t b) {
  // Every item from placed_up_to_ + 1 to b - 1 was the same in place.
  const int64_t first = placed_up_to_ + 1;
  const int64_t last = std::min(b - 1, std::min(a_count_, b_count_));
  if (gave_up_ || last < first) return;
  if (!runs_.empty()) {
    Run& run = runs_.back();
    if (run.b + run.count == first && run.a + run.count == first) {
      run.count += last - first + 1;
      return;
    }
  }
  if (runs_.size() >= kMostRuns) {
    gave_up_ = true;
    runs_.clear();
    return;
  }
  runs_.push_back({first, first, last - first + 1});
}

void Alignment::Finish() {
  AddInPlaceUpTo(b_count_ + 1);
  placed_up_to_ = b_count_;
  a_index_.reset();
  if (!gave_up_) KeepHeaviestChain();
}

void Alignment::KeepHeaviestChain() {
  // The runs lie in B's order; the chain keeps those whose A items rise
  // too, the most items in all. Of two chains with as many items the one
  // whose runs lie nearer their own places is kept: a run weighs its items
  // times 2^31 less how far it lies from its place (at most 4095, so that
  // 2^18 runs cannot outweigh one item).
  const size_t count = runs_.size();
  if (count == 0) return;
  std::vector<uint32_t> by_a(count);
  std::iota(by_a.begin(), by_a.end(), 0);
  std::sort(by_a.begin(), by_a.end(),
            [&](uint32_t x, uint32_t y) { return runs_[x].a < runs_[y].a; });
  std::vector<uint32_t> rank(count);
  for (size_t r = 0; r < count; ++r) rank[by_a[r]] = static_cast<uint32_t>(r + 1);
  // A tree over the ranks of the best chain ending at or below each.
  std::vector<std::pair<int64_t, int64_t>> tree(count + 1, {0, -1});  // weight, run
  std::vector<int64_t> before(count, -1);
  for (size_t r = 0; r < count; ++r) {
    std::pair<int64_t, int64_t> best{0, -1};
    for (size_t at = rank[r] - 1; at > 0; at -= at & (~at + 1)) best = std::max(best, tree[at]);
    const Run& run = runs_[r];
    const int64_t weight = best.first + run.count * (int64_t{1} << 31) -
                           std::min<int64_t>(std::abs(run.a - run.b), 4095);
    before[r] = best.second;
    for (size_t at = rank[r]; at <= count; at += at & (~at + 1)) {
      tree[at] = std::max(tree[at], std::pair<int64_t, int64_t>{weight, static_cast<int64_t>(r)});
    }
  }
  std::pair<int64_t, int64_t> best{0, -1};
  for (size_t at = count; at > 0; at -= at & (~at + 1)) best = std::max(best, tree[at]);
  for (int64_t r = best.second; r >= 0; r = before[static_cast<size_t>(r)]) {
    runs_[static_cast<size_t>(r)].kept = true;
  }
}

bool Alignment::NextItem(Event* event) {
  for (;;) {
    if (!in_stretch_) {
      // From the end of one kept run to the start of the next (or the
      // ends of the sequences).
      while (next_kept_ < runs_.size() && !runs_[next_kept_].kept) ++next_kept_;
      if (b_at_ > b_count_ && a_at_ > a_count_) return false;
      if (next_kept_ < runs_.size()) {
        b_end_ = runs_[next_kept_].b;
        a_end_ = runs_[next_kept_].a;
      } else {
        b_end_ = b_count_ + 1;
        a_end_ = a_count_ + 1;
      }
      in_stretch_ = true;
    }
    if (b_at_ < b_end_) {
      // The runs told already (and the kept one passed) are behind b_at_.
      while (next_run_ < runs_.size() && runs_[next_run_].b + runs_[next_run_].count <= b_at_) {
        ++next_run_;
      }
      if (next_run_ < runs_.size() && runs_[next_run_].b == b_at_) {
        const Run& run = runs_[next_run_];
        *event = Event{Event::kMoved, run.a, run.b, run.count};
        b_at_ += run.count;
        ++next_run_;
        return true;
      }
      while (a_at_ < a_end_ && Bit(a_matched_, a_at_)) ++a_at_;
      if (a_at_ < a_end_) {
        *event = Event{Event::kChanged, a_at_, b_at_, 1};
        ++a_at_;
      } else {
        *event = Event{Event::kOnlyInB, 0, b_at_, 1};
      }
      ++b_at_;
      return true;
    }
    while (a_at_ < a_end_ && Bit(a_matched_, a_at_)) ++a_at_;
    if (a_at_ < a_end_) {
      *event = Event{Event::kOnlyInA, a_at_, 0, 1};
      ++a_at_;
      return true;
    }
    // The stretch is told: on past the kept run that ends it.
    in_stretch_ = false;
    if (next_kept_ >= runs_.size()) {
      b_at_ = b_count_ + 1;
      a_at_ = a_count_ + 1;
      return false;
    }
    const Run& kept = runs_[next_kept_];
    b_at_ = kept.b + kept.count;
    a_at_ = kept.a + kept.count;
    ++next_kept_;
  }
}

bool Alignment::Next(Event* event) {
  Event current;
  if (ahead_) {
    current = *ahead_;
    ahead_.reset();
  } else if (!NextItem(&current)) {
    return false;
  }
  // Items not in the other that follow each other are told as one.
  if (current.kind == Event::kOnlyInA || current.kind == Event::kOnlyInB) {
    Event following;
    while (NextItem(&following)) {
      const bool joins =
          following.kind == current.kind &&
          (current.kind == Event::kOnlyInA ? current.a + current.count == following.a
                                           : current.b + current.count == following.b);
      if (!joins) {
        ahead_ = following;
        break;
      }
      ++current.count;
    }
  }
  *event = current;
  return true;
}

}  // namespace morvex::inspect
