// Where the last Stop recorded in the home ran with other settings than version-status runs
// with, or a guard stopped it: the first line is the host's next Stop, the second ("that is the
// host's next Stop ...") a Stop in this environment.

#include <unistd.h>

#include "fixtures.h"
#include "home_files.h"
#include "setups.h"

namespace brox_test {
namespace {
namespace fs = std::filesystem;

// The unnamed namespace keeps this apart from the constant of the same name in stop_setups.cpp.
const std::string S(kSessionId);

// An upgrade waiting for the session's perch, which is there but not ready yet.
void lay_perch_not_ready(const fs::path& h) {
    // The older version in the sentinel is what makes an upgrade wait. No changelog is written
    // here, so both callers lay one first, in the home or in the plugin directory.
    write_sentinel(h, kOldVersion);
    // The test's own pid is sure to be running while brox runs, and the transcript shows a
    // placeholder for it; false leaves out the ready file.
    lay_perch(h, std::string(kPerchId), S, ::getpid(), false);
}

}  // namespace

// with() returns a changed copy of one step, so a setting given to the Stop ends with that
// command, and the status steps after it run in the row's own environment again. They learn of the
// difference from what the Stop left in the shared home, so the Stop has to come first.
std::vector<Setup> host_setups() {
    return {
        {.name = "host_opt_out_in_hook_command",
         .about = "the host's hook command sets ZUB_NO_VERSION_NOTICE, the terminal does not",
         .lay = [](const fs::path& h) { lay_home(h); },
         .steps = {stop(S).with("ZUB_NO_VERSION_NOTICE", "1"), status(), status({"--block"}),
                   session_status({"--block", "--json"}), status({"--json"})}},
        {.name = "host_echo_commune_host_wide",
         .about = "BROX_ECHO_COMMUNE set for every hook of the host: its Stops are guarded; "
                  "shown for the session they were of",
         .lay = [](const fs::path& h) { lay_home(h); },
         .steps = {stop(S).with("BROX_ECHO_COMMUNE", "1"), session_status(),
                   session_status({"--block"}), session_status({"--json"}), status(),
                   act("a minute passes for the mark",
                       [](Stage& stage) { age_record(stage.home / "last-guarded-stop.json", 60); }),
                   stop(S), session_status()}},
        {.name = "host_echo_commune_no_session",
         .about = "BROX_ECHO_COMMUNE stopped a Stop whose input named no session: its mark says "
                  "session none, and the JSON null",
         .lay = [](const fs::path& h) { lay_home(h); },
         .steps = {hook("{}").with("BROX_ECHO_COMMUNE", "1"), status(), status({"--json"})}},
        {.name = "host_plugin_root",
         .about = "a plugin root only the host's hooks have: the report without a session takes "
                  "the session of the host's last Stop",
         .lay =
             [](const fs::path& h) {
                 // The directory must exist before the changelog goes into it. This row lays none
                 // in the home itself, and env removes the ZERIRA_PLUGIN_ROOT every setup starts
                 // with, so only the steps that set it again are pointed here.
                 fs::create_directory(h / "plugin");
                 write_changelog(h / "plugin");
                 lay_perch_not_ready(h);
             },
         .env = {{"ZERIRA_PLUGIN_ROOT", std::nullopt}},
         .steps = {stop(S).with("ZERIRA_PLUGIN_ROOT", "<home>/plugin"),
                   act("the perch becomes ready",
                       [](Stage& stage) {
                           write_file(perch_dir(stage.home, kPerchId) / "ready", "");
                       }),
                   status(), status({"--block"}), status({"--json"}),
                   session_status().with("ZERIRA_PLUGIN_ROOT", "<home>/plugin")}},
        {.name = "host_other_home",
         .about = "the host reaches the home through a symlink: the home differs as written",
         .lay =
             [](const fs::path& h) {
                 write_changelog(h);
                 lay_perch_not_ready(h);
                 // The target is relative to the link's own directory, so link/last-stop.json and
                 // last-stop.json are one file under two spellings. The listing at the end of the
                 // transcript does not follow the link, so it does not run in circles.
                 make_symlink(".", h / "link");
             },
         .steps = {stop(S).with("ZUB_HOME", "<home>/link"), session_status(),
                   session_status({"--json"})}},
        {.name = "host_unknown_version",
         .about = "the host's hook command sets an override that is no version",
         .lay = [](const fs::path& h) { lay_home(h); },
         .steps = {stop(S).with("ZUB_OVERRIDE_PKG_VERSION", "v1.10.10"), session_status(),
                   session_status({"--block"})}},
        {.name = "host_installed_version_moved_on",
         .about = "the host's last Stop saw an older installed version: an upgrade, not another "
                  "setting",
         .lay = [](const fs::path& h) { lay_home(h, ""); },
         .steps = {stop(S).with("ZUB_OVERRIDE_PKG_VERSION", "1.10.9"), session_status(),
                   session_status({"--json"})}},
    };
}

}  // namespace brox_test
