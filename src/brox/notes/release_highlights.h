#pragma once

// The highlights of one release, the parts a reader short of time wants first: sections of the
// kinds that matter and bullets marked breaking, picked from the sections of its body. Every
// part is a view into the body: nothing is reworded, summarised or made up.

#include <vector>

#include "brox/notes/release_sections.h"

namespace brox {

struct KeptPart {
    // A bullet's is `breaking`; the release's opening text's is `preamble`.
    SectionKind kind = SectionKind::breaking;
    // A bullet that carries a mark, kept on its own from a section the highlights do not keep.
    bool bullet = false;
    BodySpan span;
};

// What a release holds that the highlights leave out: its top-level list items by the kind of
// the section they stand in, and its lines of text outside any list.
struct LeftOut {
    std::size_t fixes = 0;
    std::size_t other_changes = 0;
    std::size_t text_lines = 0;  // lines of text, none of them in a list
};

struct ReleaseHighlights {
    // In the order they are to be printed: the release's opening text, the sections of each
    // kind the highlights keep, kind by kind in SectionKind's order and in the body's order
    // within a kind, and the bullets that carry a mark, in the body's order, after the
    // breaking sections. A section with nothing under its title is never kept.
    std::vector<KeptPart> parts;
    // Nothing of the above: the release is shown as its heading and what it holds, counted.
    bool none = false;
    LeftOut left_out;  // counted where `none`
};

// The highlights of a release whose body was split into `sections`. Besides the opening text
// and the sections of the kinds kept, every list item that carries a mark on its first line,
// or whose nested item does, and every paragraph outside a list one of whose lines does, that
// is not in one of those sections is kept whole: its continuation lines and nested lists,
// without the blank lines after it. The marks, letter case aside where not said:
//   - a break: the word "BREAKING" in capitals (not "NON-BREAKING", nor a part of an
//     identifier), "⚠", a conventional "feat!:" or "fix(scope)!:", and "breaking" (" change"
//     or " changes" may follow) as a label: "**Breaking**", "[breaking change]", "Breaking:" at
//     the start; a link's text is no label;
//   - a removal: the word remove, removes, removed, removal, delete, deleted or dropped, or
//     "drop support", "drops support", "no longer supported";
//   - a deprecation: a word starting with "deprecat";
//   - a requirement raised: "minimum" or "at least" with a digit after it, the word require,
//     requires or required with a digit anywhere;
//   - a vulnerability: "CVE-", "vulnerab", "security".
ReleaseHighlights select_highlights(std::string_view body,
                                    const std::vector<ReleaseSection>& sections);
ReleaseHighlights select_highlights(std::string_view body);

// Whether a list item's first line, after its marker, carries one of the marks above.
bool carries_mark(std::string_view text);

}  // namespace brox
