// Versions come from the sentinel, the environment, the command line and the changelog. The
// input is split at NUL bytes into up to three candidate versions.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "brox/sys/semver.h"
#include "fuzz_check.h"

namespace {

int sign(int value) {
    return (value > 0) - (value < 0);
}
int order(const brox::Version& a, const brox::Version& b) {
    return sign(brox::compare_precedence(a, b));
}

std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    for (;;) {
        std::size_t at = text.find(separator);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos) return parts;
        text.remove_prefix(at + 1);
    }
}

bool all_digits(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Numbers without leading zeros: the longer is larger, else the text decides.
int compare_numbers(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    return sign(a.compare(b));
}

// Precedence straight from the rules of Semantic Versioning 2.0.0, on the text of two valid
// versions, as an independent check of the parser's faster comparison.
int plain_precedence(std::string_view a, std::string_view b) {
    a = a.substr(0, a.find('+'));
    b = b.substr(0, b.find('+'));
    std::size_t a_dash = a.find('-');
    std::size_t b_dash = b.find('-');
    std::vector<std::string_view> a_core = split(a.substr(0, a_dash), '.');
    std::vector<std::string_view> b_core = split(b.substr(0, b_dash), '.');
    for (std::size_t i = 0; i < 3; ++i) {
        if (int c = compare_numbers(a_core[i], b_core[i])) return c;
    }
    if (a_dash == std::string_view::npos || b_dash == std::string_view::npos) {
        return (a_dash == std::string_view::npos) - (b_dash == std::string_view::npos);
    }
    std::vector<std::string_view> a_pre = split(a.substr(a_dash + 1), '.');
    std::vector<std::string_view> b_pre = split(b.substr(b_dash + 1), '.');
    for (std::size_t i = 0; i < a_pre.size() && i < b_pre.size(); ++i) {
        bool a_numeric = all_digits(a_pre[i]);
        bool b_numeric = all_digits(b_pre[i]);
        int c = a_numeric && b_numeric   ? compare_numbers(a_pre[i], b_pre[i])
                : a_numeric != b_numeric ? (a_numeric ? -1 : 1)
                                         : sign(a_pre[i].compare(b_pre[i]));
        if (c != 0) return c;
    }
    return a_pre.size() == b_pre.size() ? 0 : (a_pre.size() < b_pre.size() ? -1 : 1);
}

// Parsing keeps the text, and the text parses again to an equal version.
void check_round_trip(std::string_view text, const brox::Version& version) {
    FUZZ_CHECK(version.text() == text);
    auto again = brox::Version::parse(version.text());
    FUZZ_CHECK(again && again->text() == version.text());
    FUZZ_CHECK(order(version, *again) == 0);
    for (char c : version.text()) {
        bool allowed = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                       c == '.' || c == '-' || c == '+';
        FUZZ_CHECK(allowed);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::array<std::optional<brox::Version>, 3> v;
    for (std::size_t i = 0; i < v.size(); ++i) {
        std::size_t nul = input.find('\0');
        std::string_view part = input.substr(0, nul);
        v[i] = brox::Version::parse(part);
        if (v[i]) check_round_trip(part, *v[i]);
        if (nul == std::string_view::npos) break;
        input.remove_prefix(nul + 1);
    }
    const auto& [a, b, c] = v;
    if (!a) return 0;
    if (a->text().find('+') == std::string::npos) {
        auto built = brox::Version::parse(a->text() + "+build.7");
        FUZZ_CHECK(built && order(*a, *built) == 0);  // build metadata does not take part
    }
    if (!b) return 0;
    FUZZ_CHECK(order(*a, *b) == -order(*b, *a));
    FUZZ_CHECK(order(*a, *b) == plain_precedence(a->text(), b->text()));
    if (!c) return 0;
    if (order(*a, *b) <= 0 && order(*b, *c) <= 0) FUZZ_CHECK(order(*a, *c) <= 0);
    return 0;
}
