#include "brox/commands/version_status.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>

#include "brox/decision/status_report.h"
#include "brox/sys/standard_output.h"
#include "brox/sys/sys.h"
#include "brox/words/block_text.h"
#include "brox/words/status_text.h"
#include "brox/words/verdict_text.h"

namespace brox {
namespace {

// The hook input named by --input: a file, or standard input for "-". Throws what the read
// met; the caller reports it.
StatusInput read_status_input(const std::string& path) {
    if (path == "-") return {"standard input", read_hook_input(STDIN_FILENO)};
    Fd fd = open_file(path, O_RDONLY);
    struct stat st;
    check(::fstat(fd.get(), &st), "fstat", path);
    if (S_ISDIR(st.st_mode)) throw std::runtime_error(status_input_is_a_directory(path));
    return {path, read_hook_input(fd.get(), path)};
}

// --block: the block the host's next Stop of the session enqueues. Where the host's last Stop
// had other settings than this environment, or was stopped by a guard, that is the block of a
// Stop with the host's settings, and one line says so. It asks whether there is one, with
// --json too, which prints the report either way: none is exit 1, with the reason. A block
// exists whenever the sentinel is older than the installed version, whether the next Stop of
// the session delivers it or it waits for a perch.
int print_block(const StatusReport& report, bool as_json, const StderrLines& lines) {
    const Judgement& host = report.host ? *report.host : report.here;
    const std::optional<Notice>& notice = host.decision.notice;
    if (as_json) write_stdout(Output::report, render_status_json(report));
    if (report.host) lines.say(block_of_the_host(report));
    if (!notice) {
        // After the delivery: where the block went.
        lines.say(no_block(verdict_line(host), delivered_block(report)));
        return 1;
    }
    // A notice lies beneath the host's guard or opt-out, but its next Stop writes none.
    if (report.host && !traits(host.decision.verdict).notice) {
        lines.say(host_writes_no_block(verdict_line(host)));
        return 1;
    }
    if (!as_json) write_stdout(Output::block, block_text(*notice) + "\n");
    return 0;
}

}  // namespace

int version_status_main(const Arguments& arguments, const StderrLines& lines) {
    std::optional<StatusInput> input;
    if (std::optional<std::string> path = arguments.option("--input")) {
        try {
            input = read_status_input(*path);
        } catch (const std::exception& e) {
            lines.say(unreadable_status_input(e));
            return 1;
        }
    }
    const StatusReport report =
        build_status(Environment::from_process(), arguments.option("--session"), std::move(input));
    const bool as_json = arguments.flag("--json");
    if (arguments.flag("--block")) return print_block(report, as_json, lines);
    write_stdout(Output::report, as_json ? render_status_json(report) : render_status_text(report));
    return 0;
}

}  // namespace brox
