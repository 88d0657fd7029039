#pragma once

// changelog-check's output: the releases brox reads in a changelog, then each line it could not
// read as "FILE:LINE: what, and what to write instead", as text or as one JSON object; and the
// words of what keeps it from reading the file at all.

#include <string>
#include <string_view>

#include "brox/notes/changelog_check.h"
#include "brox/sys/sys.h"

namespace brox {

// `changelog` is the path as given, "-" for standard input.
std::string render_check_text(std::string_view changelog, const ChangelogCheck& check);
std::string render_check_json(std::string_view changelog, const ChangelogCheck& check);

std::string no_plugin_root_for_check();
std::string unreadable_changelog_for_check(std::string_view changelog, const FileText& file);

}  // namespace brox
