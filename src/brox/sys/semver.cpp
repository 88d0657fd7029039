/*
 * Parses versions strictly and orders them by precedence. One pass validates a text and yields
 * offsets and numbers, which are stored beside the text. Comparison relies on that validation: it
 * splits the stored text at dots without checking it again. Numbers that fit in 64 bits are
 * compared inline in the header, and what they leave undecided comes here: longer numbers and
 * pre-releases. For a text that is refused, a few simple corrections are tried, and one is offered
 * only if it parses.
 */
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
        // Without a dot, `dot` is npos and substr takes all that is left. An empty `s`, or one
        // that ends in a dot, gives an empty identifier and is refused.
        std::string_view id = s.substr(0, dot);
        if (id.empty() || !std::all_of(id.begin(), id.end(), is_identifier_char)) return false;
        // "1.0.0-01" is refused, but "1.0.0-0a" is not, as it isn't all digits, nor is "1.0.0+01".
        if (prerelease && all_digits(id) && !is_number(id)) return false;
        if (dot == std::string_view::npos) return true;
        s.remove_prefix(dot + 1);
    }
}

// Numbers without leading zeros order by length first, then digit by digit; this needs no
// conversion and so no upper bound on their size.
int compare_numbers(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    // At equal length, text order is numeric order.
    return a.compare(b);
}

// Takes the part before the first dot off `rest`, which ends up empty after the last part. Valid
// versions have no empty parts, so an empty `rest` can only mean that none are left.
std::string_view next_part(std::string_view& rest) {
    std::size_t dot = rest.find('.');
    std::string_view part = rest.substr(0, dot);
    rest = dot == std::string_view::npos ? std::string_view{} : rest.substr(dot + 1);
    return part;
}

// Goes identifier by identifier until two differ: "rc.2" ranks below "rc.10" as the shorter
// number, and "alpha.1" below "alpha.beta" as numeric against alphanumeric. Where one list is the
// start of the other, the longer wins.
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

// Where the parts of a valid version's text end, and its numbers.
struct Version::Parts {
    std::size_t core_end = 0;
    std::size_t prerelease_end = 0;
    std::array<std::uint64_t, 3> core{};
    bool core_is_numeric = true;
};

std::optional<Version::Parts> Version::parts_of(std::string_view text) {
    // The three numbers, read and valued in one pass: most versions are nothing more.
    Version::Parts parts;
    std::size_t at = 0;
    for (std::size_t i = 0; i < 3; ++i) {
        if (i > 0) {
            if (at >= text.size() || text[at] != '.') return std::nullopt;
            ++at;
        }
        const std::size_t start = at;
        std::uint64_t value = 0;
        for (; at < text.size() && is_digit(text[at]); ++at) {
            // May wrap around for a number of more than 19 digits; the value is then not used, as
            // core_is_numeric is cleared below.
            value = value * 10 + static_cast<std::uint64_t>(text[at] - '0');
        }
        const std::size_t digits = at - start;
        if (digits == 0 || (digits > 1 && text[start] == '0')) return std::nullopt;
        // 19 digits always fit in 64 bits; longer numbers are compared as text.
        if (digits > 19) parts.core_is_numeric = false;
        parts.core[i] = value;
    }
    parts.core_end = at;
    parts.prerelease_end = at;
    if (at < text.size() && text[at] == '-') {
        // The search for '+' starts at the hyphen and ends the pre-release, so later hyphens
        // belong to the build. "1.2.0-rc.1+b5" has core_end 5 and prerelease_end 10, and the
        // identifiers checked are the 4 bytes from 6, "rc.1".
        parts.prerelease_end = std::min(text.find('+', at), text.size());
        if (!are_identifiers(text.substr(at + 1, parts.prerelease_end - at - 1), true)) {
            return std::nullopt;
        }
        at = parts.prerelease_end;
    }
    if (at < text.size() && (text[at] != '+' || !are_identifiers(text.substr(at + 1), false))) {
        return std::nullopt;
    }
    return parts;
}

void Version::set(const Parts& parts) {
    core_end_ = parts.core_end;
    prerelease_end_ = parts.prerelease_end;
    core_ = parts.core;
    core_is_numeric_ = parts.core_is_numeric;
}

std::optional<Version> Version::parse(std::string_view text) {
    const std::optional<Parts> parts = parts_of(text);
    if (!parts) return std::nullopt;
    Version version(text);
    version.set(*parts);
    return version;
}

bool Version::assign(std::string_view text) {
    // Checked before anything is stored, so that a refused text leaves this version untouched.
    const std::optional<Parts> parts = parts_of(text);
    if (!parts) return false;
    text_.assign(text);
    set(*parts);
    return true;
}

void Version::assign_core(std::string_view text, const std::array<std::uint64_t, 3>& core) {
    text_.assign(text);
    // Both ends at the text's size mean no pre-release, so `text` must stop at the patch number.
    core_end_ = prerelease_end_ = text.size();
    core_ = core;
    core_is_numeric_ = true;
}

int compare_beyond_numbers(const Version& a, const Version& b) {
    // Skipped when both versions have usable numbers: compare_precedence has already found them
    // equal. If only one is too long, both are compared as text, since the other's numbers have no
    // valid counterpart.
    if (!a.core_is_numeric_ || !b.core_is_numeric_) {
        std::string_view a_core = std::string_view(a.text_).substr(0, a.core_end_);
        std::string_view b_core = std::string_view(b.text_).substr(0, b.core_end_);
        for (int i = 0; i < 3; ++i) {
            int c = compare_numbers(next_part(a_core), next_part(b_core));
            if (c != 0) return c < 0 ? -1 : 1;
        }
    }
    auto prerelease = [](const Version& v) {
        std::string_view t(v.text_);
        // Equal ends mean no pre-release; otherwise the hyphen at core_end_ is stepped over.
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
    // Only when there is something to trim; a text of nothing but white space has no `first`.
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
    // Digits on both sides of the first dot rule out a second one, so "1.3" passes and "1.3.0"
    // does not. "01.3" passes too, but "01.3.0" then fails to parse and no correction is offered.
    if (dot != std::string_view::npos && digits(text.substr(0, dot)) &&
        digits(text.substr(dot + 1))) {
        std::string corrected = std::string(text) + ".0";
        if (Version::parse(corrected)) return {VersionMistake::Kind::two_parts, corrected};
    }
    return {};
}

}  // namespace brox
