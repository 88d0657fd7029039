#pragma once

// Strict Semantic Versioning 2.0.0: MAJOR.MINOR.PATCH[-PRERELEASE][+BUILD], no leading "v",
// no leading zeros in numeric parts, and precedence as the standard defines it.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brox {

class Version {
  public:
    // Returns nothing unless `text` is a valid version in full.
    static std::optional<Version> parse(std::string_view text);

    // The text the version was parsed from; it holds only [0-9A-Za-z.+-].
    const std::string& text() const { return text_; }
    // True if it has a pre-release part ("1.2.0-rc.1").
    bool is_prerelease() const { return prerelease_end_ > core_end_; }

  private:
    explicit Version(std::string_view text) : text_(text) {}

    friend int compare_precedence(const Version& a, const Version& b);

    std::string text_;
    std::size_t core_end_ = 0;        // end of MAJOR.MINOR.PATCH
    std::size_t prerelease_end_ = 0;  // end of the pre-release part (== core_end_ if none)
    // MAJOR, MINOR and PATCH as numbers when each has at most 19 digits, so that comparing
    // the versions of a long changelog costs three integer comparisons; the standard sets no
    // bound, so longer ones are compared as text.
    std::array<std::uint64_t, 3> core_{};
    bool core_is_numeric_ = false;
};

// Negative, zero or positive as `a` has lower, equal or higher precedence than `b`. Build
// metadata does not take part, so 1.0.0+a and 1.0.0+b compare equal.
int compare_precedence(const Version& a, const Version& b);

inline bool operator<(const Version& a, const Version& b) {
    return compare_precedence(a, b) < 0;
}

// How a text that is no version was most likely meant: the usual ways a version is mistyped.
struct VersionMistake {
    enum class Kind {
        leading_v,    // "v1.3.0": `corrected` is "1.3.0"
        white_space,  // " 1.3.0 "
        two_parts,    // "1.3": `corrected` is "1.3.0", as a changelog's "## 1.3" is read
        not_semver,   // anything else: `corrected` is empty
    };
    Kind kind = Kind::not_semver;
    std::string corrected;
};
VersionMistake version_mistake(std::string_view text);

}  // namespace brox
