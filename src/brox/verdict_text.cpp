/*
 * Words decisions that were taken elsewhere: each verdict, plan or outcome becomes an English
 * sentence or, for the JSON report, a fixed key. The functions take a Decision, its Reads and the
 * Environment and return strings, printing nothing themselves. What blocks a Stop is phrased once,
 * in stop_problem, and reused by verdict_line and next_stop_clause. Optional parts of a decision
 * (the versions, the notice, the perch) are dereferenced in the branches whose verdict implies
 * them, so a caller must pass a decision whose fields agree with its verdict.
 */
#include "brox/verdict_text.h"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <unistd.h>

#include <cerrno>

#include "brox/explain.h"
#include "brox/sys.h"

namespace brox {
namespace {

// What fixes a sentinel that is there but cannot be read: a directory or a FIFO is no file to
// fix the permissions of.
std::string unreadable_sentinel_fix(const Reads& reads) {
    // The status is settled before the errno, because `error` is filled in for `failed` only. A
    // status that brings no permission or I/O errno, such as too_large, ends in the default advice
    // to remove the file.
    const FileText& file = reads.seen.file;
    if (file.status == ReadStatus::not_regular) {
        return "move it aside, and the next Stop records the installed version as on a first "
               "install";
    }
    switch (file.error) {
        case EACCES:
        case EPERM:
            // The effective user is the one named, since that is the identity the kernel checks
            // when the file is opened.
            return fmt::format("give user {} read access to it, or remove it to start afresh",
                               ::geteuid());
        case EIO:
            return "an I/O error: check the disk and its file system, or remove it to start "
                   "afresh";
        default:
            return "remove it to start afresh";
    }
}

// Explains a sentinel that blocks the notice. Two situations share the verdict: a symlink whose
// target could be examined, and a file, linked or not, that could not be read.
std::string unreadable_sentinel(const Reads& reads) {
    // A link whose target is itself unreadable skips this branch, so that the reader gets the read
    // error and its remedy below. Here the target was either missing, worded as "nothing", or was
    // read and is described as no sentinel.
    if (reads.seen.linked && reads.seen.state() != SentinelState::unreadable) {
        return fmt::format(
            "the sentinel {} is a symlink to {}, and brox never writes through a symlink, so it "
            "is left as it is and nothing is recorded or announced: replace the link with a "
            "sentinel file, or remove it",
            reads.sentinel_path,
            reads.seen.state() == SentinelState::missing ? "nothing"
                                                         : "a file that is no sentinel");
    }
    return fmt::format(
        "the sentinel {} cannot be read ({}); it is left as it is and nothing is announced until "
        "it can be read: {}",
        reads.sentinel_path, reads.seen.file.describe(), unreadable_sentinel_fix(reads));
}

// Forms the tail of both waiting lines, so that a reader can compare the session asked about with
// those that could receive a notice now. An empty list gets a sentence of its own instead of a
// dangling "hold session".
std::string running_sessions(const VerdictContext& context) {
    if (context.running_sessions.empty()) return "no perch is ready with a running pid";
    return fmt::format("the ready perches with a running pid hold session {}",
                       fmt::join(context.running_sessions, ", "));
}

// " (to \"1\")": the value a variable was set to, escaped.
std::string set_to(std::string_view value) {
    // The {:?} format quotes the value and escapes control characters, so a value with a line
    // break stays on one line, and one set to nothing still shows, as (to "").
    return fmt::format(" (to {:?})", value);
}

std::string guarded_line(const Decision& decision, const VerdictContext& context,
                         const Environment& env) {
    // Only the stop_hook_active guard is told apart; any other value of `guard` is explained by
    // BROX_ECHO_COMMUNE below. A further kind of guard would therefore need its own branch here.
    if (decision.guard == Guard::stop_hook_active) {
        return fmt::format(
            "guarded: the input from {} has stop_hook_active true: the host is "
            "re-running its Stop hook, and such a Stop announces nothing",
            context.input_source);
    }
    return fmt::format(
        "guarded: BROX_ECHO_COMMUNE is set{}; a Stop in this environment neither announces nor "
        "writes anything",
        set_to(env.echo_commune_value));
}

}  // namespace

// These keys go into the JSON report, both for this environment and for the host's, so renaming
// one changes what its consumers see. The switch has no default, which lets a compiler's switch
// warning point out a verdict added without a key.
std::string_view verdict_key(Verdict verdict) {
    switch (verdict) {
        case Verdict::guarded:
            return "guarded";
        case Verdict::off:
            return "off";
        case Verdict::unknown_version:
            return "unknown_version";
        case Verdict::home_unusable:
            return "home_unusable";
        case Verdict::unreadable:
            return "unreadable";
        case Verdict::first_install:
            return "first_install";
        case Verdict::up_to_date:
            return "up_to_date";
        case Verdict::downgrade:
            return "downgrade";
        case Verdict::waiting:
            return "waiting";
        case Verdict::pending:
            return "pending";
    }
    // Reached only by a value outside the cases above.
    return "unknown";
}

// Needs a decision that carries a notice as well as both versions, and gives old -> new followed
// by the number of releases between them in parentheses. verdict_line uses it for waiting and
// pending, the verdicts about a notice that has yet to go out.
std::string transition_text(const Decision& decision) {
    return fmt::format("{} -> {} ({})", decision.reads.seen.version->text(),
                       decision.reads.installed->text(),
                       releases(decision.notice->summary.step_count));
}

// Gives the reason why a Stop cannot work at all, without the verdict's name in front, so that
// callers can put their own lead before it. An empty string means that the verdict is not one of
// the three that stand for an obstacle.
std::string stop_problem(Verdict verdict, const Reads& reads, const Environment& env) {
    switch (verdict) {
        case Verdict::unknown_version:
            return override_problem(env).value_or("");
        case Verdict::home_unusable:
            return reads.home_problem + "; until then nothing is recorded or announced";
        case Verdict::unreadable:
            return unreadable_sentinel(reads);
        default:
            return {};
    }
}

// The verdict is a parameter of its own, although the decision holds one, because the status
// report words the same decision twice: once for its verdict and once for `beneath`, the verdict
// that holds without the guard or switch. The switch must therefore go by the argument and not by
// decision.verdict.
std::string verdict_line(Verdict verdict, const Decision& decision, const VerdictContext& context,
                         const Environment& env) {
    const Reads& d = decision.reads;
    switch (verdict) {
        case Verdict::guarded:
            return guarded_line(decision, context, env);
        case Verdict::off:
            return fmt::format(
                "off: ZUB_NO_VERSION_NOTICE is set{}; a Stop writes nothing for the notice",
                set_to(env.notice_off_value));
        case Verdict::unknown_version:
            return "unknown version: " + stop_problem(verdict, d, env);
        case Verdict::home_unusable:
            return "home unusable: " + stop_problem(verdict, d, env);
        case Verdict::unreadable:
            return "unreadable: " + stop_problem(verdict, d, env);
        case Verdict::first_install:
            return fmt::format("first install: the next Stop records {} without a notice",
                               d.installed->text());
        case Verdict::up_to_date:
            return fmt::format("up to date ({})", d.installed->text());
        case Verdict::downgrade:
            return fmt::format(
                "downgrade: last seen {} is newer than installed {}; nothing is announced",
                d.seen.version->text(), d.installed->text());
        case Verdict::waiting:
            // Without a session the line can only say what kind of session would get the notice;
            // with one, it says that no suitable perch names it. Both need decision.notice,
            // through transition_text.
            if (!context.session) {
                return fmt::format(
                    "waiting: no session given; the notice {} goes out at the next Stop of a "
                    "session with a ready perch whose pid is running; {}",
                    transition_text(decision), running_sessions(context));
            }
            return fmt::format(
                "waiting: no ready perch with a running pid names session {}; the notice {} "
                "stays pending; {}",
                *context.session, transition_text(decision), running_sessions(context));
        case Verdict::pending:
            // A delivery problem does not change the verdict: the notice is still pending, but the
            // line must not promise an announcement. Both wordings dereference the perch and the
            // session, so a pending verdict has to come with a context that names the session.
            if (!context.delivery_problem.empty()) {
                return fmt::format(
                    "pending, but the next Stop cannot deliver it: {} into perch {} of session "
                    "{}: {}",
                    transition_text(decision), d.perch->id, *context.session,
                    context.delivery_problem);
            }
            return fmt::format(
                "pending: {}; the next Stop of session {} announces it into perch {}",
                transition_text(decision), *context.session, d.perch->id);
    }
    return "unknown";
}

// Says whether a Stop starts the echo commune, from the plan and, for a plan to start, from the
// marker on disk. The guarded and no_perch cases leave `perch` alone because it may be empty
// there; the cases after them dereference it.
std::string echo_commune_line(const Decision& decision) {
    const std::optional<Perch>& perch = decision.reads.perch;
    switch (echo_commune_plan(decision)) {
        case EchoCommune::guarded:
            return "echo commune: a guarded Stop starts none";
        case EchoCommune::no_perch:
            return "echo commune: none, as no perch serves the session";
        case EchoCommune::notice_first:
            return fmt::format(
                "echo commune: not started by the Stop that announces; a later Stop starts it "
                "if perch {} is live",
                perch->id);
        case EchoCommune::not_live:
            return fmt::format("echo commune: none, as perch {} is not live", perch->id);
        case EchoCommune::no_psyche:
            return fmt::format("echo commune: none, as perch {} has no directory {}", perch->id,
                               psyche_dir(*perch));
        // The plan alone does not settle this case: whether the start has already happened is read
        // from the marker below.
        case EchoCommune::starts:
            break;
    }
    const std::string marker = echo_commune_marker(*perch);
    // entry_exists looks with lstat, so a dangling symlink at the marker's path counts as a start
    // that already happened. The answer holds for the moment of the call, as another process may
    // create the marker right after.
    if (entry_exists(marker)) {
        return fmt::format("echo commune: started already ({} is there)", marker);
    }
    return fmt::format("echo commune: the next Stop starts it, creating {}", marker);
}

// The JSON counterpart of echo_commune_line, appearing there as "plan". It names the plan only;
// whether the marker exists is a separate field of the report.
std::string_view echo_commune_key(EchoCommune plan) {
    switch (plan) {
        case EchoCommune::guarded:
            return "guarded";
        case EchoCommune::no_perch:
            return "no_perch";
        case EchoCommune::notice_first:
            return "notice_first";
        case EchoCommune::not_live:
            return "not_live";
        case EchoCommune::no_psyche:
            return "no_psyche";
        case EchoCommune::starts:
            return "starts";
    }
    return "unknown";
}

// Completes a sentence that began with the version just recorded, which is why its clauses start
// in lower case and call that version "it". sentinel_set puts the clause after a semicolon.
std::string next_stop_clause(const Decision& decision, const Environment& env) {
    const Reads& d = decision.reads;
    std::string announces;
    // The switch goes by `beneath`, so that a notice that is merely switched off can still be
    // described. The cases that return at once have nothing to announce with the switch on or off,
    // so the variable need not be mentioned for them.
    switch (decision.beneath) {
        case Verdict::pending:
        case Verdict::waiting:
            announces = fmt::format("the next hook-idle with a perch will announce {} -> {}",
                                    d.seen.version->text(), d.installed->text());
            break;
        case Verdict::up_to_date:
            return "the installed version is the same, so hook-idle will announce nothing";
        case Verdict::downgrade:
            return fmt::format(
                "it is newer than the installed {}, so hook-idle will announce "
                "nothing until a newer version is installed",
                d.installed->text());
        case Verdict::unknown_version:
            return "but " + stop_problem(decision.beneath, d, env);
        default:
            // The sentinel was just written, so the home serves and the sentinel names a version.
            return {};
    }
    // With 1.9.0 recorded, 1.10.0 installed and the notice switched off, `announces` holds "the
    // next hook-idle with a perch will announce 1.9.0 -> 1.10.0", and it is put after "without it,
    // " so that the setting is named first.
    if (decision.verdict == Verdict::off) {
        return "but ZUB_NO_VERSION_NOTICE is set here, so hook-idle announces nothing while it "
               "is; without it, " +
               announces;
    }
    return announces;
}

std::string unreadable_hook_input(const std::exception& error) {
    return "cannot read the hook input on standard input: " + explain(error) +
           "; this Stop does nothing, and a pending notice stays pending";
}

// An empty result means that the input parsed and there is nothing to report; otherwise the defect
// is quoted with what it costs this Stop, namely its session and so its announcement.
std::string unusable_hook_input(const HookInput& input) {
    if (input.defect.empty()) return {};
    return fmt::format(
        "the hook input is not one JSON object ({}), so this Stop has no session and announces "
        "nothing; a pending notice stays pending for a Stop whose input names its session",
        input.defect);
}

// Returns an empty string when there is no odd value to report, which callers test for. Otherwise
// it shows the value as it was given and also the boolean it was taken for, since that boolean is
// what decides whether the Stop is guarded.
std::string odd_stop_hook_active(const HookInput& input) {
    if (input.stop_hook_active_value.empty()) return {};
    return fmt::format(
        "the hook input's stop_hook_active is {}, not true or false; it counts as {}",
        input.stop_hook_active_value,
        input.stop_hook_active ? "true, so this Stop announces nothing" : "false");
}

std::string ignored_arguments(std::string_view arguments) {
    return fmt::format(
        "ignoring unexpected arguments ({}); hook-idle takes none, its input comes on stdin",
        arguments);
}

std::string cannot_record(const Version& installed, const std::exception& error) {
    return fmt::format(
        "cannot record the installed version {} in the sentinel: {}; the next Stop tries again",
        installed.text(), explain(error));
}

// Speaks of the replacement as done, so it belongs after a successful write. The caller passes
// what the file was as text, because the old content can no longer be read from the path by then.
std::string replaced_malformed_sentinel(const std::string& path, std::string_view what_it_was,
                                        const Version& installed) {
    return fmt::format(
        "the sentinel {} was not a sentinel ({}); it now records {}, as on a first install, and "
        "nothing is announced",
        path, what_it_was, installed.text());
}

// Reads the two versions but not the notice's summary, so it needs only `seen.version` and
// `installed` to be set.
std::string notice_stays_pending(const Decision& decision, const std::exception& error) {
    return fmt::format("the version-change notice {} -> {} stays pending: {}",
                       decision.reads.seen.version->text(), decision.reads.installed->text(),
                       explain(error));
}

// Gives one line for each perch that was skipped over a defective record, up to a limit, so that a
// home full of broken perches cannot flood the output. An empty list gives no lines and leaves the
// versions untouched; otherwise both must be set.
std::vector<std::string> defective_perches(const Decision& decision, std::string_view session) {
    constexpr std::size_t kShown = 5;
    const std::vector<PerchEntry>& perches = decision.defective_perches;
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < perches.size() && i < kShown; ++i) {
        lines.push_back(fmt::format(
            "perch {} was passed over: {}; if it serves session {}, the notice {} -> {} stays "
            "pending until its owner writes a valid info.json",
            perches[i].id, describe(perches[i]), session, decision.reads.seen.version->text(),
            decision.reads.installed->text()));
    }
    // Eight defective perches give five detailed lines and then one that counts the other 8 - 5 =
    // 3 and names the command that lists them.
    if (perches.size() > kShown) {
        lines.push_back(
            fmt::format("{} more perches were passed over for a defective info.json; "
                        "brox version-status --session {} lists them",
                        perches.size() - kShown, session));
    }
    return lines;
}

