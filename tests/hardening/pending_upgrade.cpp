/*
 * Builds the JSON input for a Stop and checks that finished runs were silent and successful.
 */
#include "pending_upgrade.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace brox_test {

std::string stop_input(std::string_view session_id) {
    // The id is pasted in unescaped, so it must hold no quote, backslash or control character.
    return "{\"session_id\":\"" + std::string(session_id) + "\"}";
}

void expect_quiet_success(const std::vector<CapturedOutput>& runs) {
    for (std::size_t i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE(fmt::format("process {}", i));
        EXPECT_EQ(runs[i].status.code(), 0) << debug_form(runs[i].status);
        EXPECT_EQ(runs[i].stdout_bytes, "") << "stdout must stay empty";
        EXPECT_EQ(runs[i].stderr_bytes, "") << "nothing went wrong, so nothing is reported";
    }
}

}  // namespace brox_test
