/*
 * Fills the host library's global slots before making its two start-up calls, and upper-cases
 * answers in place, changing just a to z, so a length of zero changes nothing.
 */
#include "config/host_support.h"

namespace morvex {

void LocalHostSupport::DMS_STRUPR(char* text, int64_t length) {
  for (int64_t i = 0; i < length; ++i) {
    if (text[i] >= 'a' && text[i] <= 'z') text[i] = static_cast<char>(text[i] - 'a' + 'A');
  }
}

void StartHostSupport(HostSupport& host) {
  DmsGlobalBlock& global = host.DMS_GLOBAL();
  global[0] = global[1] = global[2] = 1;
  global[5] = global[6] = global[10] = global[17] = 4;
  global[18] = 200;
  global[20] = 100;
  global[22] = global[31] = 0;
  global[29] = -1;
  host.DMS_WHRAMI();
  DmsDateAreas dates;
  host.DMS_CDATE(dates);
}

}  // namespace morvex
