// A small writer of XML documents for the exports that leave the bank as
// XML: elements opened and closed in order, texts and comments escaped, the
// bank's texts (which may be Windows-1252) written as UTF-8.
#ifndef MORVEX_INSPECT_XML_WRITER_H_
#define MORVEX_INSPECT_XML_WRITER_H_

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace morvex::inspect {

// `text` as XML character data: UTF-8 (Windows-1252 converted as Utf8Text
// does), &, <, > and " escaped, and the control characters XML 1.0 cannot
// hold at all (all below 0x20 but tab, line feed and carriage return)
// replaced by U+FFFD.
std::string XmlText(std::string_view text);

class XmlWriter {
 public:
  // Starts the document with its XML declaration.
  XmlWriter();
  // A piece of a document to be put in one with Raw, no declaration, its
  // elements indented as at `depth`.
  explicit XmlWriter(int depth) : depth_(depth) {}

  // <name attributes>: `attributes` is written as it stands (the caller's
  // constant text).
  void Open(std::string_view name, std::string_view attributes = {});
  // The element opened last.
  void Close();
  // <name>text</name>, the text escaped.
  void Leaf(std::string_view name, std::string_view text);
  // <!-- text -->, a remark for people; "--", which a comment cannot hold,
  // is written "- -".
  void Comment(std::string_view text);

  // `xml`, a piece written by another writer, as it stands.
  void Raw(std::string_view xml) { text_ += xml; }

  // Writes what is written so far to `out` and forgets it, the elements
  // still open staying open: a long document need not be held whole.
  void Flush(std::ostream& out);

  // The document, every element closed.
  const std::string& Finish();

 private:
  void Indent();

  int depth_ = 0;
  std::string text_;
  std::vector<std::string> open_;
};

}  // namespace morvex::inspect

#endif  // MORVEX_INSPECT_XML_WRITER_H_
