#include "brox/changelog/release_version.h"

#include <algorithm>
#include <array>
#include <string>

#include "brox/sys/ascii.h"

namespace brox {
namespace {

// A number may have this many digits: beyond, it is no version anyone writes, and a hotfix
// number must fit 64 bits.
constexpr std::size_t kMaxDigits = 18;

bool is_alnum(char c) {
    return is_digit(c) || is_letter(c);
}

bool is_identifier_char(char c) {
    return is_alnum(c) || c == '-' || c == '.';
}

std::size_t digits_at(std::string_view text, std::size_t at) {
    std::size_t end = at;
    while (end < text.size() && is_digit(text[end])) ++end;
    return end - at;
}

std::size_t letters_at(std::string_view text, std::size_t at) {
    std::size_t end = at;
    while (end < text.size() && is_letter(text[end])) ++end;
    return end - at;
}

// "007" as "7", "0" as itself: semantic versions have no leading zeros, calendar versions do.
std::string_view without_leading_zeros(std::string_view number) {
    while (number.size() > 1 && number.front() == '0') number.remove_prefix(1);
    return number;
}

std::uint64_t value_of(std::string_view digits) {
    std::uint64_t value = 0;
    for (char c : digits) value = value * 10 + static_cast<std::uint64_t>(c - '0');
    return value;
}

// The words that name a pre-release when they follow the version, in any letter case.
bool is_prerelease_word(std::string_view word) {
    static constexpr std::array<std::string_view, 9> kWords = {
        "alpha", "beta", "rc", "preview", "pre", "dev", "snapshot", "nightly", "canary"};
    return std::any_of(kWords.begin(), kWords.end(),
                       [&](std::string_view w) { return equals_lower(word, w); });
}

// Whether the version may end at `at`: the text ends, or what follows starts no more of a
// version or a word run into it.
bool ends_version(std::string_view text, std::size_t at) {
    if (at >= text.size()) return true;
    const char c = text[at];
    if (is_alnum(c)) return false;
    // "1.2.0_beta" runs on; "_1.2.0_" is emphasis.
    if (c == '_') return at + 1 >= text.size() || !is_alnum(text[at + 1]);
    // "1.2.0." ends a sentence; "1.2.0.x" and "1.2.0-" followed by a letter were read already.
    if ((c == '.' || c == '-' || c == '+') && at + 1 < text.size() && is_alnum(text[at + 1])) {
        return false;
    }
    return true;
}

struct Numbers {
    std::array<std::string_view, 4> parts{};
    std::size_t count = 0;
    std::size_t end = 0;
};

// "1.2", "1.2.3" or "1.2.3.4" at `at`.
bool read_numbers(std::string_view text, std::size_t at, Numbers& numbers) {
    numbers.count = 0;
    std::size_t pos = at;
    for (;;) {
        const std::size_t n = digits_at(text, pos);
        if (n == 0 || n > kMaxDigits * 2) return false;
        numbers.parts[numbers.count++] = text.substr(pos, n);
        pos += n;
        if (numbers.count == 4 || pos + 1 >= text.size() || text[pos] != '.' ||
            !is_digit(text[pos + 1])) {
            break;
        }
        ++pos;
    }
    if (numbers.count < 2) return false;
    numbers.end = pos;
    return true;
}

// Three numbers without leading zeros: "1.2.0" is a semantic version as it stands.
bool is_semantic_core(const Numbers& numbers) {
    if (numbers.count != 3) return false;
    for (std::size_t i = 0; i < 3; ++i) {
        if (numbers.parts[i].size() > 1 && numbers.parts[i].front() == '0') return false;
    }
    return true;
}

std::optional<ReleaseVersion> make_version(const Numbers& numbers, std::string_view prerelease,
                                           std::string_view build, std::uint64_t hotfix) {
    std::string text(without_leading_zeros(numbers.parts[0]));
    text += '.';
    text += without_leading_zeros(numbers.parts[1]);
    text += '.';
    text += numbers.count >= 3 ? without_leading_zeros(numbers.parts[2]) : "0";
    if (!prerelease.empty()) {
        text += '-';
        text += prerelease;
    }
    if (!build.empty()) {
        text += '+';
        text += build;
    }
    std::optional<Version> version = Version::parse(text);
    if (!version) return std::nullopt;
    return ReleaseVersion{std::move(*version), hotfix, numbers.count == 2};
}

// One version at `at` (after its "v"), and where it ends.
// Whether `c`, right after three numbers, ends a plain version: no pre-release, build, hotfix
// letter or more of a word follows.
bool ends_plain_version(char c) {
    return !(is_alnum(c) || c == '-' || c == '.' || c == '+' || c == '_' || c == '{');
}

// Whether the numbers read end a plain version: three of them, as semantic versioning writes
// them, and nothing but a blank or punctuation after them. A word after a blank may still make
// one a pre-release ("3.0.0 Beta").
bool is_plain(std::string_view text, const Numbers& numbers) {
    const std::size_t pos = numbers.end;
    return is_semantic_core(numbers) &&
           (pos == text.size() ||
            (ends_plain_version(text[pos]) &&
             !(is_blank(text[pos]) && pos + 1 < text.size() && is_letter(text[pos + 1]))));
}

// A plain version at `at` as its key alone, when its numbers fit one: three numbers without
// leading zeros, each read in the one pass that finds it, and what is_plain lets end it.
bool read_key(std::string_view text, std::size_t at, std::size_t& end, VersionKey& key) {
    std::size_t pos = at;
    for (std::size_t i = 0; i < 3; ++i) {
        if (i > 0) {
            if (pos >= text.size() || text[pos] != '.') return false;
            ++pos;
        }
        const std::size_t start = pos;
        const std::size_t limit = std::min(text.size(), start + kMaxDigits);
        std::uint64_t value = 0;
        for (; pos < limit; ++pos) {
            const unsigned digit = static_cast<unsigned char>(text[pos]) - '0';
            if (digit > 9) break;
            value = value * 10 + digit;
        }
        const std::size_t digits = pos - start;
        if (digits == 0 || (digits > 1 && text[start] == '0')) return false;
        key.core[i] = value;
    }
    if (pos < text.size()) {
        const char c = text[pos];
        // More digits (a number too long for a key), a fourth number, a pre-release, a build, a
        // hotfix letter or a word after a blank: read as a whole version.
        if (!ends_plain_version(c) ||
            (is_blank(c) && pos + 1 < text.size() && is_letter(text[pos + 1]))) {
            return false;
        }
    }
    key.hotfix = 0;
    end = pos;
    return true;
}

std::optional<ReleaseVersion> read_one(std::string_view text, std::size_t at, std::size_t& end) {
    Numbers storage;
    if (!read_numbers(text, at, storage)) return std::nullopt;
    const Numbers* numbers = &storage;
    std::size_t pos = numbers->end;
    // Most versions are written as semantic versioning has them: read as they stand.
    if (is_plain(text, *numbers)) {
        std::optional<Version> plain = Version::parse(text.substr(at, pos - at));
        if (!plain) return std::nullopt;
        end = pos;
        return ReleaseVersion{std::move(*plain), 0, false};
    }
    std::uint64_t hotfix = 0;
    if (numbers->count == 4) {
        if (numbers->parts[3].size() > kMaxDigits) return std::nullopt;
        // "1.2.3.0", as .NET numbers its releases, is 1.2.3; "1.2.3.1" a hotfix after it.
        hotfix = value_of(numbers->parts[3]);
    }
    std::string prerelease;
    std::string_view build;
    if (pos + 1 < text.size() && text[pos] == '-' && is_alnum(text[pos + 1])) {
        // Semantic versioning's pre-release: "-rc.1", "-RC1", "-2026-05-17".
        std::size_t stop = pos + 1;
        while (stop < text.size() && is_identifier_char(text[stop])) ++stop;
        while (text[stop - 1] == '.' || text[stop - 1] == '-') --stop;
        prerelease = text.substr(pos + 1, stop - pos - 1);
        pos = stop;
    } else if (pos + 1 < text.size() && text[pos] == '.' && is_letter(text[pos + 1]) &&
               numbers->count >= 3) {
        // Ruby's "7.1.0.rc1", "7.1.0.beta1".
        const std::size_t letters = letters_at(text, pos + 1);
        if (!is_prerelease_word(text.substr(pos + 1, letters))) return std::nullopt;
        const std::size_t stop = pos + 1 + letters + digits_at(text, pos + 1 + letters);
        prerelease = text.substr(pos + 1, stop - pos - 1);
        pos = stop;
    } else if (pos < text.size() && is_letter(text[pos])) {
        const std::size_t letters = letters_at(text, pos);
        const std::size_t digits = digits_at(text, pos + letters);
        const std::string_view word = text.substr(pos, letters);
        if (letters == 1 && digits == 0 && numbers->count == 3 && text[pos] >= 'a' &&
            text[pos] <= 'z') {
            // "1.92.9b": a hotfix after 1.92.9.
            hotfix = static_cast<std::uint64_t>(text[pos] - 'a') + 1;
        } else if (is_prerelease_word(word) || equals_lower(word, "a") || equals_lower(word, "b")) {
            // Python's "2.19.0a0", "2.0b1", "1.0rc1".
            prerelease = text.substr(pos, letters + digits);
        } else {
            return std::nullopt;
        }
        pos += letters + digits;
    }
    if (pos + 1 < text.size() && text[pos] == '+' && is_alnum(text[pos + 1])) {
        std::size_t stop = pos + 1;
        while (stop < text.size() && is_identifier_char(text[stop])) ++stop;
        while (text[stop - 1] == '.' || text[stop - 1] == '-') --stop;
        build = text.substr(pos + 1, stop - pos - 1);
        pos = stop;
    }
    if (!ends_version(text, pos)) return std::nullopt;
    // "3.0 Alpha 9", "5.0-Preview 3": a pre-release word after a blank, a number after that.
    if (prerelease.empty() && pos + 1 < text.size() && is_blank(text[pos])) {
        const std::size_t letters = letters_at(text, pos + 1);
        if (letters > 0 && is_prerelease_word(text.substr(pos + 1, letters)) &&
            ends_version(text, pos + 1 + letters)) {
            for (std::size_t i = 0; i < letters; ++i) prerelease += to_lower(text[pos + 1 + i]);
            pos += 1 + letters;
        }
    }
    if (!prerelease.empty() && digits_at(prerelease, 0) == 0 && pos + 1 < text.size() &&
        is_blank(text[pos])) {
        const std::size_t digits = digits_at(text, pos + 1);
        if (digits > 0 && digits <= kMaxDigits && ends_version(text, pos + 1 + digits)) {
            prerelease += '.';
            prerelease += without_leading_zeros(text.substr(pos + 1, digits));
            pos += 1 + digits;
        }
    }
    std::optional<ReleaseVersion> version = make_version(*numbers, prerelease, build, hotfix);
    if (version) end = pos;
    return version;
}

std::size_t after_v(std::string_view text, std::size_t at) {
    if (at + 1 < text.size() && (text[at] == 'v' || text[at] == 'V') && is_digit(text[at + 1])) {
        return at + 1;
    }
    return at;
}

// "6.5.{10,11,12}" at `at`: the releases 6.5.10, 6.5.11 and 6.5.12.
bool read_brace_list(std::string_view text, std::size_t at, VersionList& list) {
    const std::size_t start = after_v(text, at);
    const std::size_t major = digits_at(text, start);
    if (major == 0 || major > kMaxDigits) return false;
    std::size_t pos = start + major;
    if (pos >= text.size() || text[pos] != '.') return false;
    const std::size_t minor = digits_at(text, pos + 1);
    if (minor == 0 || minor > kMaxDigits) return false;
    pos += 1 + minor;
    if (pos + 1 >= text.size() || text[pos] != '.' || text[pos + 1] != '{') return false;
    pos += 2;
    std::vector<ReleaseVersion> versions;
    for (;;) {
        while (pos < text.size() && is_blank(text[pos])) ++pos;
        const std::size_t patch = digits_at(text, pos);
        if (patch == 0 || patch > kMaxDigits) return false;
        Numbers numbers;
        numbers.parts = {text.substr(start, major),
                         text.substr(start + major + 1, minor),
                         text.substr(pos, patch),
                         {}};
        numbers.count = 3;
        std::optional<ReleaseVersion> version = make_version(numbers, {}, {}, 0);
        if (!version) return false;
        versions.push_back(std::move(*version));
        pos += patch;
        while (pos < text.size() && is_blank(text[pos])) ++pos;
        if (pos < text.size() && text[pos] == '}') break;
        if (pos >= text.size() || text[pos] != ',') return false;
        ++pos;
    }
    ++pos;
    if (!ends_version(text, pos)) return false;
    list.versions = std::move(versions);
    list.length = pos;
    return true;
}

// Where the next version of a list starts after a version that ends at `at`: past ",", "/" or
// "and" and the blanks around them; npos if no separator follows.
std::size_t after_separator(std::string_view text, std::size_t at) {
    std::size_t pos = at;
    while (pos < text.size() && is_blank(text[pos])) ++pos;
    if (pos < text.size() && (text[pos] == ',' || text[pos] == '/')) {
        ++pos;
    } else if (pos > at && text.substr(pos, 4) == "and ") {
        pos += 3;
    } else {
        return std::string_view::npos;
    }
    while (pos < text.size() && is_blank(text[pos])) ++pos;
    return pos;
}

}  // namespace

std::optional<VersionKey> key_of(const Version& v) {
    const std::string& text = v.text();
    if (text.find_first_of("-+") != std::string::npos) return std::nullopt;
    std::size_t end = 0;
    VersionKey key;
    if (!read_key(text, 0, end, key) || end != text.size()) return std::nullopt;
    return key;
}

std::optional<VersionKey> key_of(const ReleaseVersion& v) {
    std::optional<VersionKey> key = key_of(v.version);
    if (key) key->hotfix = v.hotfix;
    return key;
}

ReleaseVersion version_of(const VersionKey& key) {
    std::string text = std::to_string(key.core[0]) + "." + std::to_string(key.core[1]) + "." +
                       std::to_string(key.core[2]);
    return ReleaseVersion{*Version::parse(text), key.hotfix, false};
}

int compare_versions(const ReleaseVersion& a, const ReleaseVersion& b) {
    const int c = compare_precedence(a.version, b.version);
    if (c != 0) return c;
    if (a.hotfix == b.hotfix) return 0;
    return a.hotfix < b.hotfix ? -1 : 1;
}

int compare_versions(const ReleaseVersion& a, const Version& b) {
    const int c = compare_precedence(a.version, b);
    if (c != 0) return c;
    return a.hotfix > 0 ? 1 : 0;
}

std::optional<VersionList> read_version(std::string_view text) {
    std::size_t end = 0;
    std::optional<ReleaseVersion> version = read_one(text, after_v(text, 0), end);
    if (!version) return std::nullopt;
    VersionList list;
    list.versions.push_back(std::move(*version));
    list.length = end;
    return list;
}

bool read_versions(std::string_view text, VersionList& list, bool keys) {
    list.versions.clear();
    list.keys.clear();
    list.length = 0;
    if (read_brace_list(text, 0, list)) return true;
    // One version at `at` into the list: a plain one as its key when keys are wanted.
    auto read_into = [&](std::size_t at) {
        std::size_t end = 0;
        VersionKey key;
        if (keys && read_key(text, at, end, key)) {
            list.keys.push_back(key);
        } else if (std::optional<ReleaseVersion> version = read_one(text, at, end)) {
            list.versions.push_back(std::move(*version));
        } else {
            return false;
        }
        list.length = end;
        return true;
    };
    if (!read_into(after_v(text, 0))) return false;
    for (;;) {
        const std::size_t next = after_separator(text, list.length);
        if (next == std::string_view::npos || !read_into(after_v(text, next))) break;
    }
    return true;
}

bool read_lone_key(std::string_view text, VersionKey& key, std::size_t& length) {
    std::size_t end = 0;
    if (!read_key(text, after_v(text, 0), end, key)) return false;
    if (after_separator(text, end) != std::string_view::npos) return false;
    length = end;
    return true;
}

std::optional<VersionList> read_versions(std::string_view text) {
    VersionList list;
    if (!read_versions(text, list)) return std::nullopt;
    return list;
}

std::string version_text(const ReleaseVersion& v) {
    std::string text = v.version.text();
    if (v.hotfix > 0) {
        text += '.';
        text += std::to_string(v.hotfix);
    }
    return text;
}

}  // namespace brox
