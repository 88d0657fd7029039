// Versions come from the sentinel, the environment, the command line and the changelog. The
// input is split at NUL bytes into up to three candidate versions.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "brox/semver.h"
#include "fuzz_check.h"

namespace {

int sign(int value) { return (value > 0) - (value < 0); }
int order(const brox::Version& a, const brox::Version& b) {
    return sign(brox::compare_precedence(a, b));
}

// Parsing keeps the text, and the text parses again to an equal version.
void check_round_trip(std::string_view text, const brox::Version& version) {
    FUZZ_CHECK(version.text() == text);
    auto again = brox::Version::parse(version.text());
    FUZZ_CHECK(again && again->text() == version.text());
    FUZZ_CHECK(order(version, *again) == 0);
    for (char c : version.text()) {
        bool allowed = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
                       (c >= 'A' && c <= 'Z') || c == '.' || c == '-' || c == '+';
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
    if (!c) return 0;
    if (order(*a, *b) <= 0 && order(*b, *c) <= 0) FUZZ_CHECK(order(*a, *c) <= 0);
    return 0;
}
