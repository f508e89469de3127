/*
 * Tests of the pass check, which must refuse a bad pass with an exact report and create nothing.
 * The fixture names the lines of the name file F1, F2 and so on, puts a small export in memory
 * under each export line, and turns the InputError thrown by CheckPass into a string to compare. A
 * table of cases then spoils one such set-up at a time, and a separate test calls FindSharedFiles
 * directly. The tests on disk repeat the idea in a temporary folder, for what depends on real
 * folders, links and FIFOs.
 */
#include "config/pass_check.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "common/failure.h"
#include "common/mem_file_system.h"

namespace morvex {
namespace {

// Lines of the name file that name exports. The files of the other lines start out missing, the
// RunFile F1 included, and the first case below shows that a pass is accepted that way.
constexpr int kExportLines[] = {2, 7, 9, 10, 15, 16, 21, 22, 27, 28, 36, 37, 42, 43};

class PassCheckTest : public ::testing::Test {
 protected:
  // Also called by hand from the table test, so it has to give a complete starting state on an
  // empty name file and file system.
  void SetUp() override {
    for (int line = 1; line <= kNameFileLines; ++line) {
      names_.set_name(line, "F" + std::to_string(line));
    }
    // One count line of 0 in five columns: not empty, and without a zero byte, so it reads as
    // text.
    for (int line : kExportLines) files_.SetContents("F" + std::to_string(line), "    0\n");
  }

  // The report of the check, or "" when the pass may be built.
  std::string Check(std::initializer_list<int> kinds) {
    KindSelection selected{};
    // Kinds count from 1 and the flags from 0, so kind 3 sets selected[2]. A number outside 1 to
    // kKindCount would write outside the array.
    for (int kind : kinds) selected[static_cast<size_t>(kind - 1)] = true;
    try {
      CheckPass(names_, files_, selected);
    } catch (const InputError& error) {
      // The report is copied into a string of its own because the error object ends with this
      // handler. An exception of another type is not caught here and fails the test.
      return std::string(error.report());
    }
    return "";
  }

