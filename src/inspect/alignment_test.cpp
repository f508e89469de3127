#include "inspect/alignment.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "inspect/content_key.h"

namespace morvex::inspect {
namespace {

// Two sequences of contents ("x", "y", ...) aligned as the diff aligns two
// banks, the events written one a line: "changed A2 B1", "moved A1.. B4 x1",
// "only A A5 x2", "only B B7 x1".
std::string Aligned(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  const auto count_a = static_cast<int64_t>(a.size());
  const auto count_b = static_cast<int64_t>(b.size());
  auto hash = [](const std::string& text) {
    return ContentHash(std::as_bytes(std::span(text.data(), text.size())));
  };
  Alignment alignment(count_a, count_b);
  for (int64_t n = 1; n <= std::max(count_a, count_b); ++n) {
    const bool in_a = n <= count_a;
    const bool in_b = n <= count_b;
    const bool same =
        in_a && in_b && a[static_cast<size_t>(n - 1)] == b[static_cast<size_t>(n - 1)];
    alignment.InPlace(n, same,
                      in_a ? std::optional(hash(a[static_cast<size_t>(n - 1)])) : std::nullopt);
  }
  for (int64_t n = alignment.NextToMatch(1); n != 0; n = alignment.NextToMatch(n + 1)) {
    const std::string& content = b[static_cast<size_t>(n - 1)];
    alignment.Match(n, hash(content), [&](int64_t candidate) {
      return a[static_cast<size_t>(candidate - 1)] == content;
    });
  }
  alignment.Finish();
  if (!alignment.Matched()) return "gave up";
  std::string events;
  Alignment::Event event;
  while (alignment.Next(&event)) {
    switch (event.kind) {
      case Alignment::Event::kChanged:
        events += "changed A" + std::to_string(event.a) + " B" + std::to_string(event.b);
        break;
      case Alignment::Event::kMoved:
        events += "moved A" + std::to_string(event.a) + " B" + std::to_string(event.b) + " x" +
                  std::to_string(event.count);
        break;
      case Alignment::Event::kOnlyInA:
        events += "only A A" + std::to_string(event.a) + " x" + std::to_string(event.count);
        break;
      case Alignment::Event::kOnlyInB:
        events += "only B B" + std::to_string(event.b) + " x" + std::to_string(event.count);
        break;
    }
    events += "; ";
  }
  return events;
}

TEST(AlignmentTest, TellsInsertedRemovedMovedAndChangedItemsApart) {
  const struct {
    std::vector<std::string> a;
    std::vector<std::string> b;
    std::string events;
  } kCases[] = {
      {{"p", "q", "r"}, {"p", "q", "r"}, ""},
      // One inserted at the front: the rest only shifted.
      {{"p", "q", "r"}, {"n", "p", "q", "r"}, "only B B1 x1; "},
      {{"p", "q", "r", "s"}, {"p", "s"}, "only A A2 x2; "},
      // One data set moved further on: A's first is B's fourth.
      {{"1", "2", "3", "4", "5"}, {"2", "3", "4", "1", "5"}, "moved A1 B4 x1; "},
      // Changed in place, and changed where one before it moved away.
      {{"p", "q", "r"}, {"p", "Q", "r"}, "changed A2 B2; "},
      {{"p", "q", "r"}, {"Q", "r", "p"}, "changed A2 B1; moved A1 B3 x1; "},
      // Of a stretch of changed items the extra ones are new or gone.
      {{"p", "q", "r"}, {"p", "Q", "R", "S"}, "changed A2 B2; changed A3 B3; only B B4 x1; "},
      {{"p", "q", "r", "s"}, {"p", "Q"}, "changed A2 B2; only A A3 x2; "},
      // Copies match in order: the first copy of A with the first of B.
      // (An item the same in place stays matched there.)
      {{"c", "c", "x"}, {"x", "c", "c"}, "moved A3 B1 x1; moved A1 B3 x1; "},
      {{"c", "x", "c"}, {"c", "c"}, "only A A2 x1; "},
      {{}, {"p"}, "only B B1 x1; "},
      {{"p"}, {}, "only A A1 x1; "},
  };
  for (const auto& c : kCases) {
    std::string a;
    for (const std::string& item : c.a) a += item + " ";
    EXPECT_EQ(Aligned(c.a, c.b), c.events) << "A: " << a;
  }
}

TEST(AlignmentTest, GivesUpOnMoreRunsThanItKeeps) {
  // Every item of B out of A's order: as many runs as items.
  const size_t count = Alignment::kMostRuns + 2;
  std::vector<std::string> a(count);
  std::vector<std::string> b(count);
  for (size_t i = 0; i < count; ++i) {
    a[i] = std::to_string(i);
    b[count - 1 - i] = std::to_string(i);
  }
  EXPECT_EQ(Aligned(a, b), "gave up");
}

TEST(ContentIndexTest, GivesTheEarliestNumberThatIsTheSameAndTakesItOut) {
  constexpr uint64_t kOne = 0x1111000000000077ULL;
  constexpr uint64_t kOther = 0x2222000000000077ULL;
  constexpr uint64_t kNone = 0x3333000000000077ULL;
  ContentIndex index(8, 100);
  // Numbers under one hash that are not all the same content: the caller's
  // comparison decides.
  for (int64_t number : {3, 5, 9, 40}) index.Add(kOne, number);
  index.Add(kOther, 4);
  auto is = [](int64_t wanted) { return [wanted](int64_t n) { return n == wanted || n > 8; }; };
  EXPECT_EQ(index.Find(kOne, is(5)), 5);
  EXPECT_EQ(index.Find(kOne, is(0)), 9);  // 9 and 40 both pass; 9 came first
  EXPECT_EQ(index.Find(kOne, is(5), true), 5);
  EXPECT_EQ(index.Find(kOne, is(5)), 9);  // 5 is taken
  EXPECT_EQ(index.Find(kOne, is(3), true), 3);
  EXPECT_EQ(index.Find(kOne, is(0), true), 9);
  EXPECT_EQ(index.Find(kOne, is(0), true), 40);
  EXPECT_EQ(index.Find(kOne, is(0), true), 0);  // all taken
  index.Add(kOne, 41);                          // the emptied entry holds again
  EXPECT_EQ(index.Find(kOne, is(41)), 41);
  EXPECT_EQ(index.Find(kOther, is(4)), 4);
  EXPECT_EQ(index.Find(kNone, is(4)), 0);
}

TEST(ContentIndexTest, AFullTableHoldsNoMoreAndStillAnswers) {
  ContentIndex index(3, 10);
  for (int64_t number = 1; number <= 10; ++number)
    index.Add(static_cast<uint64_t>(number) << 40, number);
  int64_t found = 0;
  for (int64_t number = 1; number <= 10; ++number) {
    if (index.Find(static_cast<uint64_t>(number) << 40, [&](int64_t n) { return n == number; }) !=
        0) {
      ++found;
    }
  }
  EXPECT_GE(found, 3);
  EXPECT_LT(found, 10);
}

}  // namespace
}  // namespace morvex::inspect
