#pragma once
#include <filesystem>
#include <optional>
#include <string>

namespace brox_test {

// Saves ZUB_HOME, ZERIRA_PLUGIN_ROOT and ZUB_OVERRIDE_PKG_VERSION, points
// them at the sandbox, and puts them back when it ends. A saved value that
// is not valid UTF-8 counts as absent. Only to be used under env_lock().
class EnvGuard {
  public:
    EnvGuard(const std::filesystem::path& home, const std::filesystem::path& plugin_root,
             std::optional<std::string> version);
    ~EnvGuard();
    EnvGuard(const EnvGuard&) = delete;
    EnvGuard& operator=(const EnvGuard&) = delete;

  private:
    std::optional<std::string> saved_home_;
    std::optional<std::string> saved_plugin_root_;
    std::optional<std::string> saved_version_;
};

}  // namespace brox_test
