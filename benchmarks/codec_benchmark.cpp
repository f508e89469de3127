// The fixed-column codec on the fields the exports are made of: one F10.4
// and one I5 field, a whole VLE header line taken as the bank takes it, and
// an F8.4 field written as the companion files write it.
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>

#include "banks/vle_bank.h"
#include "common/columns.h"

namespace morvex {
namespace {

void BM_ReadRealFieldF10_4(benchmark::State& state, std::string_view field) {
  for (auto _ : state) benchmark::DoNotOptimize(ReadRealField(field, 4));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK_CAPTURE(BM_ReadRealFieldF10_4, with_point, "  298.1500");
BENCHMARK_CAPTURE(BM_ReadRealFieldF10_4, implied_decimals, "   2981500");

void BM_ReadIntegerFieldI5(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(ReadIntegerField("  123"));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ReadIntegerFieldI5);

// A header of three components, its values taken in the order and with the
// checks of the VLE bank's header steps.
void BM_ReadVleHeaderLine(benchmark::State& state) {
  const MixtureBankDescription& bank = VleBank();
  const Layout layout = Layout::Parse(bank.header_layout);
  // n, kindCode, np | headerValue | headerNumber, 3 components | 2 not kept | 2 short values
  const std::string line =
      std::string("39 17") + "    101.33" + "  412  118 2207 9981" + "    0     0" + " 417   23";
  const TextPosition at{"VLE MixtureInputFile", "vle.txt", 1};
  for (auto _ : state) {
    FieldReader reader(line, layout, at);
    HeaderValues values;
    for (const HeaderStep& step : bank.header_steps) {
      switch (step.read) {
        case HeaderRead::kInteger:
          values[step.field] = reader.Integer().OrThrow();
          break;
        case HeaderRead::kShort:
          values[step.field] = reader.Integer16().OrThrow();
          break;
        case HeaderRead::kReal:
          values.Real(step.field) = reader.Real().OrThrow();
          break;
        case HeaderRead::kComponents:
          for (int64_t slot = 0; slot < values[HeaderField::kComponentCount]; ++slot) {
            values.integer[static_cast<size_t>(step.field) + static_cast<size_t>(slot)] =
                reader.Integer().OrThrow();
          }
          break;
      }
    }
    benchmark::DoNotOptimize(values);
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(line.size() + 1));
}
BENCHMARK(BM_ReadVleHeaderLine);

void BM_WriteRealF8_4(benchmark::State& state) {
  std::string out;
  for (auto _ : state) {
    out.clear();
    AppendReal(&out, 0.34427, 8, 4);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WriteRealF8_4);

}  // namespace
}  // namespace morvex
