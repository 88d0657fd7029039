// brox version-notes as a user or an agent meets it, against the built brox: the notes in full,
// as highlights and as JSON, from the plugin root's changelog, a file or standard input, TO
// defaulting to the installed version; every refusal's line on stderr and exit status;
// and a changelog's control characters and broken UTF-8 kept from the terminal.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "brox_invocation.h"
#include "checks.h"
#include "fixtures.h"
#include "sandbox.h"
#include "text.h"

namespace brox_test {
namespace {

namespace fs = std::filesystem;

// Three releases after 1.0.0, one of them with nothing --highlights keeps; an Unreleased
// section above them and link definitions under them.
constexpr std::string_view kChangelog =
    "# Changelog\n"
    "\n"
    "## [Unreleased]\n"
    "\n"
    "- Not yet.\n"
    "\n"
    "## [2.0.0] - 2026-03-01\n"
    "\n"
    "### Fixed\n"
    "- A crash.\n"
    "\n"
    "### Removed\n"
    "- The old flag.\n"
    "\n"
    "## [1.2.0] - 2026-02-01\n"
    "\n"
    "### Changed\n"
    "- Faster start.\n"
    "- **BREAKING**: the config file moved.\n"
    "\n"
    "## [1.1.0] - 2026-01-15\n"
    "\n"
    "- Small fixes.\n"
    "\n"
    "## [1.0.0] - 2026-01-01\n"
    "\n"
    "- First.\n"
    "\n"
    "[2.0.0]: https://example.com/v2.0.0\n";

constexpr std::string_view kFullNotes =
    "## [2.0.0] - 2026-03-01\n"
    "\n"
    "### Fixed\n"
    "- A crash.\n"
    "\n"
    "### Removed\n"
    "- The old flag.\n"
    "\n"
    "[2.0.0]: https://example.com/v2.0.0\n"
    "\n"
    "## [1.2.0] - 2026-02-01\n"
    "\n"
    "### Changed\n"
    "- Faster start.\n"
    "- **BREAKING**: the config file moved.\n"
    "\n"
    "## [1.1.0] - 2026-01-15\n"
    "\n"
    "- Small fixes.\n";

// `brox version-notes ARGS` in a sandbox that is also the plugin root, the installed version
// 2.0.0.
Invocation notes_command(const Sandbox& sandbox, std::vector<std::string> args) {
    Invocation invocation = hook_idle_command(sandbox.root(), "2.0.0");
    invocation.args = {"version-notes"};
    invocation.args.insert(invocation.args.end(), args.begin(), args.end());
    return invocation;
}

std::string shown(const std::vector<std::string>& args) {
    std::string text = "brox version-notes";
    for (const std::string& arg : args) text += " " + arg;
    return text;
}

TEST(version_notes, prints_the_notes_in_full_as_highlights_and_as_json) {
    const Sandbox sandbox;
    write_file(sandbox.root() / "CHANGELOG.md", kChangelog);
    write_file(sandbox.root() / "elsewhere.md", kChangelog);
    const std::string elsewhere = sandbox / "elsewhere.md";
    struct Case {
        std::vector<std::string> args;
        std::optional<std::string> stdin_bytes;
        std::string out;
    };
    // Under 1.1.0, which has nothing to keep, brox's line names the command for all the notes:
    // brox by its path, and the changelog read, where it can be read again.
    auto highlights = [](const std::string& changelog) {
        return "## [2.0.0] - 2026-03-01\n"
               "\n"
               "### Removed\n"
               "- The old flag.\n"
               "\n"
               "[2.0.0]: https://example.com/v2.0.0\n"
               "\n"
               "## [1.2.0] - 2026-02-01\n"
               "\n"
               "- **BREAKING**: the config file moved.\n"
               "\n"
               "## [1.1.0] - 2026-01-15\n"
               "\n"
               "[brox] nothing here is marked to read first: 1 change; all of the notes: " +
               locate_brox().string() + " version-notes 1.0.0 2.0.0" + changelog + "\n";
    };
    const Case cases[] = {
        // The plugin root's CHANGELOG.md, TO given, or the installed version.
        {{"1.0.0", "2.0.0"}, std::nullopt, std::string(kFullNotes)},
        {{"1.0.0"}, std::nullopt, std::string(kFullNotes)},
        {{"1.1.0", "1.2.0"},
         std::nullopt,
         "## [1.2.0] - 2026-02-01\n\n### Changed\n- Faster start.\n"
         "- **BREAKING**: the config file moved.\n"},
        {{"1.0.0", "--highlights"},
         std::nullopt,
         highlights(" --changelog " + (sandbox.root() / "CHANGELOG.md").string())},
        // Another file, standard input, options anywhere.
        {{"--changelog", elsewhere, "1.0.0", "2.0.0"}, std::nullopt, std::string(kFullNotes)},
        {{"1.0.0", "--changelog=-", "--highlights"}, std::string(kChangelog), highlights("")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(shown(c.args));
        const CapturedOutput run = run_and_capture(notes_command(sandbox, c.args), c.stdin_bytes);
        EXPECT_EQ(run.status.code(), 0) << debug_form(run.status);
        EXPECT_EQ(run.stderr_bytes, "");
        EXPECT_EQ(run.stdout_bytes, c.out);
    }

    // The JSON: one line, the releases with their numbers, from the file or standard input.
    for (const bool from_stdin : {false, true}) {
        SCOPED_TRACE(from_stdin ? "standard input" : "the plugin root's changelog");
        std::vector<std::string> args{"1.0.0", "--json", "--highlights"};
        if (from_stdin) args.insert(args.end(), {"--changelog", "-"});
        const CapturedOutput run = run_and_capture(
            notes_command(sandbox, args),
            from_stdin ? std::optional<std::string_view>(kChangelog) : std::nullopt);
        EXPECT_EQ(run.status.code(), 0) << debug_form(run.status);
        EXPECT_EQ(run.stderr_bytes, "");
        EXPECT_EQ(run.stdout_bytes.find('\n'), run.stdout_bytes.size() - 1);
        const auto notes = nlohmann::ordered_json::parse(run.stdout_bytes);
        EXPECT_EQ(notes["from"], "1.0.0");
        EXPECT_EQ(notes["to"], "2.0.0");
        EXPECT_EQ(notes["changelog"],
                  from_stdin ? "standard input" : (sandbox.root() / "CHANGELOG.md").string());
        EXPECT_EQ(notes["step_count"], 3);
        EXPECT_EQ(notes["unread"], nlohmann::ordered_json::array());
        ASSERT_EQ(notes["releases"].size(), 3u);
        const auto& first = notes["releases"][0];
        EXPECT_EQ(first["versions"], nlohmann::ordered_json::array({"2.0.0"}));
        EXPECT_EQ(first["date"], "2026-03-01");
        EXPECT_EQ(first["heading"], "## [2.0.0] - 2026-03-01");
        EXPECT_EQ(first["line"], 7);
        EXPECT_EQ(first["end_line"], 13);
        EXPECT_EQ(first["body"], "\n### Fixed\n- A crash.\n\n### Removed\n- The old flag.\n");
        // The blank line under the heading is no section.
        EXPECT_EQ(first["sections"].size(), 2u);
        EXPECT_EQ(first["sections"][1]["title"], "Removed");
        EXPECT_EQ(first["sections"][1]["kind"], "removed");
        EXPECT_EQ(first["sections"][1]["line"], 12);
        EXPECT_EQ(first["highlights"], "### Removed\n- The old flag.\n");
        EXPECT_TRUE(notes["releases"][2]["highlights"].is_null());
    }
}

// Every refusal: exit 2 for versions that are none (a usage error, which points to the help), 1
// where there are no notes to print; one line on stderr, naming the version, the file and the
// cause, and nothing on stdout. The words are version_notes.txt's and usage_errors.txt's.
TEST(version_notes, each_refusal_is_one_line_with_its_exit_status) {
    const Sandbox sandbox;
    const fs::path& root = sandbox.root();
    write_file(root / "CHANGELOG.md", kChangelog);
    write_file(root / "prose.md", "# Notes\n\nNothing released yet.\n");
    fs::create_directory(root / "a-directory");
    // Larger than the 16 MiB brox reads, without writing them.
    {
        const int fd = ::open((root / "huge.md").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, off_t{17} * 1024 * 1024), 0);
        ::close(fd);
    }
    const std::string path = root.string();
    const std::string changelog = path + "/CHANGELOG.md";
    struct Case {
        std::vector<std::string> args;
        int status;
        std::vector<std::string> names;  // what the line names
        std::vector<EnvEdit> env = {};
        std::optional<std::string> stdin_bytes = std::nullopt;
    };
    const Case cases[] = {
        // A version that is none is refused as version-remind refuses one, exit 1; two parts
        // are read as the changelog reads them.
        {{"abc"}, 1, {"FROM \"abc\""}},
        // The version meant, where a mistake is plain.
        {{"v1.0.0", "2.0.0"}, 1, {"FROM \"v1.0.0\"", ": 1.0.0"}},
        {{"1.0.0", "V2.0.0"}, 1, {"TO \"V2.0.0\"", ": 2.0.0"}},
        {{"1.0.0", "2.0.1.x"}, 1, {"TO \"2.0.1.x\""}},
        {{"2.0", "1.0"}, 1, {"2.0.0 ", " 1.0.0"}},
        {{}, 2, {"FROM"}},
        {{"2.0.0", "1.0.0"}, 1, {"2.0.0 ", " 1.0.0"}},
        // No TO: the installed version is TO, and the line says so.
        {{"2.0.0"}, 1, {"no TO given", "FROM 2.0.0 is the installed version"}},
        {{"2.1.0"}, 1, {"no TO given", "2.0.0,", "FROM 2.1.0 is newer"}},
        {{"1.0.0"},
         1,
         {"ZERIRA_PLUGIN_ROOT", "--changelog"},
         {{"ZERIRA_PLUGIN_ROOT", std::nullopt}}},
        {{"1.0.0"},
         1,
         {path + "/none/CHANGELOG.md (No such file or directory)", "--changelog"},
         {{"ZERIRA_PLUGIN_ROOT", path + "/none"}}},
        {{"1.0.0", "--changelog", path + "/missing.md"},
         1,
         {path + "/missing.md (No such file or directory)"}},
        {{"1.0.0", "--changelog", path + "/a-directory"},
         1,
         {path + "/a-directory (not a regular file)"}},
        // A regular file whose read fails, whoever runs the test: offset 0 of a process's memory
        // is never mapped.
        {{"1.0.0", "--changelog", "/proc/self/mem"}, 1, {"/proc/self/mem (Input/output error)"}},
        // Too large: the limit, and what to do about it.
        {{"1.0.0", "--changelog", path + "/huge.md"},
         1,
         {path + "/huge.md", "16 MiB", "cut it", "--changelog -"}},
        {{"1.0.0", "--changelog", "-"},
         1,
         {"standard input", "16 MiB", "cut it"},
         {},
         std::string(std::size_t{16} * 1024 * 1024 + 1, '#')},
        // Where a changelog is described.
        {{"1.0.0", "--changelog", path + "/prose.md"}, 1, {path + "/prose.md", "'man brox'"}},
        {{"1.0.0", "--changelog", "-"}, 1, {"standard input", "'man brox'"}, {}, std::string("")},
        // The versions the changelog does list nearest to those asked for.
        {{"1.0.0", "1.0.5"}, 1, {changelog, "1.0.0", "1.0.5", "1.1.0"}},
        {{"2.0.0", "3.0.0"}, 1, {changelog, "2.0.0", "3.0.0"}},
        {{"0.1.0", "0.9.0"}, 1, {changelog, "0.1.0", "0.9.0", "1.0.0"}},
        {{"1.0.0"},
         1,
         {"ZUB_OVERRIDE_PKG_VERSION=\"banana\"", brox_version(), "TO"},
         {{"ZUB_OVERRIDE_PKG_VERSION", "banana"}}},
        {{"1.0.0"},
         1,
         {"no TO given", "ZUB_OVERRIDE_PKG_VERSION=\"v2.0.0\"", "ZUB_OVERRIDE_PKG_VERSION=2.0.0"},
         {{"ZUB_OVERRIDE_PKG_VERSION", "v2.0.0"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(shown(c.args));
        Invocation invocation = notes_command(sandbox, c.args);
        for (const EnvEdit& edit : c.env) invocation.env_edits.push_back(edit);
        const CapturedOutput run = run_and_capture(invocation, c.stdin_bytes);
        EXPECT_EQ(run.status.code(), c.status) << debug_form(run.status);
        const std::string& said = run.stderr_bytes;
        EXPECT_TRUE(said.starts_with("brox version-notes: ")) << said;
        EXPECT_EQ(said.find('\n'), said.size() - 1) << "one line: " << said;
        // A usage error, and a version that is none, point to the help.
        const bool version_refused =
            said.find(" is not a valid semver version") != std::string::npos;
        EXPECT_EQ(said.ends_with("; see 'brox version-notes --help'\n"),
                  c.status == 2 || version_refused)
            << said;
        for (const std::string& named : c.names) {
            EXPECT_NE(said.find(named), std::string::npos) << named << " in " << said;
        }
        EXPECT_EQ(run.stdout_bytes, "");
    }
}

// A changelog is another project's text: its controls reach no terminal raw. Line breaks and
// tabs stay, a CRLF becomes an LF; the JSON is valid UTF-8 and gives the text back.
TEST(version_notes, a_changelog_s_controls_are_escaped) {
    const Sandbox sandbox;
    const std::string text =
        "## 1.1.0 \x1b]0;title\x07\r\n"
        "\r\n"
        "- A\tfix \x1b[2J, a \x7f, a \xc2\x9b C1, a \xff byte.\r\n"
        "\r\n"
        "## 1.0.0\r\n";
    write_file(sandbox.root() / "CHANGELOG.md", text);

    const CapturedOutput shown_text =
        run_and_capture(notes_command(sandbox, {"1.0.0", "1.1.0"}), std::nullopt);
    EXPECT_EQ(shown_text.status.code(), 0) << debug_form(shown_text.status);
    EXPECT_EQ(shown_text.stdout_bytes,
              "## 1.1.0 \\x1b]0;title\\x07\n"
              "\n"
              "- A\tfix \\x1b[2J, a \\x7f, a \\u009b C1, a \\xff byte.\n");

    const CapturedOutput json = run_and_capture(
        notes_command(sandbox, {"1.0.0", "1.1.0", "--json", "--highlights"}), std::nullopt);
    EXPECT_EQ(json.status.code(), 0) << debug_form(json.status);
    EXPECT_TRUE(is_valid_utf8(json.stdout_bytes)) << debug_form(json.stdout_bytes);
    for (const char c : json.stdout_bytes) {
        EXPECT_TRUE(static_cast<unsigned char>(c) >= 0x20 || c == '\n') << static_cast<int>(c);
    }
    const auto notes = nlohmann::json::parse(json.stdout_bytes);
    EXPECT_EQ(notes["releases"][0]["heading"], "## 1.1.0 \x1b]0;title\x07");
    EXPECT_EQ(notes["releases"][0]["body"],
              "\n- A\tfix \x1b[2J, a \x7f, a \xc2\x9b C1, a \xEF\xBF\xBD byte.\n");
}

// A FIFO given to --changelog, as a shell's <(git show v1.3.0:CHANGELOG.md) gives a pipe, is
// read to its end as standard input is: brox waits for the writer, which opens its end only
// once brox has opened the other.
TEST(version_notes, a_fifo_given_to_changelog_is_read_like_standard_input) {
    const Sandbox sandbox;
    const fs::path fifo = sandbox.root() / "changelog.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    StartedChild notes =
        start_child(notes_command(sandbox, {"1.0.0", "2.0.0", "--changelog", fifo.string()}));
    notes.release("");
    // Without a reader, a non-blocking open for writing fails with ENXIO; a brox that refuses
    // the FIFO never opens it, and the loop ends at its deadline.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int writer = -1;
    while (writer < 0 && std::chrono::steady_clock::now() < deadline) {
        writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer < 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (writer >= 0) {
        ::fcntl(writer, F_SETFL, 0);
        EXPECT_EQ(::write(writer, kChangelog.data(), kChangelog.size()),
                  static_cast<ssize_t>(kChangelog.size()));
        ::close(writer);
    }
    const CapturedOutput run = notes.finish();
    EXPECT_GE(writer, 0) << "brox did not open the FIFO: " << run.stderr_bytes;
    EXPECT_EQ(run.status.code(), 0) << debug_form(run.status) << run.stderr_bytes;
    EXPECT_EQ(run.stdout_bytes, kFullNotes);
    EXPECT_EQ(run.stderr_bytes, "");
}

// The text between the line that starts with `after` and the next line that starts with "On \"":
// the command line that the block gives for one answer, however many lines its quoting spans.
std::string command_after(const std::string& block, std::string_view after) {
    const std::size_t line = block.find(after);
    if (line == std::string::npos) return {};
    const std::size_t start = block.find('\n', line) + 1;
    const std::size_t end = block.find("\nOn \"", start);
    return end == std::string::npos ? std::string() : block.substr(start, end - start);
}

// The block's two commands, run through /bin/sh as printed, in a shell without
// ZERIRA_PLUGIN_ROOT and with nothing on its PATH, print what brox version-notes prints for the
// upgrade: brox by the path it ran from and the changelog by its path, whatever a plugin root's
// path holds that a shell would read otherwise.
TEST(version_notes, the_blocks_commands_run_in_a_plain_shell) {
    const Sandbox sandbox;
    const fs::path root = sandbox.root() / "it's a \"root\" $HOME `false` \\\nnext line";
    fs::create_directories(root / "bin");
    const fs::path brox = root / "bin" / "brox";
    fs::copy_file(locate_brox(), brox);
    lay_pending_upgrade(root, kPerchId, "1.10.5");
    Invocation status = version_status_command(root, kNewVersion, {"--block"});
    status.program = brox;
    const CapturedOutput shown = run_and_capture(status, std::nullopt);
    ASSERT_EQ(shown.status.code(), 0) << debug_form(shown.status) << shown.stderr_bytes;
    EXPECT_NE(shown.stdout_bytes.find("That is 5 releases since"), std::string::npos)
        << shown.stdout_bytes;

    for (const bool highlights : {false, true}) {
        SCOPED_TRACE(highlights ? "highlights" : "full");
        const std::string command =
            command_after(shown.stdout_bytes, highlights ? "On \"Yes, highlights only\""
                                                         : "On \"Yes, full changelog\"");
        ASSERT_FALSE(command.empty()) << shown.stdout_bytes;
        Invocation direct = hook_idle_command(root, kNewVersion);
        direct.program = brox;
        direct.args = {"version-notes", "1.10.5", "1.10.10", "--changelog",
                       (root / "CHANGELOG.md").string()};
        if (highlights) direct.args.emplace_back("--highlights");
        const CapturedOutput expected = run_and_capture(direct, std::nullopt);
        ASSERT_EQ(expected.status.code(), 0) << expected.stderr_bytes;

        Invocation shell{"/bin/sh", {"-c", command}, {}};
        shell.remove_env("ZERIRA_PLUGIN_ROOT");
        shell.set_env("PATH", (sandbox.root() / "empty").string());
        shell.set_env("ZUB_HOME", root.string());
        const CapturedOutput ran = run_and_capture(shell, std::nullopt);
        EXPECT_EQ(ran.status.code(), 0) << debug_form(ran.status) << ran.stderr_bytes << command;
        EXPECT_EQ(ran.stdout_bytes, expected.stdout_bytes) << command;
    }
}

}  // namespace
}  // namespace brox_test
