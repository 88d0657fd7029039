#include "brox/changelog.h"

#include <fmt/format.h>

#include <algorithm>
#include <vector>

#include "brox/ascii.h"
#include "brox/printable.h"
#include "brox/sys.h"

namespace brox {
namespace {

// A line kept to quote in a sentence; the sentence shows fewer bytes still.
constexpr std::size_t kKeptLineBytes = 200;

bool is_line_end(char c) {
    return c == '\n' || c == '\r';
}

// Steps collected out of order are sorted and deduplicated whenever they have doubled: a long
// changelog that lists one release many times costs no more memory than its distinct ones.
constexpr std::size_t kStepsBeforeCompacting = 1024;

// The counting rule, given one release at a time in file order: which releases count, how many
// distinct versions, and the first releases of the old and new versions. A changelog lists its
// releases newest first, each once: while that holds, the steps are distinct as they come and
// are only counted; otherwise the tally asks for every release again and collects the steps,
// sorted and deduplicated at the end. On a long changelog this keeps the count linear and its
// memory small.
class ReleaseTally : public ReleaseVisitor {
  public:
    // Without `record_counted`, which releases count is not kept, only how many versions.
    ReleaseTally(const Version& old_version, const Version& new_version, bool record_counted)
        : old_(old_version),
          new_(new_version),
          old_key_(key_of(old_version)),
          new_key_(key_of(new_version)),
          record_counted_(record_counted) {}

    bool visit(std::size_t index, const Release& release) override {
        refs_.clear();
        for (const ReleaseVersion& v : release.versions) refs_.push_back(Ref{nullptr, &v});
        return visit_refs(index, release);
    }

    // The dates of the two entries alone are wanted, and read afterwards (read_dates); plain
    // versions are compared as keys.
    bool wants_dates() const override { return false; }
    bool wants_keys() const override { return true; }
    bool visit_keyed(std::size_t index, const Release& release,
                     const std::vector<VersionKey>& keys) override {
        refs_.clear();
        for (const VersionKey& k : keys) refs_.push_back(Ref{&k, nullptr});
        for (const ReleaseVersion& v : release.versions) refs_.push_back(Ref{nullptr, &v});
        return visit_refs(index, release);
    }

    void restart() override {
        range_ = ReleaseRange{};
        old_entry_.reset();
        new_entry_.reset();
        old_next_begin_.reset();
        new_next_begin_.reset();
        awaiting_after_old_ = awaiting_after_new_ = false;
        any_ = false;
        last_key_.reset();
        last_full_.reset();
        in_order_ = 0;
        steps_.clear();
        compacted_ = 0;
    }

    // The range, once every release has been given.
    ReleaseRange finish() {
        std::size_t distinct = in_order_;
        if (collecting_) {
            compact();
            distinct = steps_.size();
        }
        range_.step_count = distinct + 1;
        return range_;
    }

    bool has_releases() const { return any_; }
    // Copies of the first releases of the old and new versions, and where the release after
    // each starts (none: the text's end).
    const std::optional<Release>& old_entry() const { return old_entry_; }
    const std::optional<Release>& new_entry() const { return new_entry_; }
    std::optional<std::size_t> old_next_begin() const { return old_next_begin_; }
    std::optional<std::size_t> new_next_begin() const { return new_next_begin_; }

  private:
    // One version of a release: its key when it is plain and given so, else the version.
    struct Ref {
        const VersionKey* key;
        const ReleaseVersion* full;
    };

    static ReleaseVersion whole(const Ref& v) { return v.full ? *v.full : version_of(*v.key); }

    // `v` against a version brox was given, compared as keys when both are plain.
    static int compare_to(const Ref& v, const Version& given,
                          const std::optional<VersionKey>& key) {
        if (v.key && key) return compare_keys(*v.key, *key);
        return compare_versions(v.full ? *v.full : version_of(*v.key), given);
    }

