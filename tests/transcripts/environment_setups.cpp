// The variables brox reads, as a user may set them: every reason there is no home, the override
// and the two switches set to nothing.

#include "fixtures.h"
#include "home_files.h"
#include "setups.h"

namespace brox_test {
namespace {
namespace fs = std::filesystem;

// Stands above kWithoutAHome because that list copies it while it is being initialised. The
// anonymous namespace keeps it apart from the constant of the same name in delivery_setups.cpp.
const std::string S(kSessionId);

// What each command says where the variables leave no home that can serve.
const std::vector<Step> kWithoutAHome = {session_status(), session_status({"--json"}), stop(S),
                                         remind("1.10.9")};

}  // namespace

// In .env, std::nullopt takes a variable away, while an empty string leaves it set to nothing;
// several setups turn on that difference. <home> stands for the directory the setup was laid in.
// with() and without() vary the variables for one step on top of .env: in home_tilde the first
// steps run with ~, and later ones with ~/zub, then ~/zub and no HOME, then ~other/zub.
std::vector<Setup> environment_setups() {
    // Two setups depend on what they do not lay. home_parent_missing lays nothing, so
    // <home>/no/such is absent, and with HOME at <home>/nobody the fallback <home>/nobody/.zub
    // lacks its parent as well. home_under_home lays the changelog alone, so there is no .zub
    // until the Stop makes it; calling lay_home there would add a perch and a sentinel the case
    // must not have.
    return {
        {.name = "home_unset",
         .about = "home unusable: neither ZUB_HOME nor HOME is set",
         .lay = [](const fs::path& h) { lay_home(h); },
         .env = {{"ZUB_HOME", std::nullopt}, {"HOME", std::nullopt}},
         .steps = kWithoutAHome},
        {.name = "home_variables_empty",
         .about = "home unusable: ZUB_HOME and HOME set to nothing, which counts as unset",
         .lay = [](const fs::path& h) { lay_home(h); },
         .env = {{"ZUB_HOME", ""}, {"HOME", ""}},
         .steps = {session_status(), stop(S), remind("1.10.9"),
                   session_status().without("ZUB_HOME")}},
        {.name = "home_tilde",
         .about = "home unusable: ZUB_HOME begins with a ~ no shell expanded; the fix names the "
                  "absolute path where HOME says it",
         .lay = [](const fs::path& h) { lay_home(h); },
         .env = {{"ZUB_HOME", "~"}},
         .steps = {session_status(), session_status({"--json"}), stop(S), remind("1.10.9"),
                   session_status().with("ZUB_HOME", "~/zub"),
                   session_status().with("ZUB_HOME", "~/zub").without("HOME"),
                   session_status().with("ZUB_HOME", "~other/zub")}},
        {.name = "home_relative",
         .about = "home unusable: ZUB_HOME is a relative path",
         .lay = [](const fs::path& h) { lay_home(h); },
         .env = {{"ZUB_HOME", "zub-home"}},
         .steps = kWithoutAHome},
        {.name = "home_not_a_directory",
         .about = "home unusable: ZUB_HOME names a file, and so does $HOME/.zub",
         .lay =
             [](const fs::path& h) {
                 // Met by the steps that keep ZUB_HOME, which names this file. lay_home is not
                 // called, as no home is meant to be usable here.
                 write_file(h / "home-file", "");
                 // Met by the steps that drop ZUB_HOME and so fall back to $HOME/.zub. Without
                 // this file the Stop could make a directory of that name and the fallback would
                 // work.
                 write_file(h / ".zub", "");
             },
         .env = {{"ZUB_HOME", "<home>/home-file"}},
         .steps = {session_status(), stop(S), remind("1.10.9"),
                   session_status().without("ZUB_HOME"), stop(S).without("ZUB_HOME")}},
        {.name = "home_parent_missing",
         .about = "home unusable: the home cannot be made, as its parent does not exist",
         .env = {{"ZUB_HOME", "<home>/no/such/home"}},
         .steps = {session_status(), stop(S), remind("1.10.9"),
                   session_status().without("ZUB_HOME").with("HOME", "<home>/nobody"),
                   stop(S).without("ZUB_HOME").with("HOME", "<home>/nobody")}},
        {.name = "home_under_home",
         .about = "first install in $HOME/.zub, which the Stop makes",
         .lay = [](const fs::path& h) { write_changelog(h); },
         .env = {{"ZUB_HOME", std::nullopt}},
         .steps = {session_status(), stop(S), session_status()}},
        {.name = "home_trailing_slashes",
         .about = "ZUB_HOME with trailing slashes names the same home",
         .lay = [](const fs::path& h) { lay_home(h); },
         .env = {{"ZUB_HOME", "<home>///"}},
         .steps = {session_status(), stop(S), session_status().with("ZUB_HOME", "<home>")}},
        {.name = "override_empty",
         .about = "ZUB_OVERRIDE_PKG_VERSION set to nothing: the version built in (this "
                  "transcript moves with each release)",
         .lay = [](const fs::path& h) { lay_home(h); },
         .env = {{"ZUB_OVERRIDE_PKG_VERSION", ""}},
         .steps = {session_status()}},
        {.name = "switches_set_to_nothing",
         .about = "ZUB_NO_VERSION_NOTICE set to nothing counts as unset; BROX_ECHO_COMMUNE set to "
                  "nothing counts as set",
         .lay = [](const fs::path& h) { lay_home(h); },
         .env = {{"ZUB_NO_VERSION_NOTICE", ""}},
         .steps = {session_status(), session_status().with("BROX_ECHO_COMMUNE", ""),
                   stop(S).with("BROX_ECHO_COMMUNE", ""), session_status()}},
    };
}

}  // namespace brox_test
