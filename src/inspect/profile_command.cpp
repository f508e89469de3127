// morvex-inspect profile: the profile of quantities and units in force,
// exactly as it was read, for a keeper to copy beside the name file and edit.
#include <CLI/CLI.hpp>
#include <ostream>

#include "inspect/command_table.h"
#include "inspect/profile.h"

namespace morvex::inspect {
namespace {

CommandRun AddProfile(CLI::App& /*command*/, CommonOptions& /*common*/) {
  return [](const Invocation& invocation) {
    const Profile profile = invocation.ChosenProfile();
    PrintProfile(profile, invocation.out);
    invocation.err << "morvex-inspect: the profile in force is "
                   << ProfileSourceText(profile.source()) << '\n';
    return 0;
  };
}

}  // namespace

const CommandRow kProfileCommand{
    "profile",
    "profile: the profile of quantities and units in force (--profile FILE, else\n"
    "morvex-profile.json beside the name file, else the built-in one), as it reads;\n"
    "copy it beside the name file and edit it to give the bank's fields other meanings",
    AddProfile};

}  // namespace morvex::inspect
