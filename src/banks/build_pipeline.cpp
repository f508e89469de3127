#include "banks/build_pipeline.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <iterator>
#include <string_view>
#include <system_error>
#include <utility>

#include "common/failure.h"

namespace morvex {

void MixtureBatch::Clear() {
  data_sets.clear();
  findings.clear();
  fault.reset();
  text_.Shrink(0);
  packed_.clear();
}

void MixtureBatch::TakeFindings(PendingDataSet& set, FindingList* found) {
  set.findings_first = static_cast<uint32_t>(findings.size());
  set.findings_count = static_cast<uint32_t>(found->size());
  std::move(found->begin(), found->end(), std::back_inserter(findings));
  found->clear();
}

void MixtureBatch::Convert(int worker) {
  MixtureConverter& converter = converters_[static_cast<size_t>(worker)];
  const int64_t first_element = 1 + bank_.packed_header_elements;
  const size_t header_bytes = static_cast<size_t>(2 * bank_.packed_header_elements);
  const size_t index_bytes = static_cast<size_t>(bank_.index_record_length);
  TextPosition at = export_;
  PointValues point;  // every value a point keeps is read anew from its line
  MixtureExportReader& reader = converter.reader;
  FindingList& found = converter.found;
  reader.set_findings(&found);
  for (PendingDataSet& set : data_sets) {
    set.converted = false;
    // The build ends at the batch's first fault: nothing after it is stored.
    if (!set.for_workers || fault) continue;
    // The header line is read again here: what the reader noted of it is
    // left for what this reading notes.
    set.findings_count = 0;
    found.clear();
    LineCursor lines(Text(set));
    std::string_view line;
    lines.Next(&line);  // the header line
    // The reader read the header line's counts; it is read whole here, from
    // the values before it. A header line that cannot be read or lies beyond
    // the bank's limits ends the build: the writer reads it again and
    // reports it.
    at.line = set.header_line;
    if (reader.TryHeader(line, at, set.values, !lines.ended()) !=
        MixtureExportReader::HeaderOutcome::kRead) {
      set.header_plain = false;
      continue;
    }
    set.values = reader.values();
    const size_t header_findings = found.size();
    PointPacker packer(converter.area, first_element);
    bool fits = true;
    for (size_t i = 1; i < set.line_count && lines.Next(&line); ++i) {
      at.line = set.header_line + static_cast<int64_t>(i);
      if (std::optional<InputFault> line_fault =
              reader.ReadPoint(line, at, &point, !lines.ended())) {
        // The build ends at this line: the writer reports it from the fault
        // and what the reading noted up to it, with the elements of the
        // lines before it to see that they fit where it stores the data set.
        set.faulted = true;
        set.packed_elements = packer.next() - first_element;
        fault = std::move(line_fault);
        break;
      }
      if (!PackPoint(reader.PackedOrder(point), point, packer)) {
        fits = false;
        break;
      }
    }
    if (!fits) {
      // Too large from element 1 on, so also where the writer stores it: it
      // reads the data set again, to name the line where it overflows from
      // its own start element. Of what this reading noted it keeps the
      // header line's.
      found.resize(header_findings);
    } else if (!set.faulted) {
      const int64_t elements = packer.next() - first_element;
      const size_t first = packed_.size();
      const size_t point_bytes = static_cast<size_t>(2 * elements);
      packed_.resize(first + header_bytes + point_bytes + index_bytes);
      std::span<std::byte> bytes = std::span(packed_).subspan(first);
      EncodePackedHeader(bank_, set.values, bytes.first(header_bytes));
      std::span<const std::byte> points = converter.area.Elements(first_element, elements);
      if (point_bytes > 0) std::memcpy(bytes.data() + header_bytes, points.data(), point_bytes);
      EncodeIndexRecord(bank_, set.values, bytes.subspan(header_bytes + point_bytes, index_bytes));
      set.packed_first = first;
      set.packed_elements = elements;
      set.converted = true;
    }
    if (!found.empty()) TakeFindings(set, &found);
  }
}

}  // namespace morvex
