/*
 * Builds XML in one string, text_, while the stack open_ keeps the names of unclosed elements and
 * so sets both indentation and closing tags. Open pushes a name and Close pops it; Leaf leaves the
 * stack alone. Leaf and Comment pass their text through XmlText.
 */
#include "inspect/xml_writer.h"

#include "inspect/report.h"

namespace morvex::inspect {

std::string XmlText(std::string_view text) {
  const std::string utf8 = Utf8Text(text);
  std::string out;
  out.reserve(utf8.size());
  for (const char c : utf8) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\t':
      case '\n':
      case '\r':
        out += c;
        break;
      default:
        // Without the cast, UTF-8 bytes from 0x80 up would be negative where char is signed, and
        // be replaced too.
        if (static_cast<unsigned char>(c) < 0x20) {
          out += "\xEF\xBF\xBD";  // U+FFFD
        } else {
          out += c;
        }
    }
  }
  return out;
}

XmlWriter::XmlWriter() { text_ = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"; }

void XmlWriter::Indent() { text_.append(static_cast<size_t>(depth_) + open_.size(), ' '); }

void XmlWriter::Open(std::string_view name, std::string_view attributes) {
  Indent();
  text_ += '<';
  text_ += name;
  if (!attributes.empty()) {
    text_ += ' ';
    text_ += attributes;
  }
  text_ += ">\n";
  open_.emplace_back(name);
}

void XmlWriter::Close() {
  // Popped before Indent counts the stack, so both tags line up; an element must be open.
  const std::string name = std::move(open_.back());
  open_.pop_back();
  Indent();
  text_ += "</" + name + ">\n";
}

void XmlWriter::Leaf(std::string_view name, std::string_view text) {
  Indent();
  text_ += '<';
  text_ += name;
  text_ += '>';
  text_ += XmlText(text);
  text_ += "</";
  text_ += name;
  text_ += ">\n";
}

void XmlWriter::Comment(std::string_view text) {
  std::string safe = XmlText(text);
  // Searching again from the same place catches overlaps: "---" becomes "- --", then "- - -".
  for (size_t at = safe.find("--"); at != std::string::npos; at = safe.find("--", at)) {
    safe.replace(at, 2, "- -");
  }
  Indent();
  text_ += "<!-- " + safe + " -->\n";
}

void XmlWriter::Flush(std::ostream& out) {
  out.write(text_.data(), static_cast<std::streamsize>(text_.size()));
  text_.clear();
}

const std::string& XmlWriter::Finish() {
  while (!open_.empty()) Close();
  // After a Flush, only what was written since.
  return text_;
}

}  // namespace morvex::inspect
