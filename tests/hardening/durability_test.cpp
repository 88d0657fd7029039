// The order in which an announcing hook-idle makes its writes durable, read from its system
// calls. A SIGKILL leaves the page cache intact, so the crash test cannot tell a missing fsync
// from a present one; only a power cut could. What a power cut would find depends on this order:
//   1. the temporary sentinel is synced before the spool's commit is synced, so a home that
//      cannot take the sentinel fails before the row exists;
//   2. the commit is synced before the temporary is renamed over the sentinel, so the sentinel
//      never moves past a row that could still be lost;
//   3. the home directory is synced after the rename, so the new sentinel's name is durable.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "brox_invocation.h"
#include "fixtures.h"
#include "pending_upgrade.h"
#include "sandbox.h"
#include "spool_probes.h"
#include "strace_tools.h"

namespace brox_test {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> read_lines(const fs::path& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// One call from the trace: a write or a sync names the path of its descriptor (strace -y), a
// rename its two paths. Syncs and renames are kept only when they succeeded.
struct Call {
    std::size_t line;
    std::string name;
    std::string path;         // the written or synced file, or the rename's source
    std::string target = {};  // the rename's destination
};

std::vector<Call> successful_calls(const std::vector<std::string>& lines) {
    // "1234  fsync(3</tmp/home/file>) = 0"
    static const std::regex sync(R"(^\d+\s+(fsync|fdatasync)\(\d+<(.*)>\)\s+=\s+0$)");
    // "1234  rename("/a", "/b") = 0", or renameat/renameat2 with directory descriptors
    static const std::regex rename(
        R"x(^\d+\s+(rename|renameat|renameat2)\((?:[^"]*?, )?"([^"]*)", (?:[^"]*?, )?"([^"]*)"(?:, \w+)?\)\s+=\s+0$)x");
    // "1234  pwrite64(4</tmp/home/file>, "..."..., 4152, 0) = 4152"
    static const std::regex write(
        R"(^\d+\s+(write|pwrite64|writev|pwritev|pwritev2)\(\d+<([^>]*)>,.*)");
    std::vector<Call> calls;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::smatch match;
        if (std::regex_match(lines[i], match, write)) {
            calls.push_back({i, match[1], match[2]});
        } else if (std::regex_match(lines[i], match, sync)) {
            calls.push_back({i, match[1], match[2]});
        } else if (std::regex_match(lines[i], match, rename)) {
            calls.push_back({i, match[1], match[2], match[3]});
        }
    }
    return calls;
}

bool is_sync(const Call& call) {
    return call.name == "fsync" || call.name == "fdatasync";
}
bool is_rename(const Call& call) {
    return call.name.starts_with("rename");
}
bool is_write(const Call& call) {
    return !is_sync(call) && !is_rename(call);
}

TEST(durability, sentinel_synced_before_commit_commit_before_rename_directory_after) {
    const std::optional<fs::path> strace = find_strace();
    if (!strace) GTEST_SKIP() << "strace is not installed (Debian package strace)";
    const Sandbox sandbox;
    // strace -y prints the paths the kernel resolves, so the home is compared in that form.
    const fs::path home = fs::canonical(sandbox.root());
    lay_pending_upgrade(home);
    const fs::path trace = home / "strace.out";

    CapturedOutput run;
    {
        Invocation invocation = hook_idle_command(home, kNewVersion);
        // LeakSanitizer stops the process with ptrace at its exit, which a process that strace
        // already traces cannot take; a sanitized brox is checked for leaks by the other tests.
        const char* asan_options = std::getenv("ASAN_OPTIONS");
        invocation.set_env("ASAN_OPTIONS", (asan_options != nullptr && *asan_options != '\0'
                                                ? std::string(asan_options) + ":"
                                                : std::string()) +
                                               "detect_leaks=0");
        invocation.args.insert(invocation.args.begin(), invocation.program.string());
        invocation.args.insert(invocation.args.begin(),
                               {"-f", "-y", "-qq", "-o", trace.string(), "-e",
                                "trace=fsync,fdatasync,rename,renameat,renameat2,write,pwrite64,"
                                "writev,pwritev,pwritev2"});
        invocation.program = *strace;
        run = run_hook_idle(invocation, stop_input(kSessionId));
    }
    if (run.status.code() != 0 && run.stderr_bytes.find("ptrace") != std::string::npos) {
        GTEST_SKIP() << "strace cannot trace here: " << run.stderr_bytes;
    }
    ASSERT_EQ(run.status.code(), 0) << debug_form(run.status) << "\n" << run.stderr_bytes;
    ASSERT_EQ(run.stderr_bytes, "");
    ASSERT_EQ(spool_version_change_count(home, kPerchId), 1) << "the traced run did not announce";
    ASSERT_EQ(read_sentinel(home), sentinel_text(kNewVersion));

    const std::vector<std::string> lines = read_lines(trace);
    const std::vector<Call> calls = successful_calls(lines);
    const std::string sentinel = sentinel_path(home).string();
    const std::regex temporary(
        std::regex_replace(sentinel, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") +
        R"(\.tmp\.\d+)");
    const std::string spool = spool_path(home, kPerchId).string();

    std::optional<std::size_t> temporary_synced, rename_over, directory_synced;
    // The first sync of the spool after its last write so far: the commit made durable. A
    // later write to the spool clears it again.
    std::optional<std::size_t> spool_synced;
    bool spool_written = false;
    for (std::size_t i = 0; i < calls.size(); ++i) {
        const Call& call = calls[i];
        const bool of_spool = call.path == spool || call.path == spool + "-wal";
        if (is_write(call)) {
            if (of_spool && !rename_over) {
                spool_written = true;
                spool_synced.reset();
            }
        } else if (is_sync(call) && std::regex_match(call.path, temporary) && !temporary_synced) {
            temporary_synced = i;
        } else if (is_sync(call) && of_spool && spool_written && !spool_synced && !rename_over) {
            spool_synced = i;
        } else if (is_rename(call) && std::regex_match(call.path, temporary) &&
                   call.target == sentinel && !rename_over) {
            rename_over = i;
        } else if (is_sync(call) && call.path == home.string() && rename_over &&
                   !directory_synced) {
            directory_synced = i;
        }
    }

    std::string listing;
    for (const Call& call : calls) {
        listing += fmt::format("  {} {} {}\n", call.name, call.path, call.target);
    }
    SCOPED_TRACE("writes, syncs and renames in order:\n" + listing);
    ASSERT_TRUE(spool_written) << "the spool was not written before the rename";
    ASSERT_TRUE(temporary_synced) << "the temporary sentinel was never synced";
    ASSERT_TRUE(spool_synced) << "the spool's last write was not synced before the rename";
    ASSERT_TRUE(rename_over) << "no rename of the temporary over the sentinel";
    EXPECT_LT(*temporary_synced, *spool_synced)
        << "the temporary sentinel was synced after the spool's commit";
    EXPECT_LT(*spool_synced, *rename_over) << "the sentinel moved before the commit was synced";
    EXPECT_TRUE(directory_synced) << "the home directory was not synced after the rename";
}

}  // namespace
}  // namespace brox_test
