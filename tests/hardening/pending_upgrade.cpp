#include "pending_upgrade.h"

#include "fixtures.h"

namespace brox_test {

void lay_pending_upgrade(const std::filesystem::path& home) {
    write_changelog(home);
    write_perch_for_session(home, kPerchId, kSessionId);
    write_sentinel(home, kOldVersion);
}

std::string sentinel_text(std::string_view version) {
    return "{\"version\":\"" + std::string(version) + "\"}";
}

std::string stop_input(std::string_view session_id) {
    return "{\"session_id\":\"" + std::string(session_id) + "\"}";
}

}  // namespace brox_test
