#include "brox/sys/semver.h"

#include <algorithm>

#include "brox/sys/ascii.h"

namespace brox {
namespace {

bool is_identifier_char(char c) {
    return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

bool all_digits(std::string_view s) {
    return std::all_of(s.begin(), s.end(), is_digit);
}

// A numeric part: digits only, and no leading zero unless it is "0" itself.
bool is_number(std::string_view s) {
    return !s.empty() && all_digits(s) && (s.size() == 1 || s[0] != '0');
}

// Dot-separated, non-empty identifiers of [0-9A-Za-z-]. Pre-release identifiers that are
// numeric must not have leading zeros; build identifiers may.
bool are_identifiers(std::string_view s, bool prerelease) {
    for (;;) {
        std::size_t dot = s.find('.');
        std::string_view id = s.substr(0, dot);
        if (id.empty() || !std::all_of(id.begin(), id.end(), is_identifier_char)) return false;
        if (prerelease && all_digits(id) && !is_number(id)) return false;
        if (dot == std::string_view::npos) return true;
        s.remove_prefix(dot + 1);
    }
}

// Numbers without leading zeros order by length first, then digit by digit; this needs no
// conversion and so no upper bound on their size.
int compare_numbers(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    return a.compare(b);
}

std::string_view next_part(std::string_view& rest) {
    std::size_t dot = rest.find('.');
    std::string_view part = rest.substr(0, dot);
    rest = dot == std::string_view::npos ? std::string_view{} : rest.substr(dot + 1);
    return part;
}

int compare_prerelease(std::string_view a, std::string_view b) {
    // A version without a pre-release outranks one with.
    if (a.empty() || b.empty()) return a.empty() == b.empty() ? 0 : (a.empty() ? 1 : -1);
    while (!a.empty() && !b.empty()) {
        std::string_view x = next_part(a);
        std::string_view y = next_part(b);
        bool x_numeric = all_digits(x);
        bool y_numeric = all_digits(y);
        int c;
        if (x_numeric && y_numeric) {
            c = compare_numbers(x, y);
        } else if (x_numeric != y_numeric) {
            c = x_numeric ? -1 : 1;  // numeric identifiers rank below alphanumeric ones
        } else {
            c = x.compare(y);  // ASCII order
        }
        if (c != 0) return c < 0 ? -1 : 1;
    }
    if (a.empty() == b.empty()) return 0;
    return a.empty() ? -1 : 1;  // more identifiers rank higher
}

}  // namespace

std::optional<Version> Version::parse(std::string_view text) {
    std::size_t plus = text.find('+');
    std::string_view before_build = text.substr(0, plus);
    if (plus != std::string_view::npos && !are_identifiers(text.substr(plus + 1), false)) {
        return std::nullopt;
    }
    std::size_t dash = before_build.find('-');
    std::string_view core = before_build.substr(0, dash);
    if (dash != std::string_view::npos && !are_identifiers(before_build.substr(dash + 1), true)) {
        return std::nullopt;
    }
    std::string_view rest = core;
    std::array<std::uint64_t, 3> numbers{};
    bool numeric = true;
    for (int i = 0; i < 3; ++i) {
        if (rest.empty() && i > 0) return std::nullopt;
        bool last = i == 2;
        std::size_t dot = rest.find('.');
        if (last != (dot == std::string_view::npos)) return std::nullopt;
        std::string_view part = next_part(rest);
        if (!is_number(part)) return std::nullopt;
        if (part.size() > 19) {
            numeric = false;  // 19 digits always fit in 64 bits
            continue;
        }
        for (char c : part) numbers[i] = numbers[i] * 10 + static_cast<std::uint64_t>(c - '0');
    }
    Version version(text);
    version.core_end_ = core.size();
    version.prerelease_end_ = before_build.size();
    version.core_ = numbers;
    version.core_is_numeric_ = numeric;
    return version;
}

int compare_precedence(const Version& a, const Version& b) {
    if (a.core_is_numeric_ && b.core_is_numeric_) {
        if (a.core_ != b.core_) return a.core_ < b.core_ ? -1 : 1;
    } else {
        std::string_view a_core = std::string_view(a.text_).substr(0, a.core_end_);
        std::string_view b_core = std::string_view(b.text_).substr(0, b.core_end_);
        for (int i = 0; i < 3; ++i) {
            int c = compare_numbers(next_part(a_core), next_part(b_core));
            if (c != 0) return c < 0 ? -1 : 1;
        }
    }
    auto prerelease = [](const Version& v) {
        std::string_view t(v.text_);
        if (v.prerelease_end_ == v.core_end_) return std::string_view{};
        return t.substr(v.core_end_ + 1, v.prerelease_end_ - v.core_end_ - 1);
    };
    return compare_prerelease(prerelease(a), prerelease(b));
}

VersionMistake version_mistake(std::string_view text) {
    if ((text.starts_with('v') || text.starts_with('V')) && Version::parse(text.substr(1))) {
        return {VersionMistake::Kind::leading_v, std::string(text.substr(1))};
    }
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    const std::size_t last = text.find_last_not_of(" \t\r\n");
    if (first != std::string_view::npos && (first != 0 || last + 1 != text.size())) {
        const std::string_view trimmed = text.substr(first, last + 1 - first);
        if (Version::parse(trimmed)) {
            return {VersionMistake::Kind::white_space, std::string(trimmed)};
        }
    }
    const std::size_t dot = text.find('.');
    const auto digits = [](std::string_view part) {
        return !part.empty() && part.find_first_not_of("0123456789") == std::string_view::npos;
    };
    if (dot != std::string_view::npos && digits(text.substr(0, dot)) &&
        digits(text.substr(dot + 1))) {
        std::string corrected = std::string(text) + ".0";
        if (Version::parse(corrected)) return {VersionMistake::Kind::two_parts, corrected};
    }
    return {};
}

}  // namespace brox
