// The services the program takes from the host support library of its
// platform: a block of global settings, two start-up calls and the
// upper-casing of answers. The interface is abstract so that tests can see
// what the program asked of it; LocalHostSupport is the program's own
// stand-in, which does no more than the program relies on.
#ifndef MORVEX_CONFIG_HOST_SUPPORT_H_
#define MORVEX_CONFIG_HOST_SUPPORT_H_

#include <array>
#include <cstdint>

namespace morvex {

// The library's global block, written as signed 8-byte slots.
using DmsGlobalBlock = std::array<int64_t, 32>;

// The eight areas that DMS_CDATE fills; the program never reads them.
struct DmsDateAreas {
  std::array<int64_t, 8> area{};
};

class HostSupport {
 public:
  virtual ~HostSupport() = default;
  virtual DmsGlobalBlock& DMS_GLOBAL() = 0;
  virtual void DMS_WHRAMI() = 0;
  virtual void DMS_CDATE(DmsDateAreas& areas) = 0;
  // Upper-cases `length` characters of `text` in place: a to z become A to Z,
  // every other character stays as it is.
  virtual void DMS_STRUPR(char* text, int64_t length) = 0;
};

class LocalHostSupport final : public HostSupport {
 public:
  DmsGlobalBlock& DMS_GLOBAL() override { return global_; }
  void DMS_WHRAMI() override {}
  void DMS_CDATE(DmsDateAreas& areas) override { areas = DmsDateAreas{}; }
  void DMS_STRUPR(char* text, int64_t length) override;

 private:
  DmsGlobalBlock global_{};
};

// The program's first step: fills the global slots it owns, then makes the
// two start-up calls. No result of these is used.
void StartHostSupport(HostSupport& host);

}  // namespace morvex

#endif  // MORVEX_CONFIG_HOST_SUPPORT_H_
