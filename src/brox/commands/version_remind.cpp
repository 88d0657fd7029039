#include "brox/commands/version_remind.h"

#include "brox/decision/decision.h"
#include "brox/home/file_lock.h"
#include "brox/home/sentinel.h"
#include "brox/sys/sys.h"
#include "brox/words/problem_text.h"
#include "brox/words/usage_text.h"
#include "brox/words/verdict_text.h"

namespace brox {

RemindResult run_version_remind(std::string_view argument, const Environment& env) {
    std::optional<Version> version = Version::parse(argument);
    if (!version) return {1, not_a_version_argument("version-remind", "VERSION", argument)};
    // The home and the sentinel as a Stop sees them, refused with what fixes them.
    const Reads reads = decide(HookInput{}, env, Look::report).reads;
    if (reads.home_problem || reads.seen.state() == SentinelState::unreadable) {
        return {1, remind_refusal(reads)};
    }
    try {
        make_directory(reads.home, 0700);
        FileLock lock(sentinel_lock_path(reads.home));
        write_sentinel(reads.sentinel_path, *version, lock);
    } catch (const std::exception& e) {
        return {1, sentinel_not_set(explain(e))};
    }
    // What the next Stop makes of the sentinel just set, judged as that Stop judges it.
    return {0, sentinel_set(*version, decide(HookInput{}, env, Look::report))};
}

int version_remind_main(const Arguments& arguments, const StderrLines& lines) {
    RemindResult result =
        run_version_remind(arguments.positional(0).value_or(""), Environment::from_process());
    lines.say(result.message);
    return result.exit_code;
}

}  // namespace brox
