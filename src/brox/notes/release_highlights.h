#pragma once

// The highlights of one release, the parts a reader short of time wants first: sections of the
// kinds that matter and bullets marked breaking, picked from the sections of its body. Every
// part is a view into the body: nothing is reworded, summarised or made up.

#include <vector>

#include "brox/notes/release_sections.h"

namespace brox {

struct KeptPart {
    SectionKind kind = SectionKind::breaking;  // a bullet's is `breaking`
    // A bullet marked breaking, kept on its own from a section the highlights do not keep.
    bool bullet = false;
    BodySpan span;
};

struct ReleaseHighlights {
    // In the order they are to be printed: the sections of each kind the highlights keep,
    // kind by kind in SectionKind's order and in the body's order within a kind, and the
    // bullets marked breaking, in the body's order, after the breaking sections.
    std::vector<KeptPart> parts;
    // Nothing to keep: the release is to be shown in full, and said to be.
    bool whole = false;
};

// The highlights of a release whose body was split into `sections`. Besides the sections of
// the kinds kept, every list item marked breaking on its first line that is not in one of
// those sections is kept whole: its continuation lines and nested lists, without the blank
// lines after it. The marks: the word "BREAKING" in capitals (not "NON-BREAKING", nor a part
// of an identifier), "⚠", a conventional "feat!:" or "fix(scope)!:", and "breaking" (any case,
// " change" or " changes" may follow) as a label: "**Breaking**", "[breaking change]",
// "Breaking:" at the start. A link's text is no label.
ReleaseHighlights select_highlights(std::string_view body,
                                    const std::vector<ReleaseSection>& sections);
ReleaseHighlights select_highlights(std::string_view body);

}  // namespace brox
