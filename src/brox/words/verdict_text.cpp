/*
 * Puts a Decision into words for three uses: the status report's verdict and echo commune lines,
 * the messages and closing deed of a Stop, and the answers of version-remind. Most functions
 * switch on a verdict or plan already reached and fill in versions, perch and session from the
 * decision's reads and the context. They dereference optional fields without a test, because the
 * verdict being worded implies that these are set; a new caller or case has to keep to that. Text
 * shared between uses, such as transition_text and stop_problem, is built once and embedded in
 * longer lines.
 */
#include "brox/words/verdict_text.h"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <unistd.h>

#include <cerrno>

#include "brox/sys/sys.h"
#include "brox/words/changelog_text.h"
#include "brox/words/problem_text.h"

namespace brox {
namespace {

// What fixes a sentinel that is there but cannot be read: a directory or a FIFO is no file to
// fix the permissions of.
// What fixes a sentinel that is there but cannot be read: a directory or a FIFO is no file to
// fix the permissions of. For the Stop, which then records the installed version afresh, or for
// version-remind, which then writes the version it was given.
std::string unreadable_sentinel_fix(const Reads& reads, bool for_the_stop) {
    // The two callers need different endings: after a removal the Stop starts afresh by itself,
    // while the user of version-remind has to run the command again.
    const FileText& file = reads.seen.file;
    const std::string_view afresh = for_the_stop ? " to start afresh" : ", and set it again";
    if (file.status == ReadStatus::not_regular) {
        return for_the_stop ? "move it aside, and the next Stop records the installed version as "
                              "on a first install"
                            : "move it aside, and set it again";
    }
    // The errno of the failed read chooses the advice. With EACCES for user 1000 the Stop's text
    // is "give user 1000 read access to it, or remove it to start afresh". The effective user is
    // named, as its rights decide the access.
    switch (file.error) {
        case EACCES:
        case EPERM:
            return fmt::format("give user {} read access to it, or remove it{}", ::geteuid(),
                               afresh);
        case EIO:
            return fmt::format("an I/O error: check the disk and its file system, or remove it{}",
                               afresh);
        default:
            return fmt::format("remove it{}", afresh);
    }
}

std::string unreadable_sentinel(const Reads& reads) {
    // A linked sentinel whose content could be read has no read error to report, so the link
    // itself is explained. One that could not be read falls through to the read error below.
    if (reads.seen.linked && reads.seen.state() != SentinelState::unreadable) {
        return linked_sentinel_text(reads.sentinel_path, reads.seen.state());
    }
    return fmt::format(
        "the sentinel {} cannot be read ({}); it is left as it is and nothing is announced until "
        "it can be read: {}",
        reads.sentinel_path, read_status_text(reads.seen.file),
        unreadable_sentinel_fix(reads, true));
}

// A closing clause for the waiting lines, so that the user can compare the session asked about
// with those that could receive the notice.
std::string running_sessions(const VerdictContext& context) {
    if (context.running_sessions.empty()) return "no perch is ready with a running pid";
    return fmt::format("the ready perches with a running pid hold session {}",
                       fmt::join(context.running_sessions, ", "));
}

// " (to \"1\")": the value a variable was set to, escaped.
std::string set_to(std::string_view value) {
    return fmt::format(" (to {:?})", value);
}

// The version a malformed sentinel held, had it been written right ("v1.2.0" is 1.2.0).
std::optional<Version> meant_version(const Sentinel& seen) {
    // Other defects hold no version to repair. Even a repaired text may fail to parse, so callers
    // must expect an empty result here too.
    if (!seen.defect || seen.defect->kind != SentinelDefect::Kind::not_semver) return std::nullopt;
    return Version::parse(version_mistake(seen.defect->version).corrected);
}

// A malformed sentinel is a first install, but the user may have lost a notice to it: the line
// says what it held and how to bring the notice back.
std::string malformed_line(const Reads& reads) {
    const std::optional<Version> meant = meant_version(reads.seen);
    std::string fix;
    // Three outcomes: an older version gives the exact command, as "v1.2.0" with 1.10.0 installed
    // suggests version-remind 1.2.0; no recognisable version gives general advice; an equal or
    // newer one adds nothing, as there is no upgrade to hear of.
    if (meant && *meant < *reads.installed) {
        fix =
            fmt::format("; to hear of the change from {} instead, run brox version-remind {} first",
                        meant->text(), meant->text());
    } else if (!meant) {
        fix =
            "; to hear of the changes since the version last announced, run brox "
            "version-remind with that version first";
    }
    return fmt::format(
        "malformed sentinel, treated as a first install: {}: {}; the next Stop replaces it with {} "
        "without a notice{}",
        reads.sentinel_path, sentinel_defect_text(reads.seen), reads.installed->text(), fix);
}

// Whatever is not stop_hook_active is worded as the environment guard, so a further Guard value
// needs its own branch. The line spells out the word "guarded" itself instead of taking it from
// traits.
std::string guarded_line(const Decision& decision, const VerdictContext& context,
                         const Environment& env) {
    if (decision.guard == Guard::stop_hook_active) {
        return fmt::format(
            "guarded: the input from {} has stop_hook_active true: the host is "
            "re-running its Stop hook, and such a Stop announces nothing",
            context.input_source);
    }
    return fmt::format(
        "guarded: BROX_ECHO_COMMUNE is set{}; a Stop in {} environment neither announces nor "
        "writes anything",
        set_to(env.echo_commune.value_or("")), context.of_the_host ? "the host's" : "this");
}

}  // namespace

// Needs the seen version, the installed version and the notice, so it is for the waiting and
// pending verdicts. A notice with step_count 5 from 1.10.5 to 1.10.10 reads "1.10.5 -> 1.10.10 (5
// releases)".
std::string transition_text(const Decision& decision) {
    return fmt::format("{} -> {} ({})", decision.reads.seen.version->text(),
                       decision.reads.installed->text(),
                       releases(decision.notice->summary.step_count));
}

// Gives text for the three verdicts in which something needs mending, and an empty string for the
// rest, which are ordinary outcomes. Each of the three reads the field that explains it, so the
// verdict and the reads must come from the same decision.
std::string stop_problem(Verdict verdict, const Reads& reads) {
    switch (verdict) {
        case Verdict::unknown_version:
            return override_mistake_text(*reads.override_mistake);
        case Verdict::home_unusable:
            return home_problem_text(*reads.home_problem) +
                   "; until then nothing is recorded or announced";
        case Verdict::unreadable:
            return unreadable_sentinel(reads);
        case Verdict::guarded:
        case Verdict::off:
        case Verdict::first_install:
        case Verdict::up_to_date:
        case Verdict::downgrade:
        case Verdict::waiting:
        case Verdict::pending:
            break;
    }
    return {};
}

// Each case returns its own line except pending, which leaves the switch for the two endings below
// it.
std::string verdict_line(Verdict verdict, const Decision& decision, const VerdictContext& context,
                         const Environment& env) {
    const Reads& reads = decision.reads;
    const std::string_view word = traits(verdict).word;
    switch (verdict) {
        case Verdict::guarded:
            return guarded_line(decision, context, env);
        case Verdict::off:
            return fmt::format(
                "{}: ZUB_NO_VERSION_NOTICE is set{}; a Stop writes nothing for the "
                "notice",
                word, set_to(env.notice_off.value_or("")));
        case Verdict::unknown_version:
        case Verdict::home_unusable:
        case Verdict::unreadable:
            return fmt::format("{}: {}", word, stop_problem(verdict, reads));
        case Verdict::first_install:
            // A missing and a malformed sentinel share this verdict, but the malformed one may
            // have cost the user a notice and so gets the longer line.
            if (reads.seen.state() == SentinelState::malformed) return malformed_line(reads);
            return fmt::format("{}: the next Stop records {} without a notice", word,
                               reads.installed->text());
        case Verdict::up_to_date:
            return fmt::format("{} ({})", word, reads.installed->text());
        case Verdict::downgrade:
            return fmt::format("{}: last seen {} is newer than installed {}; nothing is announced",
                               word, reads.seen.version->text(), reads.installed->text());
        case Verdict::waiting:
            // The order of these tests matters: a session missing because the input was broken is
            // explained by the defect, before the plain case of no session given. Past both tests
            // a session is certain, so the last return may dereference it. A defect is not
            // mentioned if a session is known all the same.
            if (!context.session && !context.input_defect.empty()) {
                return fmt::format(
                    "{}: the hook input from {} is not one JSON object ({}), so a Stop with it "
                    "has no session; the notice {} stays pending; {}",
                    word, context.input_source, context.input_defect, transition_text(decision),
                    running_sessions(context));
            }
            if (!context.session) {
                return fmt::format(
                    "{}: no session given; the notice {} goes out at the next Stop of a session "
                    "with a ready perch whose pid is running; {}",
                    word, transition_text(decision), running_sessions(context));
            }
            return fmt::format(
                "{}: no ready perch with a running pid names session {}; the notice {} stays "
                "pending; {}",
                word, *context.session, transition_text(decision), running_sessions(context));
        case Verdict::pending:
            break;
    }
    // A notice can be due and still be undeliverable. The line keeps the pending word but states
    // the obstacle instead of promising an announcement. Both endings need a perch and a session.
    if (!context.delivery_problem.empty()) {
        return fmt::format(
            "{}, but the next Stop cannot deliver it: {} into perch {} of session {}: {}", word,
            transition_text(decision), reads.perch->id, *context.session, context.delivery_problem);
    }
    return fmt::format("{}: {}; the next Stop of session {} announces it into perch {}", word,
                       transition_text(decision), *context.session, reads.perch->id);
}

std::string echo_commune_line(const Decision& decision) {
    // The perch may be empty, so the guarded and no_perch cases must not touch it; all the others
    // dereference it.
    const std::optional<Perch>& perch = decision.reads.perch;
    switch (decision.echo_commune) {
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
        // The marker tells this case from the next: if it is there the echo commune counts as
        // started, otherwise the Stop that starts it creates it.
        case EchoCommune::started_already:
            return fmt::format("echo commune: started already ({} is there)",
                               echo_commune_marker(*perch));
        case EchoCommune::starts:
            break;
    }
    return fmt::format("echo commune: the next Stop starts it, creating {}",
                       echo_commune_marker(*perch));
}

// The keys are spelled out one by one, so renaming an enumerator does not change the text that
// readers of the key compare with. "unknown" is reached only by a value outside the enumerators.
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
        case EchoCommune::started_already:
            return "started_already";
    }
    return "unknown";
}