  NameFile names_;
  MemFileSystem files_;
};

// The tail of each refusal. The table leaves it out of its expected reports, and the comparison
// adds it where a report is expected.
constexpr char kRefused[] = "; NOTHING OF THIS PASS IS WRITTEN";

TEST_F(PassCheckTest, RefusesAPassThatWouldLoseOrDoubleData) {
  struct Case {
    const char* what;
    // Changes the good state just before the check, so a case spells out only what differs from
    // it.
    std::function<void(NameFile&, MemFileSystem&)> given;
    std::initializer_list<int> kinds;
    std::string report;  // "" passes
  };
  // Positions in the reports count from 1: in the four bytes blank, blank, 0, 1 the zero is byte
  // 3, and the length is passed because a plain literal would end at that zero. In "    1\n" the
  // line end is byte 6. The file of 5000 x has its zero at byte 5001, past the 4096 bytes looked
  // at, so it is refused although it holds one.
  const Case cases[] = {
      {"every file as it should be",
       [](NameFile&, MemFileSystem&) {},
       {1, 2, 3, 4, 5, 6, 7, 8},
       ""},
      {"a missing export",
       [](NameFile&, MemFileSystem& f) { f.Remove("F9"); },
       {3},
       " INPUT ERROR: VLE MixtureInputFile F9 (MORVEX.NAM LINE 9): THE EXPORT CANNOT BE READ (NO "
       "SUCH FILE OR DIRECTORY)"},
      {"an export that is a bank file",
       [](NameFile&, MemFileSystem& f) { f.SetContents("F16", std::string("  \0\1", 4)); },
       {4},
       " INPUT ERROR: LLE ReferenceInputFile F16 (MORVEX.NAM LINE 16): BYTE 3 IS A ZERO BYTE, SO "
       "THIS IS NOT A TEXT EXPORT (A BANK FILE NAMED ON THE WRONG LINE?)"},
      {"a written file spelt as an export",
       [](NameFile& n, MemFileSystem&) { n.set_name(17, "./F16"); },
       {4},
       " INPUT ERROR: LLE ReferenceFile ./F16 (MORVEX.NAM LINE 17): IT IS THE SAME FILE AS LLE "
       "ReferenceInputFile F16 (MORVEX.NAM LINE 16), WHICH THE RUN READS; A BUILD WOULD WRITE "
       "OVER IT (IS A LINE OF THE NAME FILE MISSING OR ONE TOO MANY?)"},
      {"a written file linked to an export",
       [](NameFile&, MemFileSystem& f) { f.Link("F17", "F16"); },
       {4},
       " INPUT ERROR: LLE ReferenceFile F17 (MORVEX.NAM LINE 17): IT IS THE SAME FILE AS LLE "
       "ReferenceInputFile F16 (MORVEX.NAM LINE 16), WHICH THE RUN READS; A BUILD WOULD WRITE "
       "OVER IT (IS A LINE OF THE NAME FILE MISSING OR ONE TOO MANY?)"},
      {"the export of a kind not built",
       [](NameFile& n, MemFileSystem&) { n.set_name(11, "F15"); },
       {3},
       " INPUT ERROR: VLE ReferenceFile F15 (MORVEX.NAM LINE 11): IT IS THE SAME FILE AS LLE "
       "MixtureInputFile F15 (MORVEX.NAM LINE 15), WHICH THE RUN READS; A BUILD WOULD WRITE OVER "
       "IT (IS A LINE OF THE NAME FILE MISSING OR ONE TOO MANY?)"},
      {"the RunFile",
       [](NameFile& n, MemFileSystem&) { n.set_name(3, "F1"); },
       {1},
       " INPUT ERROR: STOFF.DAT F1 (MORVEX.NAM LINE 3): IT IS THE SAME FILE AS RunFile F1 "
       "(MORVEX.NAM LINE 1), WHICH THE RUN READS; A BUILD WOULD WRITE OVER IT (IS A LINE OF THE "
       "NAME FILE MISSING OR ONE TOO MANY?)"},
      {"two banks in one PointerFile",
       [](NameFile& n, MemFileSystem&) { n.set_name(18, "F12"); },
       {4},
       " INPUT ERROR: LLE PointerFile F12 (MORVEX.NAM LINE 18): IT IS THE SAME FILE AS VLE "
       "PointerFile F12 (MORVEX.NAM LINE 12), WHICH A BUILD WRITES TOO; A BUILD WOULD WRITE OVER "
       "IT (IS A LINE OF THE NAME FILE MISSING OR ONE TOO MANY?)"},
      {"one ReferenceFile for one reference export",
       [](NameFile& n, MemFileSystem&) {
         n.set_name(16, "F10");
         n.set_name(17, "F11");
       },
       {3, 4},
       ""},
      {"one ReferenceFile for two reference exports",
       [](NameFile& n, MemFileSystem&) { n.set_name(17, "F11"); },
       {3, 4},
       " INPUT ERROR: VLE ReferenceFile F11 (MORVEX.NAM LINE 11): IT IS THE SAME FILE AS LLE "
       "ReferenceFile F11 (MORVEX.NAM LINE 17), WHICH A BUILD WRITES TOO; A BUILD WOULD WRITE "
       "OVER IT (IS A LINE OF THE NAME FILE MISSING OR ONE TOO MANY?)"},
      {"a ReferenceFile of records",
       [](NameFile&, MemFileSystem& f) { f.SetContents("F11", std::string(76 * 10, ' ')); },
       {3},
       ""},
      {"a ReferenceFile of lines",
       [](NameFile&, MemFileSystem& f) { f.SetContents("F11", "    1\n"); },
       {3},
       " INPUT ERROR: VLE ReferenceFile F11 (MORVEX.NAM LINE 11): BYTE 6 IS A LINE END; A "
       "ReferenceFile HOLDS RECORDS WITHOUT LINE ENDS, SO THIS FILE IS NOT ONE (AN EXPORT NAMED "
       "ON THE WRONG LINE?)"},
      {"a binary file with a zero byte",
       [](NameFile&, MemFileSystem& f) { f.SetContents("F13", std::string(5000, 'x') + '\0'); },
       {3},
       " INPUT ERROR: VLE PackedDataFile F13 (MORVEX.NAM LINE 13): ITS FIRST 4096 BYTES HOLD NO "
       "ZERO BYTE; EVERY PackedDataFile DOES, SO THIS FILE IS NOT ONE (AN EXPORT NAMED ON THE "
       "WRONG LINE?)"},
      {"a short text in a binary role",
       [](NameFile&, MemFileSystem& f) { f.SetContents("F3", "x\n"); },
       {1},
       " INPUT ERROR: STOFF.DAT F3 (MORVEX.NAM LINE 3): ITS FIRST 2 BYTES HOLD NO ZERO BYTE; "
       "EVERY STOFF.DAT DOES, SO THIS FILE IS NOT ONE (AN EXPORT NAMED ON THE WRONG LINE?)"},
      {"companion files as the build writes them",
       [](NameFile&, MemFileSystem& f) {
         // The count takes five columns, and what stands in them need not be a plain number:
         // asterisks, a negative count and a CR before the line end pass too. The next case has "
         // 3", only four columns, and is refused.
         f.SetContents("F4", "    3\n   1 A\n");
         f.SetContents("F5", "*****\r\n");
         f.SetContents("F6", "   -1\n");
         f.SetContents("F3", std::string(1056, '\0'));
       },
       {1},
       ""},
      {"a companion file that is an export",
       [](NameFile&, MemFileSystem& f) { f.SetContents("F5", "   3\n   1 A\n"); },
       {1},
       " INPUT ERROR: STOFF.AS2 F5 (MORVEX.NAM LINE 5): ITS FIRST LINE IS NOT A COUNT LINE OF 5 "
       "COLUMNS; EVERY STOFF.AS2 BEGINS WITH ONE, SO THIS FILE IS NOT ONE (AN EXPORT NAMED ON THE "
       "WRONG LINE?)"},
      {"the ACT work files of an earlier build",
       [](NameFile&, MemFileSystem& f) {
         // An empty work file counts as left behind just as one with text does. The report lists
         // both files found and passes over F30, which does not exist.
         f.SetContents("F29", "");
         f.SetContents("F31", "x\n");
       },
       {3, 6},
       " INPUT ERROR: AN EARLIER ACT BUILD LEFT ITS WORK FILES; REMOVE THEM BEFORE THE NEXT ACT "
       "BUILD: ActWorkFile1 F29 (MORVEX.NAM LINE 29), ActWorkFile3 F31 (MORVEX.NAM LINE 31)"},
      {"ACT work files when ACT is not built",
       [](NameFile&, MemFileSystem& f) { f.SetContents("F29", ""); },
       {3, 4, 5, 7, 8},
       ""},
  };
  for (const Case& c : cases) {
    // The cases share one fixture object, so names, contents and links of the case before are
    // dropped first. SetUp must run before the case's own change, or it would write over that
    // change.
    names_ = NameFile();
    files_ = MemFileSystem();
    SetUp();
    c.given(names_, files_);
    EXPECT_EQ(Check(c.kinds), c.report.empty() ? "" : c.report + kRefused) << c.what;
    // No case puts a file at F12, the PointerFile of the VLE bank, so if it exists here the check
    // made it.
    EXPECT_FALSE(files_.Exists("F12")) << c.what << ": the check creates nothing";
  }
}

TEST_F(PassCheckTest, FindsEveryWrittenFileAnotherLineNames) {
  names_.set_name(17, "F16");
  names_.set_name(40, "F13");
  KindSelection all;
  // A KindSelection declared without braces holds no defined values until it is filled.
  all.fill(true);
  std::vector<SharedFile> shared = FindSharedFiles(names_, files_, all);
  ASSERT_EQ(shared.size(), 2u);
  EXPECT_EQ(shared[0].Text(),
            "VLE PackedDataFile F13 (MORVEX.NAM LINE 13) IS THE SAME FILE AS GLE PackedDataFile "
            "F13 (MORVEX.NAM LINE 40), WHICH A BUILD WRITES TOO");
  EXPECT_EQ(shared[1].Text(),
            "LLE ReferenceFile F16 (MORVEX.NAM LINE 17) IS THE SAME FILE AS LLE ReferenceInputFile "
            "F16 (MORVEX.NAM LINE 16), WHICH THE RUN READS");
}

// On the machine's own disk: a folder named as an export, and a bank file
// that is a link to an export.
TEST(PassCheckOnDiskTest, RefusesAFolderAsExportAndALinkToAnExport) {
  namespace fs = std::filesystem;
  std::string pattern = (fs::temp_directory_path() / "morvex-pass-XXXXXX").string();
  // mkdtemp replaces the X's in the buffer itself, so the path can be taken from pattern only
  // after this call.
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const fs::path folder = pattern;
  NameFile names;
  for (int line = 1; line <= kNameFileLines; ++line) {
    names.set_name(line, (folder / ("F" + std::to_string(line))).string());
  }
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // check reads it.
  std::ofstream(folder / "F9") << "    0\n";
  fs::create_directory(folder / "F10");
  KindSelection vle{};
  // Only kind 3 is selected, so the exports of the other kinds may be missing. F9 is good, which
  // lets the check get as far as F10.
  vle[2] = true;
  std::string report;
  try {
    CheckPass(names, RealFileSystem(), vle);
  } catch (const InputError& error) {
    report = error.report();
  }
  EXPECT_EQ(report, " INPUT ERROR: VLE ReferenceInputFile " + (folder / "F10").string() +
                        " (MORVEX.NAM LINE 10): THE EXPORT CANNOT BE READ (IS A DIRECTORY); "
                        "NOTHING OF THIS PASS IS WRITTEN");

  // The folder has to go before a file can take its name. With F10 a proper export, the link is
  // the only thing left to refuse.
  fs::remove(folder / "F10");
  std::ofstream(folder / "F10") << "    0\n";
  // The target comes first: F14 is the link and F9 the export it leads to.
  fs::create_symlink(folder / "F9", folder / "F14");
  // Without this a second check that passes would leave the first report standing.
  report.clear();
  try {
    CheckPass(names, RealFileSystem(), vle);
  } catch (const InputError& error) {
    report = error.report();
  }
  EXPECT_NE(report.find("VLE DataSetIndexFile " + (folder / "F14").string() +
                        " (MORVEX.NAM LINE 14): IT IS THE SAME FILE AS VLE MixtureInputFile"),
            std::string::npos)
      << report;
  EXPECT_FALSE(fs::exists(folder / "F12")) << "the check creates nothing";
  fs::remove_all(folder);
}

// On the machine's own disk: a FIFO is refused without opening it (which
// would wait for a writer for ever), and two spellings of a bank file that
// does not exist yet are found to be one file.
TEST(PassCheckOnDiskTest, RefusesAFifoAndFindsOneFileSpelledTwoWays) {
  namespace fs = std::filesystem;
  std::string pattern = (fs::temp_directory_path() / "morvex-pass-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const fs::path folder = pattern;
  fs::create_directory(folder / "bank");
  // A second way into the same folder, used by the last check of this test.
  fs::create_directory_symlink(folder / "bank", folder / "link");
  NameFile names;
  for (int line = 1; line <= kNameFileLines; ++line) {
    names.set_name(line, (folder / ("F" + std::to_string(line))).string());
  }
  std::ofstream(folder / "F9") << "    0\n";
  std::ofstream(folder / "F10") << "    0\n";
  KindSelection vle{};
  vle[2] = true;
  // Captures by reference, so each call sees the names as they are changed further down.
  const auto check = [&]() -> std::string {
    try {
      CheckPass(names, RealFileSystem(), vle);
    } catch (const InputError& error) {
      return std::string(error.report());
    }
    return "";
  };

  fs::remove(folder / "F9");
  // mkfifo fails on a name that exists, hence the removal before it.
  ASSERT_EQ(mkfifo((folder / "F9").c_str(), 0600), 0);
  EXPECT_EQ(check(), " INPUT ERROR: VLE MixtureInputFile " + (folder / "F9").string() +
                         " (MORVEX.NAM LINE 9): IT IS A FIFO (NAMED PIPE), NOT A REGULAR FILE; "
                         "ONLY A REGULAR FILE IS READ AS AN EXPORT; NOTHING OF THIS PASS IS "
                         "WRITTEN");
  // Opening a FIFO for writing waits for a reader, so the stream below would hang if the FIFO were
  // still there.
  fs::remove(folder / "F9");
  std::ofstream(folder / "F9") << "    0\n";
  ASSERT_EQ(mkfifo((folder / "F13").c_str(), 0600), 0);
  EXPECT_EQ(check(), " INPUT ERROR: VLE PackedDataFile " + (folder / "F13").string() +
                         " (MORVEX.NAM LINE 13): IT IS A FIFO (NAMED PIPE), NOT A REGULAR FILE; "
                         "ONLY A REGULAR FILE IS OPENED AS A BANK FILE; NOTHING OF THIS PASS IS "
                         "WRITTEN");
  fs::remove(folder / "F13");

  // Neither file exists: one line names it through the link, the other
  // from the folder above with "..".
  names.set_name(13, (folder / "link" / "VLE.PAK").string());
  names.set_name(14, (folder / "bank" / ".." / "link" / ".." / "bank" / "VLE.PAK").string());
  EXPECT_NE(check().find("VLE PackedDataFile " + (folder / "link" / "VLE.PAK").string() +
                         " (MORVEX.NAM LINE 13): IT IS THE SAME FILE AS VLE DataSetIndexFile"),
            std::string::npos);
  EXPECT_FALSE(fs::exists(folder / "bank" / "VLE.PAK")) << "the check creates nothing";
  fs::remove_all(folder);
}

}  // namespace
}  // namespace morvex
