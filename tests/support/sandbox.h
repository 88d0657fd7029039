#pragma once
#include <filesystem>
#include <string>
#include <string_view>

namespace brox_test {

// A fresh, uniquely named directory under $TMPDIR (or /tmp), removed with
// everything in it when the Sandbox ends; a failed removal is ignored.
// With VERSION_CHANGELOG_KEEP_SANDBOX=1 a sandbox that ends while an
// exception unwinds is kept and its path printed on stderr.
class Sandbox {
  public:
    Sandbox();  // throws std::system_error
    // The same under `parent`; an empty one means $TMPDIR (or /tmp).
    explicit Sandbox(const std::filesystem::path& parent);
    ~Sandbox();
    Sandbox(const Sandbox&) = delete;
    Sandbox& operator=(const Sandbox&) = delete;

    const std::filesystem::path& root() const { return root_; }
    // "<root>/<relative>" as text, the form of path brox's own functions take.
    std::string operator/(std::string_view relative) const {
        return root_.string() + "/" + std::string(relative);
    }

  private:
    std::filesystem::path root_;
    int uncaught_at_start_;
};

}  // namespace brox_test
