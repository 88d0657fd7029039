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
    // 0.0.0.
    Version() : text_("0.0.0"), core_end_(5), prerelease_end_(5), core_is_numeric_(true) {}

    // Returns nothing unless `text` is a valid version in full.
    static std::optional<Version> parse(std::string_view text);
    // The same into this version, whose text's room is reused: false, and this version as it
    // was, unless `text` is a valid version in full.
    bool assign(std::string_view text);
    // Three numbers alone, read already by the caller: `text` is MAJOR.MINOR.PATCH as parse
    // takes it (no leading zeros, nothing after the patch, each number of at most 19 digits),
    // `core` its numbers. Not checked again: a long changelog's versions are read once.
    void assign_core(std::string_view text, const std::array<std::uint64_t, 3>& core);

    // The text the version was parsed from; it holds only [0-9A-Za-z.+-].
    const std::string& text() const { return text_; }
    // True if it has a pre-release part ("1.2.0-rc.1").
    bool is_prerelease() const { return prerelease_end_ > core_end_; }

  private:
    explicit Version(std::string_view text) : text_(text) {}

    struct Parts;
    static std::optional<Parts> parts_of(std::string_view text);
    void set(const Parts& parts);

    friend int compare_precedence(const Version& a, const Version& b);
    friend int compare_beyond_numbers(const Version& a, const Version& b);

    std::string text_;
    std::size_t core_end_ = 0;        // end of MAJOR.MINOR.PATCH
    std::size_t prerelease_end_ = 0;  // end of the pre-release part (== core_end_ if none)
    // MAJOR, MINOR and PATCH as numbers when each has at most 19 digits, so that comparing
    // the versions of a long changelog costs three integer comparisons; the standard sets no
    // bound, so longer ones are compared as text.
    std::array<std::uint64_t, 3> core_{};
    bool core_is_numeric_ = false;
};

// The precedence of versions whose numbers are equal or too long for 64 bits.
int compare_beyond_numbers(const Version& a, const Version& b);

// Negative, zero or positive as `a` has lower, equal or higher precedence than `b`. Build
// metadata does not take part, so 1.0.0+a and 1.0.0+b compare equal.
inline int compare_precedence(const Version& a, const Version& b) {
    // Most versions a changelog lists differ in their numbers: compared here, without a call.
    if (a.core_is_numeric_ && b.core_is_numeric_) {
        for (std::size_t i = 0; i < 3; ++i) {
            if (a.core_[i] != b.core_[i]) return a.core_[i] < b.core_[i] ? -1 : 1;
        }
        if (!a.is_prerelease() && !b.is_prerelease()) return 0;
    }
    return compare_beyond_numbers(a, b);
}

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
