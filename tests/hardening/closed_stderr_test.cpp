// A host that stopped reading the hook's stderr, so that its pipe has no reader: a report then
// raises SIGPIPE, whose default action would end brox with a signal instead of exit status 0.

#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>

#include "brox_invocation.h"
#include "fixtures.h"
#include "pending_upgrade.h"
#include "sandbox.h"
#include "spool_probes.h"
#include "sys_check.h"

namespace brox_test {
namespace {

namespace fs = std::filesystem;

// Puts SIGPIPE's default action and an unblocked SIGPIPE in place for a scope, whatever the
// test runner set: children inherit both, and the test is about brox's own choice.
class DefaultSigpipe {
  public:
    DefaultSigpipe() {
        struct sigaction action {};
        action.sa_handler = SIG_DFL;
        sys_check(::sigaction(SIGPIPE, &action, &old_action_), "sigaction");
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        sys_check_rc(::pthread_sigmask(SIG_UNBLOCK, &pipe, &old_mask_), "pthread_sigmask");
    }
    ~DefaultSigpipe() {
        ::pthread_sigmask(SIG_SETMASK, &old_mask_, nullptr);
        ::sigaction(SIGPIPE, &old_action_, nullptr);
    }
    DefaultSigpipe(const DefaultSigpipe&) = delete;
    DefaultSigpipe& operator=(const DefaultSigpipe&) = delete;

  private:
    struct sigaction old_action_ {};
    sigset_t old_mask_{};
};

// A missing changelog makes the Stop report one line, after it has done its work and long
// after the test closed the pipe: the Stop waits for its input first.
TEST(closed_stderr, the_hook_still_exits_zero_with_an_empty_stdout) {
    const DefaultSigpipe default_sigpipe;
    const Sandbox sandbox;
    lay_pending_upgrade(sandbox.root());
    fs::remove(sandbox.root() / "CHANGELOG.md");

    StartedChild stop = start_child(hook_idle_command(sandbox.root(), kNewVersion));
    stop.close_stderr();
    stop.release(stop_input(kSessionId));
    const CapturedOutput run = stop.finish();

    EXPECT_EQ(run.status.code(), 0) << debug_form(run.status);
    EXPECT_EQ(run.stdout_bytes, "");
    EXPECT_EQ(spool_version_change_count(sandbox.root(), kPerchId), 1);
    EXPECT_EQ(read_sentinel(sandbox.root()), sentinel_text(kNewVersion));
}

}  // namespace
}  // namespace brox_test
