#include "brox/changelog/changelog.h"

#include <fmt/format.h>

#include <algorithm>
#include <vector>

#include "brox/changelog/lines.h"
#include "brox/sys/ascii.h"
#include "brox/sys/printable.h"
#include "brox/sys/sys.h"

namespace brox {
namespace {

// A line kept to quote in a sentence; the sentence shows fewer bytes still.
constexpr std::size_t kKeptLineBytes = 200;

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
    // Without `record_counted`, which releases count is not kept, only how many versions. With
    // `kept`, a copy of each release counted goes there, its end set to where the next starts.
    ReleaseTally(const Version& old_version, const Version& new_version, bool record_counted,
                 std::vector<Release>* kept = nullptr)
        : old_(old_version),
          new_(new_version),
          old_key_(key_of(old_version)),
          new_key_(key_of(new_version)),
          record_counted_(record_counted),
          kept_(kept) {}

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
        if (kept_ != nullptr) kept_->clear();
        awaiting_after_kept_ = false;
    }

    // The range, once every release has been given; the last release kept ends with `text`.
    ReleaseRange finish(std::string_view text = {}) {
        if (awaiting_after_kept_) kept_->back().end = text.size();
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
        if (awaiting_after_kept_) kept_->back().end = release.begin;
        awaiting_after_kept_ = false;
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
        if (counted && kept_ != nullptr) keep(release);
        return true;
    }

    // A copy of `release` with all its versions: those given as keys first, in their order,
    // then the others.
    void keep(const Release& release) {
        Release copy = release;
        copy.versions.clear();
        for (const Ref& v : refs_) copy.versions.push_back(whole(v));
        kept_->push_back(std::move(copy));
        awaiting_after_kept_ = true;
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
    std::vector<Release>* const kept_;
    bool awaiting_after_kept_ = false;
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

CountedReleases counted_releases(std::string_view text, const Version& old_version,
                                 const Version& new_version) {
    CountedReleases counted;
    ReleaseTally tally(old_version, new_version, true, &counted.releases);
    visit_releases(text, tally);
    counted.range = tally.finish(text);
    counted.has_releases = tally.has_releases();
    for (Release& release : counted.releases) read_dates(text, release, release.end);
    set_lines(text, counted.releases);
    return counted;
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
    unread.read = false;
    if (!plugin_root) return unread;
    unread.path = changelog_path(*plugin_root);
    FileText file = read_file(unread.path, kMaxChangelogBytes);
    if (file.status != ReadStatus::ok) {
        unread.file = std::move(file);
        return unread;
    }
    ChangelogSummary summary = summarize_changelog(file.text, old_version, new_version);
    summary.path = std::move(unread.path);
    return summary;
}

}  // namespace brox
