/*
 * Turns the scenarios' byte notation into raw bytes, and raw bytes into a dump for failure
 * messages. DecodeHexBytes starts one left-to-right scan in DecodeTokens, which calls itself at an
 * opening brace and collects that group in its own buffer before repeating it. Nested calls share
 * the text position and line number, so a mistake at any depth is reported with its line.
 */
#include "support/hex_bytes.h"

#include <bit>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace morvex::testing {
namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Writes the lowest byte first: -2 in width 2 gives FE FF. A width above 8 would shift by 64 bits
// or more, which is undefined.
void AppendLittleEndian(std::string* bytes, uint64_t value, int width) {
  for (int i = 0; i < width; ++i) bytes->push_back(static_cast<char>(value >> (8 * i)));
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Decodes from text[*i] on until the end or a "}" that closes a group.
bool DecodeTokens(std::string_view text, size_t* at, int* at_line, bool in_group,
                  std::string* bytes, std::string* error);

bool DecodeTokens(std::string_view text, size_t* at, int* at_line, bool in_group,
                  std::string* bytes, std::string* error) {
  size_t& i = *at;
  int& line = *at_line;
  auto fail = [&](const std::string& why) {
    *error = "line " + std::to_string(line) + ": " + why;
    return false;
  };
  while (i < text.size()) {
    char c = text[i];
    // Newlines are counted only here: a comment stops before its newline, and quoted text may not
    // contain one.
    if (c == '\n') ++line;
    if (IsSpace(c)) {
      ++i;
      continue;
    }
    if (c == '#') {
      while (i < text.size() && text[i] != '\n') ++i;
      continue;
    }
    if (c == '{') {
      ++i;
      std::string group;
      // The nested call moves i and line past the closing brace; its error is passed up as it
      // stands.
      if (!DecodeTokens(text, &i, &line, true, &group, error)) return false;
      size_t repeat = 1;
      // The star must touch the brace; after a space it would start a token of its own and fail as
      // a byte group.
      if (i < text.size() && text[i] == '*') {
        size_t end = ++i;
        while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
        if (end == i) return fail("a group's repeat needs a count");
        repeat = std::strtoull(std::string(text.substr(i, end - i)).c_str(), nullptr, 10);
        i = end;
      }
      for (size_t r = 0; r < repeat; ++r) bytes->append(group);
      continue;
    }
    if (c == '}') {
      if (!in_group) return fail("\"}\" closes no group");
      ++i;
      return true;
    }
    if (c == '"') {
      ++i;
      while (i < text.size() && text[i] != '"') {
        // Skipping the backslash takes the next character literally, so an escaped quote does not
        // end the text.
        if (text[i] == '\\' && i + 1 < text.size()) ++i;
        if (text[i] == '\n') return fail("unterminated text");
        bytes->push_back(text[i++]);
      }
      if (i >= text.size()) return fail("unterminated text");
      ++i;
      continue;
    }
    // The token is never empty, as spaces, # and } were handled above, so token[0] exists.
    // Stopping at } lets {03} close without a space.
    size_t end = i;
    while (end < text.size() && !IsSpace(text[end]) && text[end] != '#' && text[end] != '}') ++end;
    std::string token(text.substr(i, end - i));
    i = end;
    if (token[0] == '@') {
      size_t want = std::strtoull(token.c_str() + 1, nullptr, 10);
      // Inside a group, bytes is the group's own buffer, so the count starts at its opening brace.
      if (bytes->size() != want) {
        return fail("offset check " + token + " but " + std::to_string(bytes->size()) +
                    " bytes come before it");
      }
      continue;
    }
    size_t colon = token.find(':');
    if (colon != std::string::npos) {
      std::string type = token.substr(0, colon);
      std::string value = token.substr(colon + 1);
      char* value_end = nullptr;
      if (type == "f32" || type == "f64") {
        double real = std::strtod(value.c_str(), &value_end);
        if (*value_end != '\0') return fail("bad real " + token);
        if (type == "f32") {
          // Parsed again as a float, since rounding to double and then to float can miss the
          // nearest float.
          AppendLittleEndian(bytes, std::bit_cast<uint32_t>(std::strtof(value.c_str(), nullptr)),
                             4);
        } else {
          AppendLittleEndian(bytes, std::bit_cast<uint64_t>(real), 8);
        }
        continue;
      }
      long long integer = std::strtoll(value.c_str(), &value_end, 10);
      if (value.empty() || *value_end != '\0') return fail("bad integer " + token);
      int width = type == "i8" ? 1 : type == "i16" ? 2 : type == "i32" ? 4 : type == "i64" ? 8 : 0;
      if (width == 0) return fail("unknown type " + type);
      AppendLittleEndian(bytes, static_cast<uint64_t>(integer), width);
      continue;
    }
    size_t star = token.find('*');
    std::string digits = token.substr(0, star);
    if (digits.empty() || digits.size() % 2 != 0) return fail("bad byte group " + token);
    std::string group;
    for (size_t d = 0; d < digits.size(); d += 2) {
      int high = HexDigit(digits[d]);
      int low = HexDigit(digits[d + 1]);
      if (high < 0 || low < 0) return fail("bad byte group " + token);
      group.push_back(static_cast<char>(high * 16 + low));
    }
    size_t repeat = 1;
    if (star != std::string::npos) {
      auto [ptr, ec] =
          std::from_chars(token.data() + star + 1, token.data() + token.size(), repeat);
      // Leftover characters are refused: 00*3x stops at x. A count of 0 is accepted and adds
      // nothing.
      if (ec != std::errc() || ptr != token.data() + token.size()) {
        return fail("bad repeat " + token);
      }
    }
    for (size_t r = 0; r < repeat; ++r) bytes->append(group);
  }
  if (in_group) return fail("a group is not closed");
  return true;
}

}  // namespace

bool DecodeHexBytes(std::string_view text, std::string* bytes, std::string* error) {
  bytes->clear();
  size_t at = 0;
  int line = 1;
  return DecodeTokens(text, &at, &line, false, bytes, error);
}

std::string DumpBytes(std::string_view bytes, size_t from, size_t count) {
  std::string dump;
  // Rows start at multiples of 16 and are shown whole: from 20 with count 10 gives start 16 and
  // stop 30, yet bytes 16 to 31 are printed if present.
  size_t start = from - from % 16;
  size_t stop = std::min(bytes.size(), from + count);
  for (size_t row = start; row < stop; row += 16) {
    char head[32];
    std::snprintf(head, sizeof head, "%08zx ", row);
    dump += head;
    std::string text;
    for (size_t k = row; k < row + 16 && k < bytes.size(); ++k) {
      char hex[4];
      // The cast prevents sign extension where char is signed; hex has room for just a space, two
      // digits and the terminator.
      std::snprintf(hex, sizeof hex, " %02x", static_cast<unsigned char>(bytes[k]));
      dump += hex;
      unsigned char b = static_cast<unsigned char>(bytes[k]);
      text += (b >= 32 && b < 127) ? static_cast<char>(b) : '.';
    }
    dump += "  |" + text + "|\n";
  }
  return dump;
}

}  // namespace morvex::testing
