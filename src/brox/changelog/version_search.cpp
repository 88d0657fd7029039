/*
 * Searches a changelog's raw text for a version, without parsing headings. Candidate matches are
 * plain substring hits, kept only if the characters on both sides show a whole word; the hit is
 * then widened to its line and copied out, cut to a bounded length.
 */
#include "brox/changelog/version_search.h"

#include <algorithm>
#include <vector>

#include "brox/changelog/lines.h"
#include "brox/sys/ascii.h"

namespace brox {
namespace {

// A line kept to quote in a sentence; the sentence shows fewer bytes still.
constexpr std::size_t kKeptLineBytes = 200;

bool starts_version_word(std::string_view text, std::size_t at) {
    if (at == 0) return true;
    const char c = text[at - 1];
    if (c == 'v' || c == 'V')
        return at == 1 || !(is_letter(text[at - 2]) || is_digit(text[at - 2]));
    return !(is_letter(c) || is_digit(c) || c == '.');
}

bool ends_version_word(std::string_view text, std::size_t at) {
    if (at >= text.size()) return true;
    const char c = text[at];
    if (is_letter(c) || is_digit(c) || c == '_') return false;
    // A full stop ending a sentence is allowed, but "1.3.0-rc.1" is another version.
    return !((c == '.' || c == '-' || c == '+') && at + 1 < text.size() &&
             (is_digit(text[at + 1]) || is_letter(text[at + 1])));
}

// Where `text` writes `version` as a word of its own, or npos.
std::size_t find_version_word(std::string_view text, const Version& version) {
    const std::string& full = version.text();
    std::vector<std::string_view> forms = {full};
    if (!version.is_prerelease() && full.ends_with(".0") && full.find('+') == std::string::npos) {
        forms.push_back(std::string_view(full).substr(0, full.size() - 2));
    }
    // The full form is tried over the whole text first, so a later "1.3.0" wins over an earlier
    // "1.3".
    for (std::string_view form : forms) {
        for (std::size_t at = text.find(form); at != std::string_view::npos;
             at = text.find(form, at + 1)) {
            if (starts_version_word(text, at) && ends_version_word(text, at + form.size())) {
                return at;
            }
        }
    }
    return std::string_view::npos;
}

}  // namespace

VersionLine version_line(std::string_view text, std::size_t start, std::uint64_t number) {
    VersionLine line;
    const std::size_t end = find_line_end(text, start);
    line.text = std::string(text.substr(start, std::min(end - start, kKeptLineBytes)));
    line.number = number;
    return line;
}

VersionLine find_version_line(std::string_view text, const Version& version) {
    const std::size_t at = find_version_word(text, version);
    if (at == std::string_view::npos) return {};
    std::size_t start = at;
    while (start > 0 && !is_line_end(text[start - 1])) --start;
    return version_line(text, start, line_at_offset(text, start));
}

}  // namespace brox
