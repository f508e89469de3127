#include "inspect/export_sqlite.h"

#include <string>
#include <vector>

#include "inspect/command_arguments.h"
#include "inspect/inspector.h"

#if MORVEX_HAVE_SQLITE
#include <sqlite3.h>

#include <charconv>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <system_error>

#include "directory/component_directory.h"
#include "inspect/export_command.h"
#include "inspect/number_range.h"
#include "inspect/output_file.h"
#include "inspect/profile.h"
#endif

namespace morvex::inspect {

std::vector<BankKind> SqliteKindsOf(const std::string& what) {
  if (UpperCase(what) == "ALL") {
    std::vector<BankKind> kinds;
    for (int kind = 1; kind <= kKindCount; ++kind) kinds.push_back(static_cast<BankKind>(kind));
    return kinds;
  }
  std::vector<std::string> names;
  size_t start = 0;
  while (true) {
    const size_t comma = what.find(',', start);
    names.push_back(what.substr(start, comma == std::string::npos ? comma : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return KindsOf(names);
}

#if !MORVEX_HAVE_SQLITE

bool SqliteBuiltIn() { return false; }

int ExportSqlite(BankFiles&, const std::vector<BankKind>&, const std::string&, bool,
                 const ExportMeanings&) {
  throw UsageError(
      "--format sqlite: this morvex-inspect was built without SQLite, so it writes no "
      "database; use --format csv or json, or the Linux morvex-inspect");
}

#else

bool SqliteBuiltIn() { return true; }

namespace {

// One cell of a CSV export: its text, and whether it was quoted (a quoted
// cell is always a text).
struct Cell {
  std::string text;
  bool quoted = false;
};
using Row = std::vector<Cell>;

// A stream buffer that reads the CSV an export writes into it, row by row,
// as it comes: the memory it holds is one row. A row handler that throws
// stops the reading; Finish() passes its exception on (a stream would keep
// it to itself).
class CsvRows : public std::streambuf {
 public:
  explicit CsvRows(std::function<void(Row&)> on_row) : on_row_(std::move(on_row)) {}

  // The last row (one without its line end) and the handler's exception.
  void Finish() {
    if (!failed_ && (!row_.empty() || !cell_.text.empty() || cell_.quoted)) EndRow();
    if (failed_) std::rethrow_exception(failed_);
  }

 protected:
  int_type overflow(int_type c) override {
    if (!traits_type::eq_int_type(c, traits_type::eof())) Put(traits_type::to_char_type(c));
    return traits_type::not_eof(c);
  }
  std::streamsize xsputn(const char* text, std::streamsize count) override {
    for (std::streamsize i = 0; i < count; ++i) Put(text[i]);
    return count;
  }

 private:
  void Put(char c) {
    if (failed_) return;
    if (in_quotes_) {
      if (c != '"') {
        cell_.text += c;
      } else {
        in_quotes_ = false;
        quote_closed_ = true;
      }
      return;
    }
    if (c == '"') {
      // A quote right after a closing quote is a quote inside the cell.
      if (quote_closed_) cell_.text += '"';
      in_quotes_ = true;
      cell_.quoted = true;
      quote_closed_ = false;
      return;
    }
    quote_closed_ = false;
    if (c == ',') {
      row_.push_back(std::move(cell_));
      cell_ = Cell();
    } else if (c == '\n') {
      EndRow();
    } else if (c != '\r') {
      cell_.text += c;
    }
  }
  void EndRow() {
    row_.push_back(std::move(cell_));
    cell_ = Cell();
    try {
      on_row_(row_);
    } catch (...) {
      failed_ = std::current_exception();
    }
    row_.clear();
  }

  std::function<void(Row&)> on_row_;
  Row row_;
  Cell cell_;
  bool in_quotes_ = false;
  bool quote_closed_ = false;
  std::exception_ptr failed_;
};

// An SQL identifier: a table or column name, always quoted.
std::string Quoted(const std::string& name) {
  std::string quoted = "\"";
  for (char c : name) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + '"';
}

std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

class Database;

// The page cache of the database being built, in KiB: what the database
// holds in memory; the rest of it is in its file.
constexpr int kCacheKib = 8192;

// A prepared statement, its parameters bound anew for every row.
class Statement {
 public:
  Statement(Database& db, const std::string& sql);
  ~Statement() { sqlite3_finalize(statement_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // A CSV cell: empty and unquoted is NULL; a text column or a quoted cell
  // is text; otherwise an integer or a real where the whole cell reads as
  // one, else text.
  void Bind(int index, const Cell& cell, bool text) {
    const std::string& value = cell.text;
    if (!cell.quoted && value.empty()) {
      Check(sqlite3_bind_null(statement_, index));
      return;
    }
    if (!text && !cell.quoted) {
      const char* end = value.data() + value.size();
      int64_t integer = 0;
      auto [integer_end, integer_error] = std::from_chars(value.data(), end, integer);
      if (integer_error == std::errc() && integer_end == end) {
        Check(sqlite3_bind_int64(statement_, index, integer));
        return;
      }
      double real = 0;
      auto [real_end, real_error] = std::from_chars(value.data(), end, real);
      if (real_error == std::errc() && real_end == end) {
        Check(sqlite3_bind_double(statement_, index, real));
        return;
      }
    }
    Check(sqlite3_bind_text(statement_, index, value.data(), static_cast<int>(value.size()),
                            SQLITE_TRANSIENT));
  }
  void Bind(int index, int64_t value) { Check(sqlite3_bind_int64(statement_, index, value)); }
  void Bind(int index, const std::string& value) {
    Check(sqlite3_bind_text(statement_, index, value.data(), static_cast<int>(value.size()),
                            SQLITE_TRANSIENT));
  }
  void BindNull(int index) { Check(sqlite3_bind_null(statement_, index)); }

  // Runs it; the result code (SQLITE_DONE, or a constraint the row breaks).
  int Run() {
    const int result = sqlite3_step(statement_);
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
    return result;
  }
  void RunOrFail();

 private:
  void Check(int result);

  Database& db_;
  sqlite3_stmt* statement_ = nullptr;
};

// The database, built in the new file made for it beside the target. It is
// never read before it is complete and is thrown away whole on any failure,
// so it keeps no rollback journal and leaves syncing to the file's
// replacement: the memory it takes is its page cache, whatever the bank's
// size.
class Database {
 public:
  // Opens the empty file at `path` (an empty file is an empty database);
  // never creates one, so that only the file made for it is written.
  explicit Database(const std::string& path) {
    int flags = SQLITE_OPEN_READWRITE;
#ifdef SQLITE_OPEN_NOFOLLOW
    flags |= SQLITE_OPEN_NOFOLLOW;
#endif
    if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
      Fail("cannot open " + path + ": " + (db_ != nullptr ? sqlite3_errmsg(db_) : "no memory"));
    }
    Execute("PRAGMA locking_mode = EXCLUSIVE");
    Execute("PRAGMA journal_mode = OFF");
    Execute("PRAGMA synchronous = OFF");
    Execute("PRAGMA cache_size = " + std::to_string(-kCacheKib));
    Execute("PRAGMA foreign_keys = ON");
    Execute("BEGIN");
  }
  ~Database() { sqlite3_close_v2(db_); }
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  sqlite3* handle() const { return db_; }

  void Execute(const std::string& sql) {
    char* message = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
      const std::string text = message != nullptr ? message : sqlite3_errmsg(db_);
      sqlite3_free(message);
      Fail(text);
    }
  }

  // Commits the one transaction and closes the file (every statement on it
  // finalised before).
  void Close() {
    Execute("COMMIT");
    if (sqlite3_close(db_) != SQLITE_OK) Fail(sqlite3_errmsg(db_));
    db_ = nullptr;
  }

  [[noreturn]] void Fail(const std::string& what) const {
    throw UsageError("--format sqlite: " + what);
  }

 private:
  sqlite3* db_ = nullptr;
};

Statement::Statement(Database& db, const std::string& sql) : db_(db) {
  if (sqlite3_prepare_v2(db.handle(), sql.c_str(), -1, &statement_, nullptr) != SQLITE_OK) {
    db.Fail(sqlite3_errmsg(db.handle()));
  }
}
void Statement::Check(int result) {
  if (result != SQLITE_OK) db_.Fail(sqlite3_errmsg(db_.handle()));
}
void Statement::RunOrFail() {
  if (Run() != SQLITE_DONE) db_.Fail(sqlite3_errmsg(db_.handle()));
}

// "INSERT INTO table (a, b) VALUES (?, ?)".
std::string InsertInto(const std::string& table, const std::vector<std::string>& columns) {
  std::string names;
  std::string marks;
  for (const std::string& column : columns) {
    names += (names.empty() ? "" : ", ") + Quoted(column);
    marks += marks.empty() ? "?" : ", ?";
  }
  return "INSERT INTO " + Quoted(table) + " (" + names + ") VALUES (" + marks + ")";
}

// The text columns of a kind: the component directory's text fields, an
// entry's text. Every other column holds numbers.
bool IsTextColumn(BankKind kind, const std::string& column) {
  if (kind == BankKind::kComponentDirectory) {
    for (const RecordField& field : kStoffComponentRecord) {
      if (field.name == column) return field.type == BinaryType::kText;
    }
    return false;
  }
  return column == "text";
}

// One kind's CSV export: its columns by field name (the heading of an
// export by field names) and the headings its view takes (those of the
// export as asked).
struct ExportColumns {
  std::vector<std::string> names;
  std::vector<std::string> headings;
};

class SqliteWriter {
 public:
  SqliteWriter(BankFiles& files, const ExportMeanings& meanings, const std::string& path)
      : files_(files), meanings_(meanings), db_(path) {
    db_.Execute(
        "CREATE TABLE quantities (kind TEXT NOT NULL, kind_code INTEGER, field TEXT NOT NULL, "
        "quantity TEXT, symbol TEXT, unit TEXT, label TEXT, composition_slot INTEGER, phase "
        "TEXT, note TEXT, meaning TEXT)");
    db_.Execute("CREATE INDEX quantities_by_field ON quantities (kind, field, kind_code)");
  }

  void Add(BankKind kind) {
    switch (kind) {
      case BankKind::kComponentDirectory:
        AddFlat(kind, "components", "component_export", {});
        break;
      case BankKind::kJournal:
        AddFlat(kind, "journal_entries", "journal_export", {});
        break;
      case BankKind::kAct:
        AddFlat(kind, "act_lines", "act_export", {"setNumber", {"C3", "C4"}});
        AddReferences(kind);
        break;
      default:
        AddMixture(kind);
        AddReferences(kind);
        break;
    }
  }

  // The last index, and the database complete in its file, closed.
  void Finish() {
    db_.Execute(
        "CREATE INDEX data_set_components_by_component ON data_set_components "
        "(component, kind, data_set)");
    slots_.reset();
    db_.Close();
  }

 private:
  // The columns of `kind`'s CSV export (REFERENCE of `kind` where
  // `reference`): an export by field names of the first data set alone
  // (of none where the kind holds none) gives the names.
  ExportColumns ColumnsOf(BankKind kind, bool reference) {
    // Only the heading is kept: a reference export is read whole, as it
    // comes, without holding its rows.
    const auto heading = [&](const std::vector<int64_t>& numbers) {
      ExportColumns columns;
      CsvRows rows([&](Row& row) {
        if (!columns.names.empty()) return;
        for (Cell& cell : row) columns.names.push_back(std::move(cell.text));
      });
      std::ostream out(&rows);
      const ExportTarget target{"", &out, false};
      if (reference) {
        ExportReference(files_, kind, ExportFormat::kCsv, target, ExportMeanings{});
      } else {
        Export(files_, kind, RangeOf(numbers, kind), ExportFormat::kCsv, target, ExportMeanings{});
      }
      files_.DropReadCaches();
      rows.Finish();
      return columns;
    };
    if (reference) return heading({});
    try {
      return heading({1, 1});
    } catch (const UsageError&) {
      return heading({});  // the kind holds none: its heading alone (or the same report)
    }
  }

  // Runs `kind`'s CSV export as asked, its heading into `columns` and every
  // row to `on_row`.
  void ReadExport(BankKind kind, bool reference, ExportColumns& columns,
                  const std::function<void(Row&)>& on_row) {
    bool heading = true;
    CsvRows rows([&](Row& row) {
      if (heading) {
        heading = false;
        for (Cell& cell : row) columns.headings.push_back(std::move(cell.text));
        if (columns.headings.size() != columns.names.size()) {
          db_.Fail(KindName(kind) + ": the export's heading and its field names disagree");
        }
        return;
      }
      if (row.size() != columns.names.size()) {
        db_.Fail(KindName(kind) + ": a row of the export has " + std::to_string(row.size()) +
                 " cells, not " + std::to_string(columns.names.size()));
      }
      on_row(row);
    });
    std::ostream out(&rows);
    const ExportTarget target{"", &out, false};
    if (reference) {
      ExportReference(files_, kind, ExportFormat::kCsv, target, meanings_);
    } else {
      Export(files_, kind, RangeOf({}, kind), ExportFormat::kCsv, target, meanings_);
    }
    // The next export makes the caches it needs: none is kept for the rest
    // of the run.
    files_.DropReadCaches();
    rows.Finish();
  }

  // A table of `names` (the first the key), created.
  void CreateTable(BankKind kind, const std::string& table, const std::vector<std::string>& names,
                   const std::string& extra_columns, const std::string& keys) {
    std::string sql = "CREATE TABLE " + Quoted(table) + " (" + extra_columns;
    for (const std::string& name : names) {
      sql += Quoted(name) + (IsTextColumn(kind, name) ? " TEXT, " : " NUMERIC, ");
    }
    db_.Execute(sql + keys + ")");
  }

  // The view of a kind: its table's columns under the export's headings.
  void CreateView(const std::string& view, const std::vector<std::string>& selected,
                  const ExportColumns& columns, const std::string& from) {
    std::string sql = "CREATE VIEW " + Quoted(view) + " AS SELECT ";
    for (size_t i = 0; i < selected.size(); ++i) {
      sql += (i == 0 ? "" : ", ") + selected[i] + " AS " + Quoted(columns.headings[i]);
    }
    db_.Execute(sql + " FROM " + from);
  }

  // Records that `component` stands in `slot` of data set `data_set`.
  void AddComponent(BankKind kind, const Cell& data_set, int64_t slot, const Cell& component) {
    if (component.text.empty() || component.text == "0") return;
    if (!slots_) {
      slots_.emplace(db_,
                     InsertInto("data_set_components", {"kind", "data_set", "slot", "component"}));
    }
    slots_->Bind(1, KindName(kind));
    slots_->Bind(2, data_set, false);
    slots_->Bind(3, slot);
    slots_->Bind(4, component, false);
    const int result = slots_->Run();
    if (result == SQLITE_DONE) return;
    const int reason = sqlite3_extended_errcode(db_.handle());
    // An ACT set has its components on each of its lines: the first tells.
    if (reason == SQLITE_CONSTRAINT_PRIMARYKEY && kind == BankKind::kAct) return;
    db_.Fail(NumberedName(kind) + " " + data_set.text + ": component " + component.text +
             " of slot " + std::to_string(slot) +
             (reason == SQLITE_CONSTRAINT_FOREIGNKEY
                  ? " is no component of the directory"
                  : std::string(": ") + sqlite3_errmsg(db_.handle())));
  }

  // A kind whose CSV rows are its records (the directory, the journal, ACT's
  // lines): one table, the view over it. `slots` names the column of the
  // data set and those of its components, in slot order.
  struct ComponentSlots {
    std::string data_set;
    std::vector<std::string> components;
  };
  void AddFlat(BankKind kind, const std::string& table, const std::string& view,
               const ComponentSlots& slots) {
    ExportColumns columns = ColumnsOf(kind, false);
    CreateTable(kind, table, columns.names, "", "PRIMARY KEY (" + Quoted(columns.names[0]) + ")");
    if (kind == BankKind::kComponentDirectory) CreateSlotTable();
    Statement insert(db_, InsertInto(table, columns.names));
    std::vector<bool> text;
    std::vector<size_t> slot_columns;
    size_t data_set_column = 0;
    for (size_t i = 0; i < columns.names.size(); ++i) {
      text.push_back(IsTextColumn(kind, columns.names[i]));
      if (columns.names[i] == slots.data_set) data_set_column = i;
      for (const std::string& component : slots.components) {
        if (columns.names[i] == component) slot_columns.push_back(i);
      }
    }
    ReadExport(kind, false, columns, [&](Row& row) {
      for (size_t i = 0; i < row.size(); ++i) insert.Bind(static_cast<int>(i) + 1, row[i], text[i]);
      insert.RunOrFail();
      for (size_t slot = 0; slot < slot_columns.size(); ++slot) {
        AddComponent(kind, row[data_set_column], static_cast<int64_t>(slot) + 1,
                     row[slot_columns[slot]]);
      }
    });
    std::vector<std::string> selected;
    for (const std::string& name : columns.names) selected.push_back(Quoted(name));
    CreateView(view, selected, columns, Quoted(table) + " ORDER BY " + Quoted(columns.names[0]));
    AddQuantities(kind, columns.names);
  }

  void CreateSlotTable() {
    db_.Execute(
        "CREATE TABLE data_set_components (kind TEXT NOT NULL, data_set INTEGER NOT NULL, "
        "slot INTEGER NOT NULL, component INTEGER NOT NULL REFERENCES components (component), "
        "PRIMARY KEY (kind, data_set, slot))");
  }

  // A packed bank: its data sets (the index record's fields) and their
  // points in two tables, joined again by the view.
  void AddMixture(BankKind kind) {
    ExportColumns columns = ColumnsOf(kind, false);
    size_t split = 0;
    while (split < columns.names.size() && columns.names[split] != "point") ++split;
    if (split == columns.names.size())
      db_.Fail(KindName(kind) + ": the export has no point column");
    const std::vector<std::string> set_names(columns.names.begin(),
                                             columns.names.begin() + static_cast<long>(split));
    std::vector<std::string> point_names = {"dataSet"};
    point_names.insert(point_names.end(), columns.names.begin() + static_cast<long>(split),
                       columns.names.end());
    const std::string prefix = Lower(KindName(kind));
    const std::string sets = prefix + "_data_sets";
    const std::string points = prefix + "_points";
    CreateTable(kind, sets, set_names, "", "PRIMARY KEY (\"dataSet\")");
    CreateTable(kind, points, point_names, "",
                "PRIMARY KEY (\"dataSet\", \"point\"), FOREIGN KEY (\"dataSet\") REFERENCES " +
                    Quoted(sets) + " (\"dataSet\")");
    Statement insert_set(db_, InsertInto(sets, set_names));
    Statement insert_point(db_, InsertInto(points, point_names));
    std::vector<std::pair<size_t, int64_t> > slot_columns;  // column, slot
    size_t count_column = 0;
    for (size_t i = 0; i < split; ++i) {
      const std::string& name = set_names[i];
      if (name == "componentCount") count_column = i;
      if (name.rfind("componentNumber", 0) == 0) {
        slot_columns.emplace_back(i, std::stoll(name.substr(15)));
      }
    }
    std::string last_set;
    ReadExport(kind, false, columns, [&](Row& row) {
      if (row[0].text != last_set) {
        last_set = row[0].text;
        for (size_t i = 0; i < split; ++i) insert_set.Bind(static_cast<int>(i) + 1, row[i], false);
        insert_set.RunOrFail();
        const int64_t count = std::stoll(row[count_column].text);
        for (const auto& [column, slot] : slot_columns) {
          if (slot <= count) AddComponent(kind, row[0], slot, row[column]);
        }
      }
      if (row[split].text.empty()) return;  // a data set without points
      insert_point.Bind(1, row[0], false);
      for (size_t i = split; i < row.size(); ++i) {
        insert_point.Bind(static_cast<int>(i - split) + 2, row[i], false);
      }
      insert_point.RunOrFail();
    });
    std::vector<std::string> selected;
    for (const std::string& name : set_names) selected.push_back("d." + Quoted(name));
    for (size_t i = 1; i < point_names.size(); ++i)
      selected.push_back("p." + Quoted(point_names[i]));
    CreateView(prefix + "_export", selected, columns,
               Quoted(sets) + " AS d LEFT JOIN " + Quoted(points) +
                   " AS p ON p.\"dataSet\" = d.\"dataSet\" ORDER BY d.\"dataSet\", p.\"point\"");
    AddQuantities(kind, columns.names);
  }

  // A bank's reference entries, in the table of every bank's.
  void AddReferences(BankKind kind) {
    ExportColumns columns = ColumnsOf(kind, true);
    if (!references_created_) {
      references_created_ = true;
      CreateTable(BankKind::kJournal, "reference_entries", columns.names, "bank TEXT NOT NULL, ",
                  "PRIMARY KEY (bank, " + Quoted(columns.names[0]) + ")");
    }
    std::vector<std::string> names = {"bank"};
    names.insert(names.end(), columns.names.begin(), columns.names.end());
    Statement insert(db_, InsertInto("reference_entries", names));
    ReadExport(kind, true, columns, [&](Row& row) {
      insert.Bind(1, KindName(kind));
      for (size_t i = 0; i < row.size(); ++i) {
        insert.Bind(static_cast<int>(i) + 2, row[i],
                    IsTextColumn(BankKind::kJournal, names[i + 1]));
      }
      insert.RunOrFail();
    });
    std::vector<std::string> selected;
    for (const std::string& name : columns.names) selected.push_back(Quoted(name));
    // The bank's name is the program's own text ("VLE"), never the bank's.
    CreateView(Lower(KindName(kind)) + "_reference_export", selected, columns,
               "reference_entries WHERE bank = '" + KindName(kind) + "' ORDER BY " +
                   Quoted(columns.names[0]));
    if (!reference_quantities_) {
      reference_quantities_ = true;
      AddQuantities(std::nullopt, columns.names);
    }
  }

  // The profile's meaning of every field of the kind (none: REFERENCE), the
  // kind's own and each kind code's, as the profile describes them.
  void AddQuantities(std::optional<BankKind> bank, const std::vector<std::string>& names) {
    if (meanings_.profile == nullptr) return;
    const Profile& profile = *meanings_.profile;
    const ProfileKind kind = bank ? ProfileKindOf(*bank) : ProfileKind::kReference;
    Statement insert(
        db_, InsertInto("quantities", {"kind", "kind_code", "field", "quantity", "symbol", "unit",
                                       "label", "composition_slot", "phase", "note", "meaning"}));
    std::vector<std::optional<int64_t> > codes = {std::nullopt};
    for (int64_t code : profile.KindCodes(kind)) codes.emplace_back(code);
    const auto text = [](const Json& json, const char* key) -> std::optional<std::string> {
      if (!json.contains(key)) return std::nullopt;
      return json[key].is_string() ? json[key].get<std::string>() : json[key].dump();
    };
    for (size_t i = 1; i < names.size(); ++i) {
      if (names[i] == "point") continue;
      const Json own = profile.Describe(kind, names[i]);
      for (const std::optional<int64_t>& code : codes) {
        const Json meaning = code ? profile.Describe(kind, names[i], code) : own;
        if (code && meaning == own) continue;
        insert.Bind(1, std::string(ProfileKindName(kind)));
        if (code) insert.Bind(2, *code);
        insert.Bind(3, names[i]);
        int column = 4;
        for (const char* key :
             {"quantity", "symbol", "unit", "label", "component", "phase", "note", "meaning"}) {
          const std::optional<std::string> value = text(meaning, key);
          if (!value) {
            insert.BindNull(column++);
          } else if (std::string_view(key) == "component") {
            insert.Bind(column++, Cell{*value, false}, false);
          } else {
            insert.Bind(column++, *value);
          }
        }
        insert.RunOrFail();
      }
    }
  }

  BankFiles& files_;
  const ExportMeanings& meanings_;
  Database db_;
  std::optional<Statement> slots_;
  bool references_created_ = false;
  bool reference_quantities_ = false;
};

}  // namespace

int ExportSqlite(BankFiles& files, const std::vector<BankKind>& kinds, const std::string& path,
                 bool force, const ExportMeanings& meanings) {
  if (path.empty() || IsStandardOutput(path)) {
    throw UsageError("--format sqlite writes a database file: give it with --output FILE");
  }
  CheckOutputPath(files, path);
  if (files.file_system().TypeOf(path) != FileType::kMissing && !force) {
    throw UsageError(path + " is there already; --force replaces it");
  }
  WriteWholeByName(files.file_system(), path, [&](const std::string& new_path) {
    SqliteWriter writer(files, meanings, new_path);
    // The directory first: every data set's components refer to it.
    writer.Add(BankKind::kComponentDirectory);
    for (BankKind kind : kinds) {
      if (kind != BankKind::kComponentDirectory) writer.Add(kind);
    }
    writer.Finish();
  });
  return 0;
}

#endif

}  // namespace morvex::inspect
