#include "brox/changelog/convention.h"

#include <algorithm>
#include <utility>

#include "brox/sys/ascii.h"

namespace brox {
namespace {

// Shapes beyond this many distinct ones are none a file's releases share, and are not counted
// one by one: a hostile file of headings that each have words of their own costs no more.
constexpr std::size_t kMaxShapes = 256;

constexpr std::uint8_t level_bit(int level) {
    return static_cast<std::uint8_t>(1U << level);
}

}  // namespace

ShapeId ConventionTally::add(int level, char marker, std::string_view prefix) {
    ++candidates_;
    ++level_counts_[static_cast<std::size_t>(level)];
    if (marker == 0 && prefix.empty()) {
        ++bare_count_;
        bare_levels_ |= level_bit(level);
        return kBareShape;
    }
    std::string key = key_of(marker, prefix);
    auto found = ids_.find(key);
    if (found == ids_.end()) {
        if (ids_.size() == kMaxShapes) return kOtherShape;
        found = ids_.emplace(std::move(key), static_cast<ShapeId>(counts_.size() + 1)).first;
        counts_.push_back(0);
        has_words_.push_back(!prefix.empty());
        levels_.push_back(0);
    }
    ++counts_[found->second - 1];
    levels_[found->second - 1] |= level_bit(level);
    return found->second;
}

ShapeId ConventionTally::shape_of(char marker, std::string_view prefix) const {
    if (marker == 0 && prefix.empty()) return kBareShape;
    const auto found = ids_.find(key_of(marker, prefix));
    return found == ids_.end() ? kOtherShape : found->second;
}

// Words are compared in lower case.
std::string ConventionTally::key_of(char marker, std::string_view prefix) {
    std::string key(1, marker);
    for (char c : prefix) key += to_lower(c);
    return key;
}

// The shape most candidates share: the one with words before the version that most have, when
// at least two have it and they outnumber those of the most common shape without words; else
// that shape. kOtherShape when fewer than `least` have it.
ShapeId ConventionTally::chosen(std::size_t least) const {
    ShapeId best_named = kOtherShape;
    std::size_t named = 0;
    ShapeId best_bare = kBareShape;
    std::size_t bare = bare_count_;
    for (ShapeId id = 1; id <= counts_.size(); ++id) {
        const std::size_t n = counts_[id - 1];
        if (has_words_[id - 1] ? n > named : n > bare) {
            (has_words_[id - 1] ? best_named : best_bare) = id;
            (has_words_[id - 1] ? named : bare) = n;
        }
    }
    const bool by_name = named >= 2 && named > bare;
    if ((by_name ? named : bare) < least) return kOtherShape;
    return by_name ? best_named : best_bare;
}

Convention ConventionTally::of_headings() const {
    Convention convention;
    convention.shape = chosen(1);
    if (convention.shape == kOtherShape) {
        convention.place = Convention::Place::none;
        return convention;
    }
    const std::uint8_t levels =
        convention.shape == kBareShape ? bare_levels_ : levels_[convention.shape - 1];
    const std::size_t most = *std::max_element(level_counts_.begin() + 1, level_counts_.end());
    bool any = false;
    for (int level = 1; level <= kDeepestLevel; ++level) {
        if ((levels & level_bit(level)) == 0) continue;
        const bool deep = level > kDeepestLevelAlwaysRead;
        const bool most_here = level_counts_[static_cast<std::size_t>(level)] == most;
        if (deep && most_here) convention.deep_levels[static_cast<std::size_t>(level)] = true;
        any = any || !deep || most_here;
    }
    if (!any) convention.place = Convention::Place::none;
    return convention;
}

Convention ConventionTally::of_lines() const {
    Convention convention;
    convention.place = Convention::Place::lines;
    convention.shape = chosen(2);
    if (convention.shape == kOtherShape) convention.place = Convention::Place::none;
    return convention;
}

}  // namespace brox
