#pragma once
// What the hardening tests do around a home where brox has an upgrade to announce, laid by
// lay_pending_upgrade (fixtures.h): the sentinel names kOldVersion, the installed version is
// kNewVersion, the perch kPerchId belongs to the session kSessionId and the plugin root holds
// the six-entry changelog.

#include <string>
#include <string_view>
#include <vector>

#include "child_run.h"
#include "fixtures.h"

namespace brox_test {

// The hook input of a Stop in `session_id`.
std::string stop_input(std::string_view session_id);

// Each run exited 0 with nothing on stdout or stderr, as a Stop that met nothing wrong does.
void expect_quiet_success(const std::vector<CapturedOutput>& runs);

}  // namespace brox_test
