// export ALL --format sqlite on the demo bank and on a generated one, both
// built by the real program: the database is sound (integrity_check "ok",
// foreign_key_check empty), and every kind's view reads like the kind's CSV
// export: the same headings, the same rows in the same order, each value the
// one its CSV cell writes (a real read back from the cell's text to the
// same bits). The component slots are keyed: finding the data sets of a
// component through data_set_components gives what the export's rows say.
// find on the demo by every key, with the CAS registry number of water
// spoilt in the directory.
//
// The programs come from the environment as for the scenarios:
// MORVEX_BINARY, MORVEX_INSPECT_BINARY, MORVEX_RUNNER (the wine loader) and
// MORVEX_PLATFORM ("windows": the console's lines end with CR LF); absent,
// the ones built beside this test. So the Windows inspector's databases are
// read here by the Linux SQLite. A Windows inspector built without SQLite
// (its build could not fetch it) skips the database tests and says so.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "support/bench_exports.h"
#include "support/round_trip.h"

namespace fs = std::filesystem;

namespace morvex::testing {
namespace {

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Whether the programs under test are the Windows ones.
bool WindowsPrograms() {
  const char* platform = std::getenv("MORVEX_PLATFORM");
  return platform != nullptr && std::string(platform) == "windows";
}

// A text the console wrote, with the Windows program's CR LF as LF.
std::string ConsoleText(std::string text) {
  if (!WindowsPrograms()) return text;
  std::string lines;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' || i + 1 >= text.size() || text[i + 1] != '\n') lines += text[i];
  }
  return lines;
}

// Runs the inspector in `bank`; its status, standard output in *out, and
// its standard error in inspect.err (as LF lines).
int Inspect(const fs::path& bank, const std::string& arguments, std::string* out = nullptr) {
  const std::string command =
      "cd " + Quoted(bank.string()) + " && " +
      ProgramFromEnvironment("MORVEX_INSPECT_BINARY", MORVEX_INSPECT_BINARY) + " " + arguments +
      " > inspect.out 2> inspect.err";
  const int status = std::system(command.c_str());
  if (out != nullptr) *out = ConsoleText(ReadAll(bank / "inspect.out"));
  const std::string err = ConsoleText(ReadAll(bank / "inspect.err"));
  std::ofstream(bank / "inspect.err", std::ios::binary) << err;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Builds every kind of the exports in `bank` with the real program.
void Build(const fs::path& bank) {
  const std::string command =
      "cd " + Quoted(bank.string()) + " && printf " + Quoted("ALL\n1\n\n\n\n\n\n\n\n\n") + " | " +
      ProgramFromEnvironment("MORVEX_BINARY", MORVEX_BINARY) + " > build.out 2> build.err";
  ASSERT_EQ(std::system(command.c_str()), 0) << ReadAll(bank / "build.err");
}

// The rows of a CSV text, each a list of cells (quotes taken off).
using Table = std::vector<std::vector<std::string>>;
Table CsvTable(const std::string& text) {
  Table rows(1);
  std::string cell;
  bool quoted = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        cell += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        cell += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      rows.back().push_back(cell);
      cell.clear();
    } else if (c == '\n') {
      rows.back().push_back(cell);
      cell.clear();
      rows.emplace_back();
    } else {
      cell += c;
    }
  }
  rows.pop_back();  // after the last line end
  return rows;
}

class Database {
 public:
  explicit Database(const fs::path& path) {
    EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  }
  ~Database() { sqlite3_close(db_); }

  // The heading and the rows of `sql`, each value compared below as the
  // CSV cell that should hold it; *types the storage class of each cell.
  Table Query(const std::string& sql, std::vector<std::vector<int>>* types = nullptr) {
    Table rows;
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr), SQLITE_OK)
        << sql << ": " << sqlite3_errmsg(db_);
    if (statement == nullptr) return rows;
    const int columns = sqlite3_column_count(statement);
    rows.emplace_back();
    for (int i = 0; i < columns; ++i) rows.back().push_back(sqlite3_column_name(statement, i));
    while (sqlite3_step(statement) == SQLITE_ROW) {
      rows.emplace_back();
      if (types != nullptr) types->emplace_back();
      for (int i = 0; i < columns; ++i) {
        const unsigned char* text = sqlite3_column_text(statement, i);
        rows.back().push_back(text == nullptr ? "" : reinterpret_cast<const char*>(text));
        if (types != nullptr) types->back().push_back(sqlite3_column_type(statement, i));
      }
      if (types != nullptr) {
        // A real: the exact value, for the comparison with the cell.
        for (int i = 0; i < columns; ++i) {
          if ((*types).back()[static_cast<size_t>(i)] == SQLITE_FLOAT) {
            char exact[64];
            std::snprintf(exact, sizeof exact, "%.17g", sqlite3_column_double(statement, i));
            rows.back()[static_cast<size_t>(i)] = exact;
          }
        }
      }
    }
    sqlite3_finalize(statement);
    return rows;
  }

 private:
  sqlite3* db_ = nullptr;
};

