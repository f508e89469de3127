// The rows of a long listing (list, dump) made from a file's records, read
// a piece at a time on this thread and made into rows on the workers
// (in_order.h), in the order of the records. The plain text is a table
// (streamed_table.h): its columns are measured in one pass over the
// records and the rows written in a second, so that no row is kept; JSON
// rows are written in one pass.
#ifndef MORVEX_INSPECT_RECORD_ROWS_H_
#define MORVEX_INSPECT_RECORD_ROWS_H_

#include <algorithm>
#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "inspect/in_order.h"
#include "inspect/records.h"
#include "inspect/report.h"
#include "inspect/streamed_table.h"

namespace morvex::inspect {

// Where the rows of one record go.
class RowSink {
 public:
  enum class Pass {
    kMeasure,  // the table's columns
    kWrite,    // the table's rows
    kJson,     // JSON objects
    kText,     // text of the rows' own, a blank line between two rows
  };

  // JSON rows as the JSON of the whole would show them: one object a line
  // (list), or spread over lines at a depth of 2 (dump).
  enum class JsonRows { kOneLine, kIndented };

  RowSink(Pass pass, JsonRows json_rows, size_t indent, TableColumns* measured,
          const TableColumns* columns, std::string* text)
      : pass_(pass),
        json_rows_(json_rows),
        indent_(indent),
        measured_(measured),
        columns_(columns),
        text_(text) {}

  // Whether the rows are wanted as JSON, or as text of their own (else
  // as table cells).
  bool json() const { return pass_ == Pass::kJson; }
  bool text() const { return pass_ == Pass::kText; }

  void Add(const std::vector<TableCell>& cells) {
    ++rows_;
    if (pass_ == Pass::kMeasure) {
      measured_->Measure(cells);
    } else {
      columns_->Append(cells, text_, indent_);
    }
  }
  void Add(const Json& row) {
    ++rows_;
    if (json_rows_ == JsonRows::kOneLine) {
      *text_ += ",\n    ";
      *text_ += JsonText(row);
      return;
    }
    *text_ += ",\n    ";
    for (char c : JsonText(row, 2)) {
      text_->push_back(c);
      if (c == '\n') text_->append("    ");
    }
  }

  void AddText(const std::string& text) {
    ++rows_;
    *text_ += '\n';
    *text_ += text;
  }

  int64_t rows() const { return rows_; }

 private:
  Pass pass_;
  JsonRows json_rows_;
  size_t indent_;
  TableColumns* measured_;
  const TableColumns* columns_;
  std::string* text_;
  int64_t rows_ = 0;
};

// `make(record, number, sink)` gives the rows of record `number` (a span
// of its bytes) to the sink, none or several; it runs on the workers and
// must only read what is shared.
template <typename MakeRows>
class RecordRows {
 public:
  // Records numbered from 1 by the rows lie at `first_record` + number - 1
  // of `records`; the text table has `headings`, indented by `indent`.
  RecordRows(const RecordSource& records, int64_t first_record, std::vector<std::string> headings,
             RowSink::JsonRows json_rows, size_t indent, MakeRows make)
      : records_(records),
        first_record_(first_record),
        headings_(std::move(headings)),
        json_rows_(json_rows),
        indent_(indent),
        make_(make) {}

  const std::vector<std::string>& headings() const { return headings_; }

  // The columns of the rows of records first to last; *rows counts them.
  TableColumns Measure(int64_t first, int64_t last, int64_t* rows) {
    TableColumns columns(headings_);
    *rows = Go(RowSink::Pass::kMeasure, first, last, &columns, nullptr);
    return columns;
  }
  // Writes the heading and the rows as `columns` lay them out.
  int64_t Write(int64_t first, int64_t last, const TableColumns& columns, std::ostream& out) {
    std::string heading;
    columns.Append(headings_, &heading, indent_);
    out << heading;
    return Go(RowSink::Pass::kWrite, first, last, nullptr, &columns, &out);
  }
  // Writes the rows as JSON objects, each after ",\n" but the first, which
  // comes after "\n".
  int64_t WriteJson(int64_t first, int64_t last, std::ostream& out) {
    return Go(RowSink::Pass::kJson, first, last, nullptr, nullptr, &out);
  }
  // Writes the rows' own texts, a blank line between two.
  int64_t WriteTexts(int64_t first, int64_t last, std::ostream& out) {
    return Go(RowSink::Pass::kText, first, last, nullptr, nullptr, &out);
  }

 private:
  // Records a piece takes: a few hundred KiB of records and their text.
  static constexpr int64_t kBytesPerPiece = int64_t{1} << 18;
  static constexpr size_t kPiecesInFlight = 16;

  class Piece : public InOrderPiece {
   public:
    RowSink::Pass pass = RowSink::Pass::kMeasure;
    RecordRows* rows = nullptr;
    const TableColumns* columns = nullptr;
    int64_t first = 0;  // the number of the first record
    ReadBytes bytes;
    std::optional<TableColumns> measured;
    std::string text;
    int64_t made = 0;

    void Work() override {
      text.clear();
      measured.emplace(rows->headings_);
      RowSink sink(pass, rows->json_rows_, rows->indent_, &*measured, columns, &text);
      const auto length = static_cast<size_t>(rows->records_.record_length());
      for (size_t at = 0; at + length <= bytes.size(); at += length) {
        rows->make_(std::span<const std::byte>(bytes).subspan(at, length),
                    first + static_cast<int64_t>(at / length), sink);
      }
      made = sink.rows();
    }
  };

  int64_t Go(RowSink::Pass pass, int64_t first, int64_t last, TableColumns* measured,
             const TableColumns* columns, std::ostream* out = nullptr) {
    const int64_t per_piece =
        std::max<int64_t>(1, kBytesPerPiece / std::max<int64_t>(records_.record_length(), 1));
    int64_t next = first;
    int64_t made = 0;
    RunInOrder<Piece>(
        kPiecesInFlight,
        [&](Piece& piece) {
          if (next > last) return false;
          const int64_t take = std::min(per_piece, last - next + 1);
          piece.pass = pass;
          piece.rows = this;
          piece.columns = columns;
          piece.first = next;
          ReadRecords(records_, first_record_ + next - 1, take, &piece.bytes);
          next += take;
          return true;
        },
        [&](Piece& piece) {
          if (pass == RowSink::Pass::kMeasure) {
            measured->Join(*piece.measured);
          } else if ((pass == RowSink::Pass::kJson || pass == RowSink::Pass::kText) && made == 0 &&
                     !piece.text.empty()) {
            // The first row has no separator before it.
            out->write(piece.text.data() + 1, static_cast<std::streamsize>(piece.text.size() - 1));
          } else {
            out->write(piece.text.data(), static_cast<std::streamsize>(piece.text.size()));
          }
          made += piece.made;
          return true;
        });
    return made;
  }

  const RecordSource& records_;
  int64_t first_record_;
  std::vector<std::string> headings_;
  RowSink::JsonRows json_rows_;
  size_t indent_;
  MakeRows make_;
};

template <typename MakeRows>
RecordRows<MakeRows> MakeRecordRows(const RecordSource& records, int64_t first_record,
                                    std::vector<std::string> headings, RowSink::JsonRows json_rows,
                                    size_t indent, MakeRows make) {
  return RecordRows<MakeRows>(records, first_record, std::move(headings), json_rows, indent, make);
}

}  // namespace morvex::inspect

#endif  // MORVEX_INSPECT_RECORD_ROWS_H_
