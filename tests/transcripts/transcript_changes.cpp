/*
 * Matches the .txt files of two directories by name and compares each pair present on both sides
 * line by line. The comparison cuts a file into stretches of removed and added lines that carry
 * neither position nor file name, so equal stretches from different files meet under one key of a
 * map. The map gathers the files and the number of places for each stretch, and the report is
 * printed from it. Files found on one side only are listed by name and not compared.
 */
#include "transcript_changes.h"

#include <algorithm>
#include <cstddef>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace brox_test {
namespace {
namespace fs = std::filesystem;

using Lines = std::vector<std::string>;

// One stretch of a file that changed: the lines it lost and the lines it gained.
struct Change {
    Lines removed;
    Lines added;
    // Makes Change usable as a map key: removed is compared first, then added, so two stretches
    // are one change exactly when both lists are equal.
    auto operator<=>(const Change&) const = default;
};

// Where one change was made: the files, and how many times in all.
struct Touched {
    std::set<std::string> files;
    // Grows on each occurrence, so it exceeds files.size() once a file has the same change twice.
    std::size_t places = 0;
};

// A file's lines; a last line end leaves an empty last line, so that losing it is a change too.
Lines lines_of(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    Lines lines;
    std::size_t start = 0;
    for (std::size_t end = text.find('\n'); end != std::string::npos;
         end = text.find('\n', start)) {
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    // Runs even when nothing follows the last line end: "a\n" gives "a" and "", "a" gives "a"
    // alone, and empty text gives one empty line.
    lines.push_back(text.substr(start));
    return lines;
}

// The stretches between the lines the two texts keep in common (a longest common subsequence).
std::vector<Change> changes_between(const Lines& a, const Lines& b) {
    const std::size_t n = a.size();
    const std::size_t m = b.size();
    // kept[i][j]: how many lines a[i..] and b[j..] keep in common.
    std::vector<std::vector<std::size_t>> kept(n + 1, std::vector<std::size_t>(m + 1, 0));
    // Filled from the end because each cell reads the next row and column; the extra row and
    // column of zeros stand for a text that is used up.
    for (std::size_t i = n; i-- > 0;) {
        for (std::size_t j = m; j-- > 0;) {
            kept[i][j] =
                a[i] == b[j] ? kept[i + 1][j + 1] + 1 : std::max(kept[i + 1][j], kept[i][j + 1]);
        }
    }
    std::vector<Change> changes;
    Change current;
    const auto close = [&] {
        if (!current.removed.empty() || !current.added.empty()) changes.push_back(current);
        current = Change{};
    };
    std::size_t i = 0;
    std::size_t j = 0;
    // Walks both texts forward, dropping the line whose loss keeps more in common; a tie takes the
    // added line first. The test for i == n must precede the table lookup, as row n + 1 does not
    // exist. With head, old, "" against head, new, the one stretch removes old and "" and adds
    // new.
    while (i < n || j < m) {
        if (i < n && j < m && a[i] == b[j]) {
            close();
            ++i;
            ++j;
        } else if (j < m && (i == n || kept[i][j + 1] >= kept[i + 1][j])) {
            current.added.push_back(b[j++]);
        } else {
            current.removed.push_back(a[i++]);
        }
    }
    // A stretch that reaches the end of the texts has no equal line after it to close it.
    close();
    return changes;
}

std::set<std::string> transcripts_in(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.path().extension() == ".txt" && entry.path().filename() != "CMakeLists.txt") {
            names.insert(entry.path().filename().string());
        }
    }
    return names;
}

std::string counted(std::size_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// "a.txt, b.txt, c.txt and 4 more".
std::string named(const std::set<std::string>& files) {
    constexpr std::size_t kNamed = 3;
    std::string out;
    std::size_t shown = 0;
    for (const std::string& file : files) {
        if (shown == kNamed) break;
        if (shown > 0) out += ", ";
        out += file;
        ++shown;
    }
    // Four files show three names, then 4 - 3 gives "and 1 more".
    if (files.size() > shown) out += " and " + std::to_string(files.size() - shown) + " more";
    return out;
}

// "- line", or "-" alone for an empty line.
std::string marked(char mark, const std::string& line) {
    return std::string(1, mark) + (line.empty() ? "" : " " + line) + "\n";
}

}  // namespace

std::string transcript_changes(const fs::path& before, const fs::path& after) {
    const std::set<std::string> old_files = transcripts_in(before);
    const std::set<std::string> new_files = transcripts_in(after);
    std::map<Change, Touched> touched;
    std::size_t changed = 0;
    std::set<std::string> added;
    std::set<std::string> removed;
    for (const std::string& file : new_files) {
        if (old_files.count(file) == 0) {
            added.insert(file);
            continue;
        }
        const std::vector<Change> changes =
            changes_between(lines_of(before / file), lines_of(after / file));
        if (!changes.empty()) ++changed;
        for (const Change& change : changes) {
            // The first use of a change creates its entry; the set keeps a file once, while places
            // counts every stretch.
            touched[change].files.insert(file);
            ++touched[change].places;
        }
    }
    for (const std::string& file : old_files) {
        if (new_files.count(file) == 0) removed.insert(file);
    }
    // Counts files, not stretches, and is measured below against all old files, removed ones
    // included.
    if (changed == 0 && added.empty() && removed.empty()) return "transcripts: none changed\n";

    std::string out =
        "transcripts: " + std::to_string(changed) + " of " + std::to_string(old_files.size()) +
        " changed, " + std::to_string(added.size()) + " new, " + std::to_string(removed.size()) +
        " removed; " + counted(touched.size(), "distinct change", "distinct changes") + "\n";
    for (const std::string& file : added) out += "new: " + file + "\n";
    for (const std::string& file : removed) out += "removed: " + file + "\n";

    // Points into touched, which must not change from here on.
    std::vector<std::pair<const Change*, const Touched*>> order;
    for (const auto& [change, where] : touched) order.emplace_back(&change, &where);
    // Every entry was made by inserting a file, so begin() is valid. Equal file counts go by first
    // file name, and a further tie keeps the map's order.
    std::stable_sort(order.begin(), order.end(), [](const auto& x, const auto& y) {
        if (x.second->files.size() != y.second->files.size()) {
            return x.second->files.size() > y.second->files.size();
        }
        return *x.second->files.begin() < *y.second->files.begin();
    });
    for (const auto& [change, where] : order) {
        out += "\n" + counted(where->files.size(), "file", "files");
        if (where->places != where->files.size())
            out += ", " + counted(where->places, "place", "places");
        out += ": " + named(where->files) + "\n";
        for (const std::string& line : change->removed) out += marked('-', line);
        for (const std::string& line : change->added) out += marked('+', line);
    }
    return out;
}

}  // namespace brox_test