// The view `view` against the CSV export `csv`: cell by cell.
void ExpectViewReadsLikeCsv(Database& db, const std::string& view, const std::string& csv) {
  std::vector<std::vector<int>> types;
  const Table rows = db.Query("SELECT * FROM \"" + view + "\"", &types);
  const Table expected = CsvTable(csv);
  ASSERT_FALSE(expected.empty()) << view;
  ASSERT_EQ(rows.size(), expected.size()) << view << ": rows";
  EXPECT_EQ(rows[0], expected[0]) << view << ": headings";
  for (size_t r = 1; r < rows.size(); ++r) {
    ASSERT_EQ(rows[r].size(), expected[r].size()) << view << " row " << r;
    for (size_t c = 0; c < rows[r].size(); ++c) {
      const std::string& cell = expected[r][c];
      const int type = types[r - 1][c];
      const std::string where = view + " row " + std::to_string(r) + " " + expected[0][c];
      if (type == SQLITE_NULL) {
        EXPECT_EQ(cell, "") << where;
      } else if (type == SQLITE_FLOAT) {
        EXPECT_EQ(std::strtod(rows[r][c].c_str(), nullptr), std::strtod(cell.c_str(), nullptr))
            << where << ": " << rows[r][c] << " against " << cell;
      } else {
        EXPECT_EQ(rows[r][c], cell) << where;
      }
    }
  }
}

class SqliteExport : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "morvex-sqlite-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    scratch_ = pattern;
  }
  void TearDown() override {
    if (!HasFailure()) fs::remove_all(scratch_);
  }

  // Skips the test where the inspector under test has no SQLite: only a
  // Windows build that could not fetch it (the Linux build needs it).
  void SkipWithoutSqlite(const fs::path& bank) {
    if (Inspect(bank, "export VLE --format sqlite --output probe.db") == 2 &&
        ReadAll(bank / "inspect.err").find("was built without SQLite") != std::string::npos) {
      ASSERT_TRUE(WindowsPrograms()) << "the Linux inspector must have SQLite";
      GTEST_SKIP() << "this Windows morvex-inspect was built without SQLite (it could not be "
                      "fetched): "
                   << ReadAll(bank / "inspect.err");
    }
    fs::remove(bank / "probe.db");
  }

  // The database of `bank` checked against its CSV exports, kind by kind.
  void ExpectDatabaseEqualsCsv(const fs::path& bank) {
    SkipWithoutSqlite(bank);
    if (IsSkipped()) return;
    ASSERT_EQ(Inspect(bank, "export ALL --format sqlite --output bank.db"), 0)
        << ReadAll(bank / "inspect.err");
    Database db(bank / "bank.db");
    EXPECT_EQ(db.Query("PRAGMA integrity_check"), (Table{{"integrity_check"}, {"ok"}}));
    EXPECT_EQ(db.Query("PRAGMA foreign_key_check").size(), 1u) << "a row breaks a key";
    const std::map<std::string, std::string> views = {{"component_export", "COMPONENT"},
                                                      {"journal_export", "JOURNAL"},
                                                      {"vle_export", "VLE"},
                                                      {"lle_export", "LLE"},
                                                      {"he_export", "HE"},
                                                      {"act_export", "ACT"},
                                                      {"gle_export", "GLE"},
                                                      {"cpe_export", "CPE"}};
    for (const auto& [view, kind] : views) {
      std::string csv;
      ASSERT_EQ(Inspect(bank, "export " + kind + " --format csv", &csv), 0) << kind;
      ExpectViewReadsLikeCsv(db, view, csv);
      if (kind == "COMPONENT" || kind == "JOURNAL") continue;
      ASSERT_EQ(Inspect(bank, "export REFERENCE " + kind + " --format csv", &csv), 0) << kind;
      std::string lower = kind;
      for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      ExpectViewReadsLikeCsv(db, lower + "_reference_export", csv);
    }
    // The data sets of a component by its key agree with the VLE rows.
    std::set<std::string> by_key;
    for (const auto& row : db.Query("SELECT data_set FROM data_set_components WHERE kind = 'VLE' "
                                    "AND component = (SELECT componentNumber1 FROM "
                                    "vle_data_sets WHERE dataSet = 1)")) {
      by_key.insert(row[0]);
    }
    std::set<std::string> by_rows = {"data_set"};
    for (const auto& row :
         db.Query("SELECT dataSet FROM vle_data_sets, (SELECT componentNumber1 AS c FROM "
                  "vle_data_sets WHERE dataSet = 1) WHERE c IN (componentNumber1, "
                  "componentNumber2, componentNumber3, componentNumber4)")) {
      if (row[0] != "dataSet") by_rows.insert(row[0]);
    }
    EXPECT_EQ(by_key, by_rows);
  }

  fs::path scratch_;
};

