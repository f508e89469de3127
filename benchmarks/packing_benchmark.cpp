// The packing of one data set into the WorkArea with the engine's pieces,
// apart from any file system.
#include <benchmark/benchmark.h>

#include <array>
#include <cstddef>
#include <vector>

#include "banks/lle_bank.h"
#include "banks/vle_bank.h"

namespace morvex {
namespace {

// A header of `components` components and `points` points read as the bank
// reads them, and its points, every value distinct.
struct DataSet {
  HeaderValues header;
  std::vector<PointValues> points;
};

DataSet MakeDataSet(int64_t components, int64_t points, int64_t kind_code, int64_t phases) {
  DataSet set;
  set.header[HeaderField::kComponentCount] = components;
  set.header[HeaderField::kKindCode] = kind_code;
  set.header[HeaderField::kPointCount] = points;
  set.header[HeaderField::kPhaseCount] = phases;
  for (int64_t i = 0; i < points; ++i) {
    PointValues point;
    for (size_t v = 0; v < kPointValueCount; ++v)
      point.real[v] = 0.001 * static_cast<double>(i + v);
    point[PointValue::kPhaseMask] = (int64_t{1} << phases) - 1;
    set.points.push_back(point);
  }
  return set;
}

// What the build does between reading a data set and writing its blocks: the
// packed header at the start element, then every point in the bank's order.
int64_t Pack(const MixtureBankDescription& bank, const DataSet& set, WorkArea& area,
             int64_t start_element) {
  std::array<std::byte, 64> packed_header{};
  EncodeFields(bank.packed_header, set.header, packed_header);
  area.SetBytes(
      start_element,
      std::span(packed_header).first(static_cast<size_t>(2 * bank.packed_header_elements)));
  PointPacker packer(area, start_element + bank.packed_header_elements);
  for (const PointValues& point : set.points) {
    PointSlots order;
    bank.packed_order(set.header, point[PointValue::kPhaseMask], &order);
    if (!PackPoint(order, point, packer)) break;  // the sets made here always fit
  }
  return packer.next();
}

// args: components, points
void BM_PackVleDataSet(benchmark::State& state) {
  DataSet set = MakeDataSet(state.range(0), state.range(1), 9, 0);
  WorkArea area;
  for (auto _ : state) benchmark::DoNotOptimize(Pack(VleBank(), set, area, 101));
  state.SetItemsProcessed(state.iterations() * state.range(1));  // points
}
BENCHMARK(BM_PackVleDataSet)->Args({3, 17})->Args({4, 150});

// args: components, points; three phases, all present
void BM_PackLleDataSet(benchmark::State& state) {
  DataSet set = MakeDataSet(state.range(0), state.range(1), 0, 3);
  WorkArea area;
  for (auto _ : state) benchmark::DoNotOptimize(Pack(LleBank(), set, area, 101));
  state.SetItemsProcessed(state.iterations() * state.range(1));
}
BENCHMARK(BM_PackLleDataSet)->Args({4, 17});

}  // namespace
}  // namespace morvex
