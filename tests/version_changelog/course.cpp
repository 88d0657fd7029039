#include "course.h"

#include <system_error>

#include "brox_invocation.h"

namespace version_changelog {

namespace fs = std::filesystem;

brox_test::CapturedOutput run_hook_idle_in(const fs::path& root, std::string_view stdin_bytes,
                                           const std::vector<brox_test::EnvEdit>& extra_edits) {
    brox_test::Invocation invocation = brox_test::hook_idle_command(root, kInstalledVersion);
    invocation.env_edits.insert(invocation.env_edits.end(), extra_edits.begin(), extra_edits.end());
    return brox_test::run_hook_idle(invocation, stdin_bytes);
}

std::vector<fs::path> perch_directories(const fs::path& root) {
    std::vector<fs::path> dirs;
    std::error_code ec;
    fs::directory_iterator it(root / "broxery", ec);
    if (ec) return dirs;
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) break;
        std::error_code type_ec;
        if (fs::is_directory(it->path(), type_ec)) dirs.push_back(it->path());
    }
    return dirs;
}

bool entry_exists(const fs::path& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

std::string ascii_lower(std::string_view text) {
    std::string lowered(text);
    for (char& c : lowered) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lowered;
}

}  // namespace version_changelog