TEST_F(SqliteExport, TheDemoDatabaseEqualsItsCsvExports) {
  const fs::path bank = scratch_ / "demo";
  fs::copy(MORVEX_DEMO_DIR, bank, fs::copy_options::recursive);
  ASSERT_NO_FATAL_FAILURE(Build(bank));
  ExpectDatabaseEqualsCsv(bank);
}

TEST_F(SqliteExport, AGeneratedDatabaseEqualsItsCsvExports) {
  const fs::path bank = scratch_ / "generated";
  bench::ExportSizes sizes;
  sizes.data_sets = 60;
  sizes.act_lines = 80;
  sizes.components = 120;
  sizes.entries = 40;
  bench::WriteBenchFolder(bank, sizes);
  ASSERT_NO_FATAL_FAILURE(Build(bank));
  ExpectDatabaseEqualsCsv(bank);
}

// A database is written whole or not at all: an existing file stays without
// --force, standard output is refused, and so is a file of the bank.
TEST_F(SqliteExport, RefusesWhatItMustNotWrite) {
  const fs::path bank = scratch_ / "demo";
  fs::copy(MORVEX_DEMO_DIR, bank, fs::copy_options::recursive);
  ASSERT_NO_FATAL_FAILURE(Build(bank));
  SkipWithoutSqlite(bank);
  if (IsSkipped()) return;
  std::ofstream(bank / "old.db") << "mine";
  EXPECT_EQ(Inspect(bank, "export ALL --format sqlite --output old.db"), 2);
  EXPECT_NE(ReadAll(bank / "inspect.err").find("old.db is there already; --force replaces it"),
            std::string::npos)
      << ReadAll(bank / "inspect.err");
  EXPECT_EQ(ReadAll(bank / "old.db"), "mine");
  EXPECT_EQ(Inspect(bank, "export ALL --format sqlite --output -"), 2);
  EXPECT_EQ(Inspect(bank, "export ALL --format sqlite --output VLE.PAK"), 2);
  EXPECT_EQ(Inspect(bank, "export VLE --format sqlite --output old.db --force"), 0)
      << ReadAll(bank / "inspect.err");
  Database db(bank / "old.db");
  EXPECT_EQ(db.Query("SELECT count(*) FROM vle_data_sets"), (Table{{"count(*)"}, {"3"}}));
  // VLE alone: the directory as its key, no other bank.
  EXPECT_EQ(db.Query("SELECT count(*) FROM sqlite_schema WHERE name = 'he_export'"),
            (Table{{"count(*)"}, {"0"}}));
}

// The database is built in a file of its own beside the target: a build
// that fails part way (VLE.PAK cut short, after the directory went in)
// leaves no file behind and the old database as it was; one that succeeds
// leaves the database alone, no journal or other file of its making.
TEST_F(SqliteExport, AFailedBuildLeavesNothingAndASuccessfulOneOnlyTheDatabase) {
  const fs::path bank = scratch_ / "demo";
  fs::copy(MORVEX_DEMO_DIR, bank, fs::copy_options::recursive);
  ASSERT_NO_FATAL_FAILURE(Build(bank));
  std::ofstream(bank / "old.db") << "mine";
  const auto names = [&] {
    std::set<std::string> found;
    for (const auto& entry : fs::directory_iterator(bank)) {
      const std::string name = entry.path().filename().string();
      if (name != "inspect.out" && name != "inspect.err") found.insert(name);
    }
    return found;
  };
  const std::set<std::string> before = names();
  ASSERT_EQ(Inspect(bank, "export ALL --format sqlite --output new.db"), 0)
      << ReadAll(bank / "inspect.err");
  std::set<std::string> with_new = before;
  with_new.insert("new.db");
  EXPECT_EQ(names(), with_new);

  fs::resize_file(bank / "VLE.PAK", 100);
  EXPECT_EQ(Inspect(bank, "export ALL --format sqlite --output old.db --force"), 2);
  EXPECT_NE(ReadAll(bank / "inspect.err").find("VLE.PAK"), std::string::npos)
      << ReadAll(bank / "inspect.err");
  EXPECT_EQ(ReadAll(bank / "old.db"), "mine");
  EXPECT_EQ(Inspect(bank, "export ALL --format sqlite --output other.db"), 2);
  EXPECT_EQ(names(), with_new);
}

