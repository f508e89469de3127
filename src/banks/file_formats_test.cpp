// Each bank's record lengths as the opening of its files selects them, as
// its builder's layout needs them and as common/file_formats.h tells them:
// one table, every copy checked against it.
#include "common/file_formats.h"

#include <gtest/gtest.h>

#include "banks/act_layout.h"
#include "banks/gle_bank.h"
#include "banks/he_bank.h"
#include "banks/lle_bank.h"
#include "banks/vle_bank.h"
#include "config/file_set.h"

namespace morvex {
namespace {

// The test below checks that positions 6, 7 and 8 of the descriptor agree, so reading position 8
// alone is enough.
int TableCode(BankKind kind) { return DescriptorOf(kind)[8]; }  // group 9

TEST(FileFormatsTest, EveryBankOpensItsFilesWithTheLengthsItsLayoutsTake) {
  const struct {
    BankKind kind;
    const MixtureBankDescription* bank;  // null for ACT
    int64_t packed_length;
    int64_t index_length;
  } cases[] = {
      {BankKind::kVle, &VleBank(), 2048, 96},  {BankKind::kLle, &LleBank(), 2048, 112},
      {BankKind::kHe, &HeBank(), 2048, 128},   {BankKind::kAct, nullptr, 16, 80},
      {BankKind::kGle, &GleBank(), 2048, 160}, {BankKind::kCpe, &CpeBank(), 2048, 128},
  };
  // The expectations don't stop the loop, so one run reports the mismatches of every bank,
  // labelled with the bank's code.
  for (const auto& c : cases) {
    const std::string_view code = BankCode(c.kind);
    // The three groups of a bank's files carry one table code.
    const KindDescriptor& descriptor = DescriptorOf(c.kind);
    EXPECT_EQ(descriptor[6], descriptor[7]) << code;
    EXPECT_EQ(descriptor[7], descriptor[8]) << code;
    EXPECT_EQ(PackedDataRecordLength(TableCode(c.kind)), c.packed_length) << code;
    EXPECT_EQ(DataSetIndexRecordLength(TableCode(c.kind)), c.index_length) << code;
    // ACT has no mixture description, so its own field tables are checked here; the continue keeps
    // the null bank from being dereferenced below.
    if (c.bank == nullptr) {
      for (const RecordField& field : kActIndexRecord) {
        EXPECT_LE(field.offset + BinaryTypeSize(field.type), c.index_length) << field.name;
      }
      EXPECT_LE(kActLineRecordField.offset + BinaryTypeSize(kActLineRecordField.type),
                c.packed_length);
      continue;
    }
    EXPECT_EQ(c.bank->index_record_length, c.index_length) << code;
    for (const BinaryField& field : c.bank->index_record) {
      // A field must end within the record but need not fill it: the last GLE field starts at 128,
      // takes 8 bytes and ends at 136 of 160.
      EXPECT_LE(field.offset + BinaryTypeSize(field.type), c.index_length) << code;
    }
  }
}

// The lengths are written out as literals, so changing a constant fails here until this test is
// changed too.
TEST(FileFormatsTest, TheFixedLengthsOfTheOtherFiles) {
  EXPECT_EQ(kStoffRecordLength, 1056);
  EXPECT_EQ(kJournalRecordLength, 72);
  EXPECT_EQ(kReferenceRecordLength, 76);
  EXPECT_EQ(kActWorkRecordLength, 65);
  EXPECT_EQ(kPointerRecordLength, 16);
}

// Elements and records count from 1, bytes from 0. An element takes 2 bytes and a 2048-byte record
// holds 256 of them, so element 256 starts at byte 510 and element 257 jumps to byte 2048, the
// start of record 2.
TEST(FileFormatsTest, AnElementLiesInItsBlockRecord) {
  const struct {
    int64_t element;
    int64_t record;
    uint64_t byte;
  } cases[] = {{1, 1, 0}, {2, 1, 2}, {256, 1, 510}, {257, 2, 2048}, {513, 3, 4096}};
  for (const auto& c : cases) {
    EXPECT_EQ(RecordOfElement(c.element), c.record) << c.element;
    EXPECT_EQ(ByteOfElement(c.element), c.byte) << c.element;
  }
}

}  // namespace
}  // namespace morvex