namespace {

// Tells in the past tense what a Stop did. The first switch finishes the verdicts under which
// nothing was to be written, whatever `carried` says; just first_install and pending go on to the
// second, where the outcome of the attempt matters.
std::string deed(const Decision& decision, Carried carried) {
    const Reads& d = decision.reads;
    switch (decision.verdict) {
        case Verdict::guarded:
        case Verdict::off:
        case Verdict::home_unusable:
            return "nothing";
        case Verdict::unknown_version:
            return "nothing: the installed version is unknown";
        case Verdict::unreadable:
            return "nothing: the sentinel could not be used";
        case Verdict::up_to_date:
            return fmt::format("nothing: up to date ({})", d.installed->text());
        case Verdict::downgrade:
            return fmt::format("nothing: the last seen {} is newer than the installed {}",
                               d.seen.version->text(), d.installed->text());
        case Verdict::waiting:
            return fmt::format(
                "kept the notice {} -> {} pending: no ready perch with a running pid names the "
                "session",
                d.seen.version->text(), d.installed->text());
        case Verdict::first_install:
        case Verdict::pending:
            break;
    }
    // Both remaining verdicts write the sentinel, but only a pending one also announces into a
    // perch. The flag picks the wording and keeps d.perch and d.seen.version from being
    // dereferenced on a first install, where they may be empty.
    const bool first = decision.verdict == Verdict::first_install;
    switch (carried) {
        case Carried::done:
            if (first) {
                return fmt::format("recorded {} as on a first install, without a notice",
                                   d.installed->text());
            }
            return fmt::format("announced {} -> {} into perch {}", d.seen.version->text(),
                               d.installed->text(), d.perch->id);
        // Losing the lock and finding the sentinel changed are worded as leaving the work to
        // another process, apart from the failures below, and they read the same for a first
        // install and a pending notice.
        case Carried::lock_taken:
            return "left the sentinel to another Stop, which held its lock";
        case Carried::changed_meanwhile:
            return "left the sentinel, which another process changed meanwhile";
        case Carried::failed:
            break;
    }
    if (first)
        return fmt::format("could not record {}; the next Stop tries again", d.installed->text());
    // A failed announcement is described as still pending, where a failed first record is simply
    // tried again, as no notice was involved.
    return fmt::format("could not announce {} -> {} into perch {}; the notice stays pending",
                       d.seen.version->text(), d.installed->text(), d.perch->id);
}

}  // namespace