// Written to follow a sentence that has just named the version in the sentinel, which is what "it"
// and "the same" refer to. It goes by the verdict beneath, so that an opt-out does not hide what
// the new sentinel would lead to.
std::string next_stop_clause(const Decision& decision) {
    const Reads& reads = decision.reads;
    std::string announces;
    switch (decision.beneath) {
        // Whether a perch is ready now makes no difference to a later hook-idle, so both verdicts
        // promise the same, on condition of a perch.
        case Verdict::pending:
        case Verdict::waiting:
            announces = fmt::format("the next hook-idle with a perch will announce {} -> {}",
                                    reads.seen.version->text(), reads.installed->text());
            break;
        case Verdict::up_to_date:
            return "the installed version is the same, so hook-idle will announce nothing";
        case Verdict::downgrade:
            return fmt::format(
                "it is newer than the installed {}, so hook-idle will announce "
                "nothing until a newer version is installed",
                reads.installed->text());
        case Verdict::unknown_version:
            return "but " + stop_problem(decision.beneath, reads);
        case Verdict::guarded:
        case Verdict::off:
        case Verdict::home_unusable:
        case Verdict::unreadable:
        case Verdict::first_install:
            // The sentinel was just written, so the home serves and the sentinel names a version;
            // the guards and the opt-out lie above the verdict beneath.
            return {};
    }
    // Only the promise of an announcement needs this qualification; the cases that announce
    // nothing have returned already, and hold with or without the variable. With 1.10.5 seen and
    // 1.10.10 installed, the line ends in "without it, the next hook-idle with a perch will
    // announce 1.10.5 -> 1.10.10".
    if (decision.verdict == Verdict::off) {
        return "but ZUB_NO_VERSION_NOTICE is set here, so hook-idle announces nothing while it "
               "is; without it, " +
               announces;
    }
    return announces;
}

