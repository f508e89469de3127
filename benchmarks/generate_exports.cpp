// morvex_generate: writes a bench folder (see bench_exports.h) with large,
// valid exports of every kind.
//
//   morvex_generate [--scale=full|small] [--data-sets=N] [--act-lines=L]
//                   [--components=N] [--entries=N] [--seed=N] FOLDER
//
// full: 100000 data sets per packed bank, L = S = 32767 ACT lines, 9999
// components, 99998 journal and reference entries; small: a tenth of each.
// The options after --scale change one size.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>

#include "support/bench_exports.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: morvex_generate [--scale=full|small] [--data-sets=N] [--act-lines=L]\n"
               "                       [--components=N] [--entries=N] [--seed=N] FOLDER\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  using morvex::bench::ExportSizes;
  ExportSizes sizes = morvex::bench::FullSizes();
  std::string folder;
  try {
    for (int i = 1; i < argc; ++i) {
      std::string_view arg = argv[i];
      auto value = [&arg](std::string_view option) -> const char* {
        if (arg.substr(0, option.size()) != option) return nullptr;
        return arg.data() + option.size();
      };
      if (const char* scale = value("--scale=")) {
        std::string_view name = scale;
        if (name == "small") {
          sizes = morvex::bench::SmallSizes();
        } else if (name != "full") {
          return Usage();
        }
      } else if (const char* n = value("--data-sets=")) {
        sizes.data_sets = std::stoll(n);
      } else if (const char* l = value("--act-lines=")) {
        sizes.act_lines = std::stoll(l);
      } else if (const char* c = value("--components=")) {
        sizes.components = std::stoll(c);
      } else if (const char* e = value("--entries=")) {
        sizes.entries = std::stoll(e);
      } else if (const char* s = value("--seed=")) {
        sizes.seed = std::stoull(s);
      } else if (arg.substr(0, 2) == "--" || !folder.empty()) {
        return Usage();
      } else {
        folder = arg;
      }
    }
    if (folder.empty()) return Usage();
    morvex::bench::WriteBenchFolder(folder, sizes);
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "morvex_generate: %s\n", failure.what());
    return 1;
  }
  std::printf(
      "morvex_generate: %s holds %lld data sets per packed bank, %lld ACT lines, %lld components, "
      "%lld journal and reference entries (seed %llu)\n",
      folder.c_str(), static_cast<long long>(sizes.data_sets),
      static_cast<long long>(sizes.act_lines), static_cast<long long>(sizes.components),
      static_cast<long long>(sizes.entries), static_cast<unsigned long long>(sizes.seed));
  return 0;
}
