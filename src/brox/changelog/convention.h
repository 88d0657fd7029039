#pragma once

// A file's convention: which of the headings (or lines) that name a version are its releases.
// A reader takes it in from what most of them share: the words before the version ("Rails" in
// "Rails 7.1.2", none in "[1.2.0]") and the level of their headings. The candidates are counted
// as they come (ConventionTally), and the convention is decided once, when all are counted.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace brox {

// A candidate's shape: its list marker, if it is a list item, and the words before its version
// in lower case. Shapes are numbered as they are first met; a heading's or line's that has
// neither is kBareShape.
using ShapeId = std::uint32_t;
inline constexpr ShapeId kBareShape = 0;
// Any shape beyond the first few hundred distinct ones, which no file's releases share.
inline constexpr ShapeId kOtherShape = UINT32_MAX;

inline constexpr int kDeepestLevel = 6;
// Headings of levels 1 to 3 may hold releases wherever the file keeps the most.
inline constexpr int kDeepestLevelAlwaysRead = 3;

struct Convention {
    // Where the releases are: in headings, on lines of their own, or nowhere.
    enum class Place : std::uint8_t { headings, lines, none };
    Place place = Place::headings;
    ShapeId shape = kBareShape;
    // Levels 4 to 6 that hold releases as well: a level at which the file keeps most of its
    // candidates, where the taken shape stands.
    std::array<bool, kDeepestLevel + 1> deep_levels{};

    // Bare versions in headings of levels 1 to 3, as most files have them.
    static Convention usual() { return {}; }

    // Whether a candidate of `shape` in a heading of `level` (0 for a line) is a release.
    bool takes(int level, ShapeId candidate_shape) const {
        return place != Place::none && candidate_shape == shape &&
               (level <= kDeepestLevelAlwaysRead || deep_levels[static_cast<std::size_t>(level)]);
    }

    bool operator==(const Convention&) const = default;
};

// Counts the candidates of one kind (headings, or lines) by shape and level.
class ConventionTally {
  public:
    // The shape of a candidate with list marker `marker` (0 for none) and the words `prefix`
    // before its version, counted at `level` (0 for a line).
    ShapeId add(int level, char marker, std::string_view prefix);
    // The shape of such a candidate, counted already; kOtherShape if it was none counted.
    ShapeId shape_of(char marker, std::string_view prefix) const;

    std::size_t candidates() const { return candidates_; }

    // The convention of headings: the shape most of them share, the words before the version
    // when at least two share them and they outnumber the most common shape without words;
    // at levels 1 to 3, and at a deeper level that holds the most candidates. Nowhere when there
    // is no candidate.
    Convention of_headings() const;
    // The convention of lines: their most common shape, if at least two lines share it (a
    // version at the start of one line may be a chance; a file's releases are several).
    Convention of_lines() const;

  private:
    static std::string key_of(char marker, std::string_view prefix);
    ShapeId chosen(std::size_t least) const;

    std::unordered_map<std::string, ShapeId> ids_;
    std::vector<std::size_t> counts_;   // by id - 1
    std::vector<bool> has_words_;       // by id - 1
    std::vector<std::uint8_t> levels_;  // by id - 1: a bit for each level it stands at
    std::size_t bare_count_ = 0;
    std::uint8_t bare_levels_ = 0;
    std::array<std::size_t, kDeepestLevel + 1> level_counts_{};
    std::size_t candidates_ = 0;
};

}  // namespace brox
