#include "inspect/cli.h"

#include <gtest/gtest.h>

#include <ios>
#include <sstream>
#include <streambuf>
#include <string>

namespace morvex::inspect {
namespace {

// A standard output that takes nothing, as a full disk or a closed pipe,
// and says so by an exception.
class RefusingOutput : public std::streambuf {
 protected:
  int overflow(int) override { return traits_type::eof(); }
};

TEST(RunInspect, AFailureTheCommandsDoNotReportIsReportedWithTheCommandAndStatus2) {
  RefusingOutput refusing;
  std::ostream out(&refusing);
  out.exceptions(std::ios::badbit);
  std::ostringstream err;
  char program[] = "morvex-inspect";
  char version[] = "--version";
  char* argv[] = {program, version, nullptr};
  EXPECT_EQ(RunInspect(2, argv, out, err), 2);
  EXPECT_TRUE(err.str().starts_with("morvex-inspect: --version: cannot go on: ")) << err.str();
  EXPECT_TRUE(err.str().ends_with("\n")) << err.str();
}

}  // namespace
}  // namespace morvex::inspect
