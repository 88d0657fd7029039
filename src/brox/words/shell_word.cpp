/*
 * Turns words into a POSIX shell command line, quoting each word that needs it.
 */
#include "brox/words/shell_word.h"

#include "brox/sys/ascii.h"

namespace brox {
namespace {

bool is_literal(char c) {
    return is_letter(c) || is_digit(c) ||
           std::string_view("@%+=:,./_-").find(c) != std::string_view::npos;
}

}  // namespace

std::string shell_word(std::string_view word) {
    // An empty word is not literal: it becomes '' and so stays an argument.
    bool literal = !word.empty();
    for (const char c : word) literal = literal && is_literal(c);
    if (literal) return std::string(word);
    std::string quoted = "'";
    for (const char c : word) {
        if (c == '\'') {
            // Nothing can be escaped inside single quotes, so close, escape, reopen: it's becomes
            // 'it'\''s'.
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    quoted += '\'';
    return quoted;
}

std::string shell_command(const std::vector<std::string>& words) {
    std::string line;
    for (const std::string& word : words) {
        if (!line.empty()) line += ' ';
        line += shell_word(word);
    }
    return line;
}

}  // namespace brox