// The echo commune is independent of the notice, so its start is appended even to a deed of
// nothing, as in "nothing: up to date (1.2.0); started the echo commune of perch p1".
// `echo_commune_started` may be true only when the decision has a perch.
std::string stop_deed(const Decision& decision, Carried carried, bool echo_commune_started) {
    std::string text = deed(decision, carried);
    if (echo_commune_started)
        text += "; started the echo commune of perch " + decision.reads.perch->id;
    return text;
}

std::string record_not_kept(const std::exception& error) {
    return "the record of this Stop for version-status is not kept: " + explain(error);
}

std::string cannot_start_echo_commune(const Perch& perch, const std::exception& error) {
    return "cannot start the echo commune of perch " + perch.id + ": " + explain(error);
}

std::string unreadable_status_input(const std::exception& error) {
    return "cannot read the hook input: " + explain(error);
}

std::string status_input_is_a_directory(std::string_view path) {
    return fmt::format(
        "--input {} is a directory: name the file that holds the hook input, or - for standard "
        "input",
        path);
}

// The flag decides and not the text, so a variable set to nothing reads as set (to "") and stays
// distinct from one that is unset, whose `value` is ignored.
std::string variable_state(bool set, std::string_view value) {
    return set ? "set" + set_to(value) : "unset";
}

// The argument is quoted and escaped, so that stray spaces or control characters in it are
// visible. run_version_remind words the same complaint itself, so a change of the text has to be
// made in both places.
std::string invalid_version(std::string_view argument) {
    return fmt::format(
        "{:?} is not a valid semver version; expected MAJOR.MINOR.PATCH such as 1.10.9, "
        "optionally with a -prerelease and a +build suffix",
        argument);
}

std::string sentinel_not_set(std::string_view why) {
    return fmt::format("{}; the sentinel is not set", why);
}

// `next` must be decided after the write, since the clause takes the last seen version from its
// reads; a decision made earlier would describe the sentinel that was replaced.
std::string sentinel_set(const Version& version, const Decision& next, const Environment& env) {
    return fmt::format("last seen version set to {}; {}", version.text(),
                       next_stop_clause(next, env));
}

}  // namespace brox