// find on the demo bank, whose water carries a CAS number with a wrong check
// digit (7732-18-4): every key, the CAS number with and without hyphens, the
// formula in another order, the system in any order, the condition through
// the profile; the spoilt number is reported and matches nothing.
TEST_F(SqliteExport, FindByEveryKey) {
  const fs::path bank = scratch_ / "demo";
  fs::copy(MORVEX_DEMO_DIR, bank, fs::copy_options::recursive);
  std::string stoff = ReadAll(bank / "stoff.txt");
  ASSERT_NE(stoff.find("7732-18-5"), std::string::npos);
  stoff.replace(stoff.find("7732-18-5"), 9, "7732-18-4");
  std::ofstream(bank / "stoff.txt", std::ios::binary) << stoff;
  ASSERT_NO_FATAL_FAILURE(Build(bank));
  const std::string ethanol_water =
      "VLE 1  2 ETHANOL, ETHYL ALCOHOL, 64-17-5, C2H6O + 1 WATER, 7732-18-4, H2O\n";
  const std::string ethanol = ethanol_water +
                              "ACT 1  2 ETHANOL, ETHYL ALCOHOL, 64-17-5, C2H6O + 1 WATER, "
                              "7732-18-4, H2O\n"
                              "ACT 9  2 ETHANOL, ETHYL ALCOHOL, 64-17-5, C2H6O + 7 N-HEXANE, "
                              "HEXANE, 110-54-3, C6H14\n"
                              "total  3 data sets\n";
  const std::string benzene_toluene =
      "VLE 3  4 BENZENE, 71-43-2, C6H6 + 5 TOLUENE, METHYLBENZENE, 108-88-3, C7H8\n"
      "CPE 1  4 BENZENE, 71-43-2, C6H6 + 5 TOLUENE, METHYLBENZENE, 108-88-3, C7H8\n"
      "total  2 data sets\n";
  struct Case {
    std::string arguments;
    int status;
    std::string out;
    std::string err;  // a part of standard error
  };
  const std::string spoilt =
      "component 1: the CAS registry number \"7732-18-4\" of T2 fails its check digit";
  const std::vector<Case> cases = {
      {"--cas 64-17-5", 0, ethanol, spoilt},
      {"--cas 64175", 0, ethanol, spoilt},
      {"--formula C2H5OH", 0, ethanol, ""},
      {"--formula c2h6o", 2, "", "is no formula"},
      {"--name 'ethyl alcohol'", 0, ethanol, ""},
      {"--number 2 --kind VLE", 0, ethanol_water + "total  1 data set\n", ""},
      {"--system toluene,benzene", 0, benzene_toluene, ""},
      {"--system 5,4", 0, benzene_toluene, ""},
      {"--with benzene --kind CPE", 0,
       "CPE 1  4 BENZENE, 71-43-2, C6H6 + 5 TOLUENE, METHYLBENZENE, 108-88-3, C7H8\ntotal  1 data "
       "set\n",
       ""},
      {"--system benzene --kind CPE", 0, "total  0 data sets\n", ""},
      {"--with ethanol --at 'P=100..102 kPa'", 0, ethanol_water + "total  1 data set\n", ""},
      {"--with ethanol --at 'P=2..3 bar'", 0, "total  0 data sets\n", ""},
      {"--cas 64-17-6", 2, "", "--cas 64-17-6 fails its check digit"},
      {"--cas 7732-18-4", 2, "", "--cas 7732-18-4 fails its check digit"},
      {"--cas 7732185", 2, "", "no component of STOFF.DAT matches"},
      {"--name nothing", 2, "", "no component of STOFF.DAT matches"},
      {"--at 'P=100 kPa'", 2, "", "expected SYMBOL=LOW..HIGH UNIT"},
      {"", 2, "", "find takes --cas"},
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(Inspect(bank, "find " + c.arguments, &out), c.status) << c.arguments;
    EXPECT_EQ(out, c.out) << c.arguments;
    const std::string err = ReadAll(bank / "inspect.err");
    if (c.err.empty()) {
      EXPECT_EQ(err, "") << c.arguments;
    } else {
      EXPECT_NE(err.find(c.err), std::string::npos) << c.arguments << ": " << err;
    }
  }
  // JSON for programs: the same data sets.
  std::string json;
  ASSERT_EQ(Inspect(bank, "find --cas 64-17-5 --json", &json), 0);
  EXPECT_NE(json.find("\"total\":3"), std::string::npos) << json;
  EXPECT_NE(json.find("{\"kind\":\"ACT\",\"dataSet\":9,"), std::string::npos) << json;
}

}  // namespace
}  // namespace morvex::testing