// For input that could not be read at all; unusable_hook_input below covers input that was read
// but is not one JSON object.
std::string unreadable_hook_input(const std::exception& error) {
    return "cannot read the hook input on standard input: " + explain(error) +
           "; this Stop does nothing, and a pending notice stays pending";
}

std::string unusable_hook_input(const HookInput& input) {
    // An empty result means there is nothing to report, so callers have to test for it before
    // printing. odd_stop_hook_active follows the same rule.
    if (input.defect.empty()) return {};
    return fmt::format(
        "the hook input is not one JSON object ({}), so this Stop has no session and announces "
        "nothing; a pending notice stays pending for a Stop whose input names its session",
        input.defect);
}

std::string odd_stop_hook_active(const HookInput& input) {
    // The text of the value is kept only for display; the boolean beside it decides which effect
    // the line reports.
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

// `replaced` has to be the sentinel as read before the write, since the version it held is gone
// from the file afterwards. The command is offered only if that version can be made out and is
// older than the installed one: "v1.2.0" replaced by 1.10.0 offers version-remind 1.2.0.
std::string replaced_malformed_sentinel(const Sentinel& replaced, const std::string& path,
                                        const Version& installed) {
    const std::optional<Version> meant = meant_version(replaced);
    return fmt::format(
        "the sentinel {} was not a sentinel ({}); it now records {}, as on a first install, and "
        "nothing is announced{}",
        path, sentinel_defect_text(replaced), installed.text(),
        meant && *meant < installed
            ? fmt::format("; brox version-remind {} brings back the notice of the change from {}",
                          meant->text(), meant->text())
            : "");
}

std::string notice_stays_pending(const Decision& decision, const std::exception& error) {
    return fmt::format("the version-change notice {} -> {} stays pending: {}",
                       decision.reads.seen.version->text(), decision.reads.installed->text(),
                       explain(error));
}

// One line per perch up to kShown, then a single line with the number left over: eight defective
// perches give five lines and "3 more perches". No defective perch gives no lines, and the
// versions are then not read at all.
std::vector<std::string> defective_perches(const Decision& decision, std::string_view session) {
    constexpr std::size_t kShown = 5;
    const std::vector<PerchEntry>& perches = decision.defective_perches;
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < perches.size() && i < kShown; ++i) {
        lines.push_back(fmt::format(
            "perch {} was passed over: {}; if it serves session {}, the notice {} -> {} stays "
            "pending until its owner writes a valid info.json",
            perches[i].id, perch_entry_text(perches[i]), session,
            decision.reads.seen.version->text(), decision.reads.installed->text()));
    }
    if (perches.size() > kShown) {
        lines.push_back(
            fmt::format("{} more perches were passed over for a defective info.json; "
                        "brox version-status --session {} lists them",
                        perches.size() - kShown, session));
    }
    return lines;
}