    bool visit_refs(std::size_t index, const Release& release) {
        any_ = true;
        if (awaiting_after_old_) old_next_begin_ = release.begin;
        if (awaiting_after_new_) new_next_begin_ = release.begin;
        awaiting_after_old_ = awaiting_after_new_ = false;
        bool counted = false;
        for (const Ref& v : refs_) {
            const int to_old = compare_to(v, old_, old_key_);
            const int to_new = compare_to(v, new_, new_key_);
            if (to_old == 0 && !range_.old_release) {
                range_.old_release = index;
                old_entry_ = release;
                awaiting_after_old_ = true;
            }
            if (to_new == 0 && !range_.new_release) {
                range_.new_release = index;
                new_entry_ = release;
                awaiting_after_new_ = true;
            }
            if (to_old <= 0 || to_new > 0) continue;
            // The installed version counts however the file marks it.
            if (to_new == 0) {
                counted = true;
                continue;
            }
            const bool prerelease = v.full != nullptr && is_prerelease(*v.full);
            if (release.not_released || (prerelease && !old_.is_prerelease())) continue;
            counted = true;
            if (!add_step(v)) return false;
        }
        if (counted && record_counted_) range_.counted.push_back(index);
        return true;
    }

    // False when the steps stop descending before the tally collects them.
    bool add_step(const Ref& v) {
        if (collecting_) {
            steps_.push_back(whole(v));
            if (steps_.size() >= 2 * compacted_ + kStepsBeforeCompacting) compact();
            return true;
        }
        const bool has_last = last_key_ || last_full_;
        int to_last = 0;
        if (has_last && v.key && last_key_) {
            to_last = compare_keys(*v.key, *last_key_);
        } else if (has_last) {
            to_last = compare_versions(whole(v), last_full_ ? *last_full_ : version_of(*last_key_));
        }
        if (has_last && to_last >= 0) {
            collecting_ = true;
            return false;
        }
        if (v.key) {
            last_key_ = *v.key;
            last_full_.reset();
        } else {
            last_full_ = *v.full;
            last_key_.reset();
        }
        ++in_order_;
        return true;
    }

    void compact() {
        auto less = [](const ReleaseVersion& a, const ReleaseVersion& b) {
            return compare_versions(a, b) < 0;
        };
        auto equal = [](const ReleaseVersion& a, const ReleaseVersion& b) {
            return compare_versions(a, b) == 0;
        };
        std::sort(steps_.begin(), steps_.end(), less);
        steps_.erase(std::unique(steps_.begin(), steps_.end(), equal), steps_.end());
        compacted_ = steps_.size();
    }

