// In-process costs of hook-idle's parts: semver parse and compare, the changelog step count
// (beside md4c's parse of the same file), the block render and the perch scan; and of
// version-notes between two neighbouring versions.

#include <benchmark/benchmark.h>
#include <md4c.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "brox/changelog/changelog_file.h"
#include "brox/home/perch.h"
#include "brox/notes/changelog_notes.h"
#include "brox/sys/semver.h"
#include "brox/words/block_text.h"
#include "brox/words/notes_text.h"
#include "scenario.h"

namespace {

using brox::Version;

Version parsed(std::string_view text) {
    return *Version::parse(text);
}

void semver_parse(benchmark::State& state) {
    const char* texts[] = {"1.10.10", "1.0.0-alpha.1+build.5", "v1.2.3", "01.2.3"};
    for (auto _ : state) {
        for (const char* text : texts) benchmark::DoNotOptimize(Version::parse(text));
    }
    state.SetItemsProcessed(state.iterations() * 4);
}
BENCHMARK(semver_parse);

void semver_compare(benchmark::State& state) {
    Version a = parsed("1.10.9"), b = parsed("1.10.10");
    Version c = parsed("1.0.0-alpha.1"), d = parsed("1.0.0-alpha.beta");
    for (auto _ : state) {
        benchmark::DoNotOptimize(brox::compare_precedence(a, b));
        benchmark::DoNotOptimize(brox::compare_precedence(c, d));
    }
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(semver_compare);

// A plugin root under the temporary directory, named `prefix` and the pid, with `text` as its
// CHANGELOG.md.
std::string plugin_root_with(const std::string& text, const std::string& prefix) {
    const std::string root =
        std::filesystem::temp_directory_path() / (prefix + std::to_string(::getpid()));
    std::filesystem::create_directories(root);
    std::FILE* f = std::fopen((root + "/CHANGELOG.md").c_str(), "wb");
    if (f == nullptr) throw std::runtime_error("cannot write " + root + "/CHANGELOG.md");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    return root;
}

// The step count over every release of an N-entry changelog, as the emission path does it:
// the file is read and scanned for release headings.
void step_count(benchmark::State& state) {
    auto entries = static_cast<std::size_t>(state.range(0));
    const std::string text = brox::bench::changelog_text(entries);
    const std::string root = plugin_root_with(text, "brox-bench-");
    Version old_version = parsed("1.0.0");
    Version new_version = parsed(brox::bench::newest_version(entries));
    std::optional<std::string> plugin_root = root;
    for (auto _ : state) {
        auto summary = brox::read_changelog_summary(plugin_root, old_version, new_version);
        if (summary.step_count != std::max<std::size_t>(1, entries - 1)) {
            state.SkipWithError("wrong step count");
        }
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
    std::filesystem::remove_all(root);
}
BENCHMARK(step_count)->Arg(10)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

double thread_cpu_ms() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

int md4c_nothing_block(MD_BLOCKTYPE, void*, void*) {
    return 0;
}
int md4c_nothing_span(MD_SPANTYPE, void*, void*) {
    return 0;
}
int md4c_nothing_text(MD_TEXTTYPE, const MD_CHAR*, MD_SIZE, void*) {
    return 0;
}

// The step count as the emission path takes it (the file read and its releases counted) and
// md4c's CommonMark parse of the same text, in turns, in one run: brox_ms and md4c_ms are their
// medians in CPU time, md4c_per_brox how many times longer md4c's parse takes.
void step_count_beside_md4c(benchmark::State& state) {
    auto entries = static_cast<std::size_t>(state.range(0));
    const std::string text = brox::bench::changelog_text(entries);
    const std::string root = plugin_root_with(text, "brox-bench-md4c-");
    Version old_version = parsed("1.0.0");
    Version new_version = parsed(brox::bench::newest_version(entries));
    std::optional<std::string> plugin_root = root;
    MD_PARSER parser{};
    parser.enter_block = md4c_nothing_block;
    parser.leave_block = md4c_nothing_block;
    parser.enter_span = md4c_nothing_span;
    parser.leave_span = md4c_nothing_span;
    parser.text = md4c_nothing_text;
    std::vector<double> brox_ms;
    std::vector<double> md4c_ms;
    for (auto _ : state) {
        double start = thread_cpu_ms();
        auto summary = brox::read_changelog_summary(plugin_root, old_version, new_version);
        brox_ms.push_back(thread_cpu_ms() - start);
        if (summary.step_count != std::max<std::size_t>(1, entries - 1)) {
            state.SkipWithError("wrong step count");
        }
        start = thread_cpu_ms();
        const int failed =
            md_parse(text.data(), static_cast<MD_SIZE>(text.size()), &parser, nullptr);
        md4c_ms.push_back(thread_cpu_ms() - start);
        if (failed != 0) state.SkipWithError("md4c failed");
    }
    state.counters["brox_ms"] = median(brox_ms);
    state.counters["md4c_ms"] = median(md4c_ms);
    state.counters["md4c_per_brox"] = median(md4c_ms) / median(brox_ms);
    std::filesystem::remove_all(root);
}
BENCHMARK(step_count_beside_md4c)->Arg(100000)->Iterations(31)->Unit(benchmark::kMillisecond);

// version-notes between the two newest versions of an N-entry changelog in memory: every
// release read, the one counted taken apart, and its section printed as Markdown. Medians of
// CPU time in ms (notes_ms, and step_count_ms for the notice's count of the same transition on
// the same text, in turns), since on a loaded machine the wall time also counts the waits for a
// core.
void notes_neighbours(benchmark::State& state) {
    auto entries = static_cast<std::size_t>(state.range(0));
    const std::string text = brox::bench::changelog_text(entries);
    const std::string newest = brox::bench::newest_version(entries);
    const std::string before = brox::bench::version_before_newest(entries);
    const brox::NotesRequest request{parsed(before), parsed(newest), false, "CHANGELOG.md", {}};
    std::vector<double> notes_ms;
    std::vector<double> count_ms;
    for (auto _ : state) {
        double start = thread_cpu_ms();
        const brox::ChangelogNotes notes =
            brox::notes_between(text, request.from, request.to, request.highlights);
        const std::string out = brox::render_notes_text(request, notes);
        notes_ms.push_back(thread_cpu_ms() - start);
        if (notes.releases.size() != 1 || !out.starts_with("## [" + newest + "]")) {
            state.SkipWithError("not the one release between the two newest versions");
        }
        start = thread_cpu_ms();
        const auto summary = brox::summarize_changelog(text, request.from, request.to);
        count_ms.push_back(thread_cpu_ms() - start);
        if (summary.step_count != 1) state.SkipWithError("wrong step count");
    }
    state.counters["notes_ms"] = median(notes_ms);
    state.counters["step_count_ms"] = median(count_ms);
    state.counters["notes_per_count"] = median(notes_ms) / median(count_ms);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(notes_neighbours)->Arg(2000)->Arg(100000)->Iterations(31)->Unit(benchmark::kMillisecond);

void block_render(benchmark::State& state) {
    Version old_version = parsed("1.10.5"), new_version = parsed("1.10.10");
    brox::ChangelogSummary summary;
    summary.step_count = 5;
    summary.old_entry.date = "2026-05-11";
    summary.new_entry.date = "2026-05-16";
    for (auto _ : state) {
        benchmark::DoNotOptimize(brox::block_text(old_version, new_version, summary));
    }
}
BENCHMARK(block_render);

// Finding the session's perch among N, where it sorts last so that every record is read.
void perch_scan(benchmark::State& state) {
    auto count = static_cast<std::size_t>(state.range(0));
    std::string home = std::filesystem::temp_directory_path() /
                       ("brox-bench-perches-" + std::to_string(::getpid()));
    brox::bench::write_perches(home, count, ::getpid());
    for (auto _ : state) {
        auto perch = brox::resolve_perch(home, brox::bench::kSession);
        if (!perch) state.SkipWithError("the session's perch was not found");
    }
    std::filesystem::remove_all(home);
}
BENCHMARK(perch_scan)->Arg(1)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// The floor under every file operation: one system call that does no work. The perch scan
// costs three calls per perch, so this times 3 bounds it from below.
void null_syscall(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(::syscall(SYS_getppid));
}
BENCHMARK(null_syscall);

}  // namespace

BENCHMARK_MAIN();