namespace {

// The verdict is looked at first, because most verdicts settle the deed without any write.
// `carried` counts only for first_install and pending, the two in which the Stop had something to
// carry out.
std::string deed(const Decision& decision, Carried carried) {
    const Reads& reads = decision.reads;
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
            return fmt::format("nothing: up to date ({})", reads.installed->text());
        case Verdict::downgrade:
            return fmt::format("nothing: the last seen {} is newer than the installed {}",
                               reads.seen.version->text(), reads.installed->text());
        case Verdict::waiting:
            return fmt::format(
                "kept the notice {} -> {} pending: no ready perch with a running pid names the "
                "session",
                reads.seen.version->text(), reads.installed->text());
        case Verdict::first_install:
        case Verdict::pending:
            break;
    }
    // Both remaining verdicts share the outcomes below, but a first install has no seen version
    // and perhaps no perch, so it must not reach the lines that name them.
    const bool first = decision.verdict == Verdict::first_install;
    switch (carried) {
        case Carried::done:
            if (first) {
                return fmt::format("recorded {} as on a first install, without a notice",
                                   reads.installed->text());
            }
            return fmt::format("announced {} -> {} into perch {}", reads.seen.version->text(),
                               reads.installed->text(), reads.perch->id);
        // Losing the lock or finding the sentinel changed is told apart from a failure: another
        // process was at work on it, so the text names that and promises no retry.
        case Carried::lock_taken:
            return "left the sentinel to another Stop, which held its lock";
        case Carried::changed_meanwhile:
            return "left the sentinel, which another process changed meanwhile";
        case Carried::failed:
            break;
    }
    if (first)
        return fmt::format("could not record {}; the next Stop tries again",
                           reads.installed->text());
    return fmt::format("could not announce {} -> {} into perch {}; the notice stays pending",
                       reads.seen.version->text(), reads.installed->text(), reads.perch->id);
}

}  // namespace

