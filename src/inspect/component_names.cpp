/*
 * Indexes the text fields of the component directory by component number, so that numbers can be
 * labelled and texts looked up. The constructor does all the file reading and fills held_ and
 * texts_; the lookups afterwards work from those two alone. Texts are kept as spelled and compared
 * through ComparableText, both when repeats are dropped and when a search runs. ComponentNumbersOf
 * stands apart: it draws the numbers of a data set from its header values.
 */
#include "inspect/component_names.h"

#include <algorithm>
#include <cctype>

#include "directory/component_directory.h"
#include "inspect/records.h"

namespace morvex::inspect {
namespace {

// The text fields of a component record, in the record's order.
std::vector<const RecordField*> TextFields() {
  std::vector<const RecordField*> fields;
  for (const RecordField& field : kStoffComponentRecord) {
    if (field.type == BinaryType::kText) fields.push_back(&field);
  }
  return fields;
}

std::string Trimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

}  // namespace

std::string ComparableText(std::string_view text) {
  std::string comparable = Trimmed(text);
  // toupper is undefined for most negative arguments, and a byte above 127 is negative where char
  // is signed; hence the cast.
  for (char& c : comparable) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return comparable;
}

ComponentNames::ComponentNames(BankFiles& files) {
  const RecordSource stoff = SourceOf(files, BankKind::kComponentDirectory, FileRole::kStoffDat);
  built_ = stoff.exists && stoff.file != nullptr;
  if (!built_) return;
  stoff.file->CacheReads(size_t{1} << 20);
  const std::vector<const RecordField*> fields = TextFields();
  // Record 1 holds N+1: records beyond N+1 are left over from an earlier,
  // larger directory and name nothing, nor do numbers beyond the records the
  // file holds, whatever a damaged record 1 says.
  const std::optional<std::vector<std::byte>> header = stoff.Read(1);
  if (!header) return;
  // A count of 51 gives components 1 to 50, in records 2 to 51; with 40 whole records in the file
  // the loop stops at component 39. A count of 0 or less becomes 1, and the loop does not run.
  const int64_t last_record =
      std::clamp<int64_t>(DecodeInteger(*header, kStoffLastRecordField), 1, stoff.whole_records());
  // Record NR+1 holds component NR; records never written read as zeros and
  // name nothing.
  for (int64_t record = 2; record <= last_record; ++record) {
    std::optional<std::vector<std::byte>> bytes = stoff.Read(record);
    if (!bytes) break;
    if (std::all_of(bytes->begin(), bytes->end(), [](std::byte b) { return b == std::byte{0}; })) {
      continue;
    }
    // A record whose texts are all blank is still held: it goes into held_ here but gets no entry
    // in texts_.
    held_.insert(record - 1);
    std::vector<std::string> texts;
    for (const RecordField* field : fields) {
      std::string text = Trimmed(DecodeText(*bytes, *field));
      text.erase(std::remove(text.begin(), text.end(), '\0'), text.end());
      // The first spelling wins: after Water, a later WATER is dropped.
      const bool repeated = std::any_of(texts.begin(), texts.end(), [&](const std::string& own) {
        return ComparableText(own) == ComparableText(text);
      });
      if (!text.empty() && !repeated) texts.push_back(std::move(text));
    }
    if (!texts.empty()) texts_.emplace(record - 1, std::move(texts));
  }
}

const std::vector<std::string>& ComponentNames::TextsOf(int64_t number) const {
  // The shared empty vector lets a reference be returned for an unknown number too.
  static const std::vector<std::string> kNone;
  auto found = texts_.find(number);
  return found == texts_.end() ? kNone : found->second;
}

std::vector<int64_t> ComponentNames::Matching(std::string_view text) const {
  const std::string wanted = ComparableText(text);
  std::vector<int64_t> numbers;
  if (wanted.empty()) return numbers;
  for (const auto& [number, texts] : texts_) {
    if (std::any_of(texts.begin(), texts.end(),
                    [&](const std::string& own) { return ComparableText(own) == wanted; })) {
      numbers.push_back(number);
    }
  }
  return numbers;
}

std::string ComponentNames::Label(int64_t number) const {
  std::string label = std::to_string(number);
  const std::vector<std::string>& texts = TextsOf(number);
  for (size_t i = 0; i < texts.size(); ++i) label += (i == 0 ? " " : ", ") + texts[i];
  return label;
}

Json ComponentNames::Describe(std::span<const int64_t> numbers, bool joined) const {
  Json components = Json::array();
  for (int64_t number : numbers) {
    const std::vector<std::string>& texts = TextsOf(number);
    std::string together;
    for (const std::string& text : texts) together += (together.empty() ? "" : ", ") + text;
    // Every number asked for gets an entry, in the order given; one without texts shows an empty
    // string or an empty array.
    components.push_back({{"number", number}, {"texts", joined ? Json(together) : Json(texts)}});
  }
  return components;
}

std::string NotHeldWarning(int64_t component, const std::string& data_set) {
  return "component number " + std::to_string(component) + " of " + data_set +
         " is not held by the component directory";
}

std::vector<int64_t> ComponentNumbersOf(const MixtureBankDescription& bank,
                                        const HeaderValues& values) {
  std::vector<int64_t> numbers;
  const int64_t count = values[HeaderField::kComponentCount];
  // The bound also keeps the sum below inside the bank's component slots, whose enum values it
  // takes as consecutive: slot 2 reads kComponentNumber1 + 2.
  if (count < 0 || count > bank.component_slots) return numbers;
  for (int64_t slot = 0; slot < count; ++slot) {
    numbers.push_back(values[static_cast<HeaderField>(
        static_cast<int>(HeaderField::kComponentNumber1) + static_cast<int>(slot))]);
  }
  return numbers;
}

}  // namespace morvex::inspect
