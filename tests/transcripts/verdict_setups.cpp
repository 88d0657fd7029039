// Each first-line word of version-status, and what hook-idle and version-remind say in the same
// home.

#include <unistd.h>

#include "fixtures.h"
#include "home_files.h"
#include "setups.h"

namespace brox_test {
namespace {
namespace fs = std::filesystem;

// The session that the stop(S) steps speak for. This string and kStopHookActive are built during
// static initialisation, so verdict_setups() must not be called from another file's static
// initialiser, which could run before them.
const std::string S(kSessionId);

// A home whose sentinel holds `text`, with the session's perch and the changelog.
Setup malformed(std::string name, std::string about, std::string text) {
    // The lambda keeps its own copy of text, since it is called after this function has returned
    // and the parameter is gone. The same status runs before and after the Stop, so the transcript
    // shows what the Stop made of the malformed file.
    return {.name = std::move(name),
            .about = std::move(about),
            .lay =
                [text](const fs::path& h) {
                    // The call first_install makes for a home without a sentinel, so the path is
                    // free for the text written next.
                    lay_home(h, "");
                    // For malformed_too_large the text is 20 bytes of sound JSON and 70000 spaces,
                    // 70020 bytes against a limit of 65536. JSON allows white space after a value,
                    // so the size alone makes that sentinel malformed.
                    write_sentinel_text(h, text);
                },
            .steps = {session_status(), stop(S), session_status()}};
}

// A home laid by lay_home, with ZUB_OVERRIDE_PKG_VERSION set to `override_version`.
Setup unknown_version(std::string name, std::string about, std::string override_version) {
    // The home is the one of the pending row, with a notice due, so the override is all that
    // differs. The status after the Stop shows whether the Stop changed anything while the
    // installed version was unknown.
    return {.name = std::move(name),
            .about = std::move(about),
            .lay = [](const fs::path& h) { lay_home(h); },
            .env = {{"ZUB_OVERRIDE_PKG_VERSION", std::move(override_version)}},
            .steps = {session_status(), session_status({"--json"}), stop(S), session_status(),
                      remind("1.10.9")}};
}

// The guarded rows feed these bytes to status on stdin and then to the hook, so the forecast and
// the deed answer the same input. The session id is written out here, so a change to kSessionId
// does not reach it.
const std::string kStopHookActive = R"({"session_id":"test-session","stop_hook_active":true})";

}  // namespace

// A row gives a home, an environment and the steps to run; the order of the steps matters, as a
// later status reports what an earlier Stop left in the home. No row states the expected output.
// The versions used lie around 1.10.9 and 1.10.10, which sort one way as text and the other way as
// versions, so a comparison by text would show up in the transcripts.
std::vector<Setup> verdict_setups() {
    return {
        {.name = "pending",
         .about = "pending: an older sentinel and the session's ready perch; the Stop announces "
                  "and records itself, and --block then says where the block went",
         .lay = [](const fs::path& h) { lay_home(h); },
         .steps = {status(), session_status(), session_status({"--json"}),
                   session_status({"--block"}), stop(S), session_status(), status({"--json"}),
                   session_status({"--block"})}},
        {.name = "waiting_for_a_perch",
         .about = "waiting: an older sentinel and no perch at all; the Stop keeps the notice "
                  "pending",
         .lay =
             [](const fs::path& h) {
                 // lay_home would lay the session's perch too, so this home is put together from
                 // its parts.
                 write_changelog(h);
                 // The old version makes a notice due; the missing perch is then the one thing
                 // that holds it back.
                 write_sentinel(h, kOldVersion);
             },
         .steps = {status(), session_status(), session_status({"--block"}), stop(S),
                   session_status(), status({"--json"})}},
        {.name = "waiting_other_session",
         .about = "waiting: the only ready perch serves another session",
         .lay =
             [](const fs::path& h) {
                 write_changelog(h);
                 write_sentinel(h, kOldVersion);
                 // getpid() names the process that lays the home, which runs at that moment, so
                 // the perch differs from a usable one by its session. The Stop of S comes before
                 // that of other-session, because a Stop that announces the notice would leave
                 // none pending for S to wait on.
                 lay_perch(h, "other-brox", "other-session", ::getpid());
             },
         .steps = {status(), session_status(), stop(S), stop("other-session"),
                   status({"--session", "other-session"})}},
        {.name = "up_to_date",
         .about = "up to date: the sentinel names the installed version; the Stop records nothing",
         .lay = [](const fs::path& h) { lay_home(h, kNewVersion); },
         .steps = {session_status(), stop(S), session_status({"--json"}),
                   session_status({"--block"}), session_status({"--block", "--json"})}},
        {.name = "first_install",
         .about = "first install: no sentinel; the Stop creates it without a notice",
         .lay = [](const fs::path& h) { lay_home(h, ""); },
         .steps = {session_status(), session_status({"--json"}), session_status({"--block"}),
                   stop(S), session_status()}},
        {.name = "first_install_built_in_version",
         .about = "first install with the version built in (this transcript moves with each "
                  "release)",
         .lay = [](const fs::path& h) { lay_home(h, ""); },
         .env = {{"ZUB_OVERRIDE_PKG_VERSION", std::nullopt}},
         .steps = {brox({"--version"}), session_status(), stop(S), session_status({"--json"})}},
        malformed("malformed_not_json",
                  "malformed sentinel, treated as a first install: it is no JSON object",
                  "last seen: 1.10.9, as the user was told on Monday"),
        malformed("malformed_no_version",
                  "malformed sentinel, treated as a first install: no string member \"version\"",
                  R"({"seen":"1.10.9","version":1})"),
        malformed("malformed_leading_v",
                  "malformed sentinel, treated as a first install: \"v1.10.9\", older than the "
                  "installed version, and the fix that brings the notice back",
                  R"({"version":"v1.10.9"})"),
        malformed("malformed_leading_v_installed",
                  "malformed sentinel, treated as a first install: \"v1.10.10\", the installed "
                  "version itself, which needs no fix",
                  R"({"version":"v1.10.10"})"),
        malformed("malformed_not_semver",
                  "malformed sentinel, treated as a first install: a version that is none",
                  R"({"version":"ten"})"),
        malformed("malformed_too_large",
                  "malformed sentinel, treated as a first install: over 64 KiB",
                  R"({"version":"1.10.9"})" + std::string(70000, ' ')),
        {.name = "downgrade",
         .about = "downgrade: the sentinel names a newer version than the installed one",
         .lay = [](const fs::path& h) { lay_home(h, "1.10.11"); },
         .steps = {session_status(), stop(S), session_status({"--json"}), remind("1.10.12")}},
        {.name = "off",
         .about = "off: ZUB_NO_VERSION_NOTICE set over a pending notice; the Stop writes nothing "
                  "for the notice but records itself",
         .lay = [](const fs::path& h) { lay_home(h); },
         .env = {{"ZUB_NO_VERSION_NOTICE", "1"}},
         .steps = {session_status(), session_status({"--json"}), session_status({"--block"}),
                   stop(S), session_status(), remind("1.10.8")}},
        {.name = "guarded_by_echo_commune",
         .about = "guarded: BROX_ECHO_COMMUNE set over a pending notice; the Stop only marks it",
         .lay = [](const fs::path& h) { lay_home(h); },
         .env = {{"BROX_ECHO_COMMUNE", "1"}},
         .steps = {session_status(), session_status({"--block"}), stop(S), session_status(),
                   session_status({"--json"})}},
        {.name = "guarded_by_echo_commune_quoted",
         .about = "guarded: BROX_ECHO_COMMUNE holds quotes and a control character, shown "
                  "escaped",
         .lay = [](const fs::path& h) { lay_home(h); },
         .env = {{"BROX_ECHO_COMMUNE", "yes \"please\"\x1b[0m"}},
         .steps = {session_status(), stop(S), session_status()}},
        {.name = "guarded_by_stop_hook_active",
         .about = "guarded: the hook input has stop_hook_active true",
         .lay = [](const fs::path& h) { lay_home(h); },
         .steps = {status({"--input", "-"}).stdin_bytes(kStopHookActive), hook(kStopHookActive),
                   session_status(), status({"--json"})}},
        {.name = "guarded_by_both",
         .about = "guarded by BROX_ECHO_COMMUNE and stop_hook_active at once: the variable is "
                  "named, as it is checked first",
         .lay = [](const fs::path& h) { lay_home(h); },
         .env = {{"BROX_ECHO_COMMUNE", "1"}},
         .steps = {status({"--input", "-"}).stdin_bytes(kStopHookActive), hook(kStopHookActive),
                   session_status()}},
        unknown_version("unknown_version_leading_v",
                        "unknown version: ZUB_OVERRIDE_PKG_VERSION with a leading v", "v1.10.10"),
        unknown_version("unknown_version_white_space",
                        "unknown version: ZUB_OVERRIDE_PKG_VERSION with white space around it",
                        " 1.10.10\t"),
        unknown_version("unknown_version_not_semver",
                        "unknown version: ZUB_OVERRIDE_PKG_VERSION that is no version", "latest"),
        {.name = "unreadable_sentinel_directory",
         .about = "unreadable: a directory stands in the sentinel's place",
         .lay =
             [](const fs::path& h) {
                 lay_home(h, "");
                 // create_directory makes just the last part of the path and does not replace a
                 // file, so the home must be laid before it, without a sentinel.
                 fs::create_directory(sentinel_path(h));
             },
         .steps = {session_status(), session_status({"--json"}), stop(S), session_status(),
                   remind("1.10.9")}},
        {.name = "unreadable_sentinel_fifo",
         .about = "unreadable: a FIFO stands in the sentinel's place; nothing stalls on it",
         .lay =
             [](const fs::path& h) {
                 lay_home(h, "");
                 // Opening a FIFO to read normally blocks until a writer opens it, and no step
                 // here writes to it: a plain open of the sentinel would hang.
                 make_fifo(sentinel_path(h));
             },
         .steps = {session_status(), stop(S), remind("1.10.9")}},
        {.name = "unreadable_sentinel_no_access",
         .about = "unreadable: the sentinel may not be read by the user brox runs as",
         .lay =
             [](const fs::path& h) {
                 lay_home(h);
                 // The mode is taken away after a sound sentinel is written, so access is the sole
                 // obstacle. Permission bits do not bind root, which is why this row sets runs to
                 // without_privileges.
                 set_mode(sentinel_path(h), 0);
             },
         .steps = {session_status(), stop(S), session_status(), remind("1.10.9")},
         .runs = Runs::without_privileges},
        {.name = "sentinel_link_to_nothing",
         .about = "unreadable: the sentinel is a symlink to nothing, which a first install would "
                  "have to replace",
         .lay =
             [](const fs::path& h) {
                 lay_home(h, "");
                 // Nothing here creates dotfiles, so the link leads nowhere. A check that follows
                 // links would find no file and take this for a first install.
                 make_symlink(h / "dotfiles" / "last-seen-version.json", sentinel_path(h));
             },
         .steps = {session_status(), stop(S), session_status(), remind("1.10.9")}},
        {.name = "sentinel_link_to_no_sentinel",
         .about = "unreadable: the sentinel is a symlink to a file that is no sentinel",
         .lay =
             [](const fs::path& h) {
                 lay_home(h, "");
                 // Text that is no JSON counts as a first install when the sentinel itself holds
                 // it, as in malformed_not_json; behind a link it belongs to another file and the
                 // verdict is unreadable.
                 write_file(h / "notes.txt", "not a sentinel");
                 // A relative target is looked up from the link's own directory, so this reaches
                 // notes.txt only while sentinel_path(h) lies directly in h.
                 make_symlink("notes.txt", sentinel_path(h));
             },
         .steps = {session_status(), stop(S)}},
    };
}

}  // namespace brox_test