std::string stop_deed(const Decision& decision, Carried carried, bool echo_commune_started) {
    std::string text = deed(decision, carried);
    // The echo commune is independent of the notice, so even a deed of "nothing: up to date
    // (1.10.10)" can be followed by this clause. The flag may be true only if the decision has a
    // perch.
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

std::string no_block(std::string_view verdict_line, std::string_view delivered) {
    // An empty `delivered` means that no earlier delivery is known; the clause is then dropped
    // together with its separator.
    if (delivered.empty()) {
        return fmt::format("no notice is pending, so there is no block: {}", verdict_line);
    }
    return fmt::format("no notice is pending, so there is no block: {}; {}", verdict_line,
                       delivered);
}

std::string host_writes_no_block(std::string_view verdict_line) {
    return fmt::format("the host's next Stop of the session writes no block: {}", verdict_line);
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

// A variable set to an empty value is reported as set (to ""), which keeps it apart from one that
// is unset.
std::string variable_state(const std::optional<std::string>& value) {
    return value ? "set" + set_to(*value) : "unset";
}

std::string sentinel_not_set(std::string_view why) {
    return fmt::format("{}; the sentinel is not set", why);
}

std::string remind_refusal(const Reads& reads) {
    // A home problem is reported first and alone; the sentinel's read error and its fix are used
    // only without one. Passing false asks for the advice that ends in setting the version again.
    if (reads.home_problem) return sentinel_not_set(home_problem_text(*reads.home_problem));
    return fmt::format("the sentinel {} cannot be read ({}), so it is not set: {}",
                       reads.sentinel_path, read_status_text(reads.seen.file),
                       unreadable_sentinel_fix(reads, false));
}

// `next` has to be decided after the write, since the clause takes the last seen version from its
// reads. Setting 1.10.10 while 1.10.10 is installed therefore ends in the installed version being
// the same.
std::string sentinel_set(const Version& version, const Decision& next) {
    return fmt::format("last seen version set to {} in {}; {}", version.text(),
                       next.reads.sentinel_path, next_stop_clause(next));
}

}  // namespace brox
