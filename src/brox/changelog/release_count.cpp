#include "brox/changelog/release_count.h"

#include <algorithm>
#include <utility>

namespace brox {
namespace {

// Steps collected out of order are sorted and deduplicated whenever they have doubled: a long
// changelog that lists one release many times costs no more memory than its distinct ones.
constexpr std::size_t kStepsBeforeCompacting = 1024;

// The counting rule, given one release at a time in file order. A changelog lists its releases
// newest first, each once: while that holds, the steps are distinct as they come and are only
// counted; otherwise the tally asks for every release again and collects the steps, sorted and
// deduplicated at the end. On a long changelog this keeps the count linear and its memory small.
class ReleaseTally : public ReleaseVisitor {
  public:
    ReleaseTally(const Version& old_version, const Version& new_version, Counted counted)
        : old_(old_version), new_(new_version), kept_(counted == Counted::kept) {}

    bool visit(const Release& release) override {
        const std::size_t index = visited_++;
        out_.has_releases = true;
        ReleaseRange& range = out_.range;
        bool counted = false;
        bool passed_over = false;  // a pre-release in the range that the count passes over
        for (const ReleaseVersion& v : release.versions) {
            const int to_old = compare_versions(v, old_);
            const int to_new = compare_versions(v, new_);
            if (to_old == 0 && !range.old_release) {
                range.old_release = index;
                out_.of_old = release;
            }
            if (to_new == 0 && !range.new_release) {
                range.new_release = index;
                out_.of_new = release;
            }
            if (to_old <= 0 || to_new > 0) continue;
            // The installed version counts however the file marks it.
            if (to_new == 0) {
                counted = true;
                continue;
            }
            if (release.not_released) continue;
            if (is_prerelease(v) && !old_.is_prerelease()) {
                passed_over = true;
                continue;
            }
            counted = true;
            if (!add_step(v)) return false;
        }
        if (kept_ && (counted || passed_over)) {
            if (counted) range.counted.push_back(index);
            out_.releases.push_back(release);
            out_.counts.push_back(counted);
        }
        return true;
    }

    void restart() override {
        out_ = CountedTransition{};
        visited_ = 0;
        last_step_.reset();
        in_order_ = 0;
        steps_.clear();
        compacted_ = 0;
    }

    // The transition, once every release has been given.
    CountedTransition finish() {
        std::size_t distinct = in_order_;
        if (collecting_) {
            compact();
            distinct = steps_.size();
        }
        out_.range.step_count = distinct + 1;
        return std::move(out_);
    }

  private:
    // False when the steps stop descending before the tally collects them.
    bool add_step(const ReleaseVersion& v) {
        if (collecting_) {
            steps_.push_back(v);
            if (steps_.size() >= 2 * compacted_ + kStepsBeforeCompacting) compact();
            return true;
        }
        if (last_step_ && compare_versions(v, *last_step_) >= 0) {
            collecting_ = true;
            return false;
        }
        last_step_ = v;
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
    const bool kept_;
    CountedTransition out_;
    std::size_t visited_ = 0;
    bool collecting_ = false;  // kept over a restart: the steps came out of order once
    std::optional<ReleaseVersion> last_step_;
    std::size_t in_order_ = 0;
    std::vector<ReleaseVersion> steps_;
    std::size_t compacted_ = 0;
};

}  // namespace

ReleaseRange releases_between(const std::vector<Release>& releases, const Version& old_version,
                              const Version& new_version) {
    ReleaseTally tally(old_version, new_version, Counted::kept);
    auto give_all = [&] {
        for (const Release& release : releases) {
            if (!tally.visit(release)) return false;
        }
        return true;
    };
    if (!give_all()) {
        tally.restart();
        give_all();
    }
    return tally.finish().range;
}

CountedTransition count_transition(std::string_view text, const Version& old_version,
                                   const Version& new_version, Counted counted) {
    ReleaseTally tally(old_version, new_version, counted);
    visit_releases(text, tally);
    return tally.finish();
}

}  // namespace brox