    const Version& old_;
    const Version& new_;
    const std::optional<VersionKey> old_key_;
    const std::optional<VersionKey> new_key_;
    const bool record_counted_;
    std::vector<Ref> refs_;
    ReleaseRange range_;
    std::optional<Release> old_entry_;
    std::optional<Release> new_entry_;
    std::optional<std::size_t> old_next_begin_;
    std::optional<std::size_t> new_next_begin_;
    bool awaiting_after_old_ = false;
    bool awaiting_after_new_ = false;
    bool any_ = false;
    bool collecting_ = false;
    std::optional<VersionKey> last_key_;
    std::optional<ReleaseVersion> last_full_;
    std::size_t in_order_ = 0;
    std::vector<ReleaseVersion> steps_;
    std::size_t compacted_ = 0;
};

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
    return !((c == '.' || c == '-' || c == '+') && at + 1 < text.size() &&
             (is_digit(text[at + 1]) || is_letter(text[at + 1])));
}

// Where `text` writes `version` as a word of its own ("1.3.0", "v1.3.0", and "1.3" for 1.3.0),
// or npos.
std::size_t find_version_word(std::string_view text, const Version& version) {
    const std::string& full = version.text();
    std::vector<std::string_view> forms = {full};
    if (!version.is_prerelease() && full.ends_with(".0") && full.find('+') == std::string::npos) {
        forms.push_back(std::string_view(full).substr(0, full.size() - 2));
    }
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

std::string kept_line(std::string_view line) {
    std::size_t end = 0;
    while (end < line.size() && !is_line_end(line[end])) ++end;
    return std::string(line.substr(0, std::min(end, kKeptLineBytes)));
}

// The line that writes the version at `at`, and its number.
VersionLine line_at(std::string_view text, std::size_t at) {
    std::size_t start = at;
    while (start > 0 && !is_line_end(text[start - 1])) --start;
    VersionLine line;
    line.text = kept_line(text.substr(start));
    line.number = line_at_offset(text, start);
    return line;
}

// What the summary says of one of the two versions: its release, completed with a date on the
// line under its heading and its line number, or where the text names it otherwise.
void describe_entry(std::string_view text, std::optional<Release> release,
                    std::optional<std::size_t> next_begin, const Version& version, bool& listed,
                    std::string& date, std::string& unread_date, VersionLine& line) {
    if (!release) {
        const std::size_t at = find_version_word(text, version);
        if (at != std::string_view::npos) line = line_at(text, at);
        return;
    }
    read_dates(text, *release, next_begin.value_or(text.size()));
    listed = true;
    line.number = line_at_offset(text, release->begin);
    line.text = kept_line(release->heading);
    line.marked_not_released = release->not_released;
    if (release->date) {
        date = iso_text(*release->date);
    } else {
        unread_date = release->unread_date;
        const char* heading_end = release->heading.data() + release->heading.size();
        line.unread_date_under = !unread_date.empty() && release->unread_date.data() >= heading_end;
    }
}

}  // namespace

ReleaseRange releases_between(const std::vector<Release>& releases, const Version& old_version,
                              const Version& new_version) {
    ReleaseTally tally(old_version, new_version, true);
    auto give_all = [&] {
        for (std::size_t i = 0; i < releases.size(); ++i) {
            if (!tally.visit(i, releases[i])) return false;
        }
        return true;
    };
    if (!give_all()) {
        tally.restart();
        give_all();
    }
    return tally.finish();
}

std::string releases(std::uint64_t count) {
    return fmt::format("{} release{}", count, count == 1 ? "" : "s");
}

ChangelogSummary summarize_changelog(std::string_view text, const Version& old_version,
                                     const Version& new_version) {
    ReleaseTally tally(old_version, new_version, false);
    visit_releases(text, tally);
    const ReleaseRange range = tally.finish();
    ChangelogSummary summary;
    summary.step_count = range.step_count;
    summary.has_release_heading = tally.has_releases();
    describe_entry(text, tally.old_entry(), tally.old_next_begin(), old_version, summary.old_listed,
                   summary.old_date, summary.old_unread_date, summary.old_line);
    describe_entry(text, tally.new_entry(), tally.new_next_begin(), new_version, summary.new_listed,
                   summary.new_date, summary.new_unread_date, summary.new_line);
    return summary;
}

std::string changelog_path(const std::string& plugin_root) {
    return plugin_root + "/CHANGELOG.md";
}

ChangelogSummary read_changelog_summary(const std::optional<std::string>& plugin_root,
                                        const Version& old_version, const Version& new_version) {
    ChangelogSummary unread;
    if (!plugin_root) {
        unread.problem = "ZERIRA_PLUGIN_ROOT is not set, so there is no CHANGELOG.md to read";
        return unread;
    }
    std::string path = changelog_path(*plugin_root);
    FileText file = read_file(path, kMaxChangelogBytes);
    if (file.status != ReadStatus::ok) {
        unread.problem = path + ": " + file.describe();
        return unread;
    }
    ChangelogSummary summary = summarize_changelog(file.text, old_version, new_version);
    summary.path = std::move(path);
    return summary;
}

namespace {

constexpr std::string_view kDateForms =
    "brox reads dates such as 2026-07-20, July 20, 2026, 20 July 2026 and 20.07.2026";

// Text from the changelog for one line of stderr: escaped, so that no control character
// reaches the terminal, and cut short.
constexpr std::size_t kQuotedHeadingBytes = 60;

std::string unread_date_clause(std::string_view whose, const Version& version,
                               const std::string& text, const VersionLine& line) {
    return fmt::format("the {}heading of the {} {} has a date in no form brox reads, {}",
                       line.unread_date_under ? "line under the " : "", whose, version.text(),
                       quoted_start(text, kQuotedHeadingBytes));
}

// Where the file writes a version it lists no release of; empty if nowhere.
std::string mention_clause(const VersionLine& line, const Version& version, bool listed) {
    if (listed || line.number == 0) return {};
    return fmt::format("; line {} names {} but not as a release: {}", line.number, version.text(),
                       quoted_start(line.text, kQuotedHeadingBytes));
}

// What the changelog lacks: no heading, or no heading for a version; empty if it lists both.
std::string missing_headings(const ChangelogSummary& summary, const std::string& file,
                             const Version& old_version, const Version& new_version) {
    if (summary.old_listed && summary.new_listed) return {};
    const std::string mentions = mention_clause(summary.old_line, old_version, summary.old_listed) +
                                 mention_clause(summary.new_line, new_version, summary.new_listed);
    if (!summary.has_release_heading) {
        return file + " has no release heading; the notice says 1 release and unknown dates" +
               mentions;
    }
    const std::string& old_text = old_version.text();
    const std::string& new_text = new_version.text();
    std::string counted = fmt::format(
        "the notice says {}, counted from the headings after {} up "
        "to {} (at least 1),",
        releases(summary.step_count), old_text, new_text);
    if (!summary.old_listed && !summary.new_listed) {
        return fmt::format(
            "{} has no release heading for the last seen version {} nor for the "
            "installed version {}; {} and unknown dates{}",
            file, old_text, new_text, counted, mentions);
    }
    if (!summary.old_listed) {
        return fmt::format(
            "{} has no release heading for the last seen version {}; {} and an "
            "unknown old date{}",
            file, old_text, counted, mentions);
    }
    return fmt::format(
        "{} has no release heading for the installed version {}; {} and an "
        "unknown new date{}",
        file, new_text, counted, mentions);
}

// A listed version whose release the file marks as not released.
std::string not_released_clause(const VersionLine& line, std::string_view whose,
                                const Version& version, bool listed, const std::string& date,
                                std::string_view which) {
    if (!listed || !line.marked_not_released) return {};
    return fmt::format(
        "line {} marks the {} {} as not released, {}; the notice counts it all "
        "the same{}",
        line.number, whose, version.text(), quoted_start(line.text, kQuotedHeadingBytes),
        date == kUnknownDate ? fmt::format(", with an unknown {} date", which) : std::string());
}

std::string joined(std::initializer_list<std::string> parts, std::string_view between) {
    std::string out;
    for (const std::string& part : parts) {
        if (part.empty()) continue;
        if (!out.empty()) out += between;
        out += part;
    }
    return out;
}

std::string describe_dates(const ChangelogSummary& summary, const std::string& file,
                           const std::string& missing, const Version& old_version,
                           const Version& new_version) {
    const bool old_unread = !summary.old_unread_date.empty();
    const bool new_unread = !summary.new_unread_date.empty();
    if (!old_unread && !new_unread) return missing;
    const std::string old_clause =
        old_unread ? unread_date_clause("last seen version", old_version, summary.old_unread_date,
                                        summary.old_line)
                   : std::string();
    const std::string new_clause =
        new_unread ? unread_date_clause("installed version", new_version, summary.new_unread_date,
                                        summary.new_line)
                   : std::string();
    if (old_unread && new_unread) {
        return fmt::format("{}: {}, and {}; the notice says unknown dates ({})", file, old_clause,
                           new_clause, kDateForms);
    }
    const std::string& clause = old_unread ? old_clause : new_clause;
    const char* which = old_unread ? "old" : "new";
    if (missing.empty()) {
        return fmt::format("{}: {}; the notice says an unknown {} date ({})", file, clause, which,
                           kDateForms);
    }
    return fmt::format("{}; {}, so the {} date is unknown too ({})", missing, clause, which,
                       kDateForms);
}

}  // namespace

std::string describe_changelog_shortfall(const ChangelogSummary& summary,
                                         const Version& old_version, const Version& new_version) {
    if (!summary.problem.empty()) {
        return summary.problem + "; the notice says 1 release and unknown dates";
    }
    const std::string file = summary.path.empty() ? "the changelog" : summary.path;
    const std::string missing = missing_headings(summary, file, old_version, new_version);
    std::string dates = describe_dates(summary, file, missing, old_version, new_version);
    const std::string marks =
        joined({not_released_clause(summary.old_line, "last seen version", old_version,
                                    summary.old_listed, summary.old_date, "old"),
                not_released_clause(summary.new_line, "installed version", new_version,
                                    summary.new_listed, summary.new_date, "new")},
               ", and ");
    if (marks.empty()) return dates;
    if (dates.empty()) return fmt::format("{}: {}", file, marks);
    return fmt::format("{}; {}", dates, marks);
}

}  // namespace brox
