#include "transcript.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <stdexcept>
#include <utility>

#include "brox_invocation.h"
#include "fixtures.h"
#include "private_mounts.h"
#include "sandbox.h"
#include "sys_check.h"

extern char** environ;

namespace brox_test {
namespace fs = std::filesystem;

Step Step::with(std::string name, std::string value) const {
    Step step = *this;
    step.env.push_back({std::move(name), std::move(value)});
    return step;
}

Step Step::without(std::string name) const {
    Step step = *this;
    step.env.push_back({std::move(name), std::nullopt});
    return step;
}

Step Step::stdin_bytes(std::string bytes, std::string shown) const {
    Step step = *this;
    step.input = std::move(bytes);
    step.input_shown = std::move(shown);
    return step;
}

Step brox(std::vector<std::string> args) {
    Step step;
    step.args = std::move(args);
    return step;
}

Step stop(std::string_view session) {
    return hook(fmt::format(R"({{"session_id":"{}"}})", session));
}

Step hook(std::string input) {
    return brox({"hook-idle"}).stdin_bytes(std::move(input));
}

Step status(std::vector<std::string> args) {
    args.insert(args.begin(), "version-status");
    return brox(std::move(args));
}

Step session_status(std::vector<std::string> more) {
    std::vector<std::string> args{"--session", std::string(kSessionId)};
    args.insert(args.end(), more.begin(), more.end());
    return status(std::move(args));
}

Step remind(std::string version) {
    return brox({"version-remind", std::move(version)});
}

Step act(std::string note, std::function<void(Stage&)> deed) {
    Step step;
    step.note = std::move(note);
    step.act = std::move(deed);
    return step;
}

namespace {

constexpr uid_t kNobody = 65534;
constexpr const char* kSetpriv = "/usr/bin/setpriv";
// The installed version every setup starts from; the version built in moves with each release.
constexpr const char* kInstalled = "1.10.10";

// The variables of the test's own environment that reach brox: those a sanitizer build needs
// to run at all. Every other one is removed, so that what brox says depends on the setup alone.
bool passed_through(std::string_view name) {
    return name == "LD_LIBRARY_PATH" || name == "ASAN_OPTIONS" || name == "UBSAN_OPTIONS" ||
           name == "LSAN_OPTIONS";
}

// The environment a setup starts from, in the order the transcript shows it.
std::vector<EnvEdit> standard_environment(const fs::path& home) {
    return {{"ZUB_HOME", home.string()},
            {"ZERIRA_PLUGIN_ROOT", home.string()},
            {"HOME", home.string()},
            {"ZUB_OVERRIDE_PKG_VERSION", kInstalled},
            {"TMPDIR", (home / "tmp").string()}};
}

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
    if (from.empty()) return text;
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// `edits` applied to `base`: a name set again keeps its place, a new one goes last. "<home>" in
// a value stands for the home's path, as the transcript shows it.
std::vector<EnvEdit> applied(std::vector<EnvEdit> base, std::vector<EnvEdit> edits,
                             const fs::path& home) {
    for (EnvEdit& edit : edits) {
        if (edit.value) edit.value = replace_all(*edit.value, "<home>", home.string());
        auto same = std::find_if(base.begin(), base.end(),
                                 [&](const EnvEdit& e) { return e.name == edit.name; });
        if (same != base.end()) {
            same->value = edit.value;
        } else {
            base.push_back(edit);
        }
    }
    return base;
}

// What the paths, pids and times of one run are replaced by.
struct Placeholders {
    std::vector<std::string> roots;  // the sandbox's path, and its real path where that differs
    std::string brox;                // the program's path, which CLI11 prints in "Usage:"
    long long pid = 0;               // the test's, which the perch records name
    std::string version;             // brox's own, so that a new release changes no transcript
};

// The version `brox --version` prints, asked once.
const std::string& built_version() {
    static const std::string version = brox_version();
    return version;
}

std::string scrubbed(std::string text, const Placeholders& p) {
    for (const std::string& root : p.roots) text = replace_all(std::move(text), root, "<home>");
    text = replace_all(std::move(text), p.brox, "brox");
    static const std::regex time(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)");
    static const std::regex age_seconds(R"("age_seconds": ?-?\d+)");
    // Ages under two minutes are those of records a step just wrote; older ones were laid so.
    static const std::regex fresh_age(R"(\b\d+ seconds? ago\b)");
    static const std::regex uid(R"(\buser \d+\b)");
    const std::regex pid(fmt::format(R"(\bpid( |": ?){}\b)", p.pid));
    text = std::regex_replace(text, time, "<time>");
    text = std::regex_replace(text, age_seconds, "\"age_seconds\": <age>");
    text = std::regex_replace(text, fresh_age, "<age> ago");
    text = std::regex_replace(text, uid, "user <uid>");
    text = std::regex_replace(text, pid, "pid$1<pid>");
    const std::regex version("(^|[^0-9.])" + replace_all(p.version, ".", "\\.") +
                             R"((?![0-9A-Za-z+-]|\.[0-9]))");
    text = std::regex_replace(text, version, "$1<brox version>");
    return text;
}

// Whether a C1 control character (U+0080 to U+009F) starts at `i`.
bool c1_control_at(std::string_view text, std::size_t i) {
    return static_cast<unsigned char>(text[i]) == 0xC2 && i + 1 < text.size() &&
           static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
           static_cast<unsigned char>(text[i + 1]) <= 0x9F;
}

bool c0_control(unsigned char c) {
    return c < 0x20 || c == 0x7F;
}

// A word as a shell would need it written: bare, in single quotes, or in $'...' with escapes
// where it holds control characters, so that a command stays on its line.
std::string shell_word(std::string_view word) {
    static const std::string_view plain =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_./:=@%+,-<>";
    if (!word.empty() && word.find_first_not_of(plain) == std::string_view::npos) {
        return std::string(word);
    }
    bool controls = false;
    for (std::size_t i = 0; i < word.size(); ++i) {
        controls =
            controls || c0_control(static_cast<unsigned char>(word[i])) || c1_control_at(word, i);
    }
    if (!controls) return "'" + replace_all(std::string(word), "'", R"('\'')") + "'";
    std::string out = "$'";
    for (std::size_t i = 0; i < word.size(); ++i) {
        const auto c = static_cast<unsigned char>(word[i]);
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\'' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c0_control(c)) {
            out += fmt::format("\\x{:02x}", c);
        } else if (c1_control_at(word, i)) {
            out += fmt::format("\\u{:04x}", static_cast<unsigned char>(word[++i]));
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "'";
}

std::string command_line(const std::vector<EnvEdit>& env, const std::vector<std::string>& args) {
    std::string line = "$";
    bool unsets = false;
    for (const EnvEdit& edit : env) {
        if (edit.value) continue;
        line += unsets ? " -u " : " env -u ";
        line += edit.name;
        unsets = true;
    }
    for (const EnvEdit& edit : env) {
        if (edit.value) line += " " + edit.name + "=" + shell_word(*edit.value);
    }
    line += " brox";
    for (const std::string& arg : args) line += " " + shell_word(arg);
    return line;
}

// The one line of compact JSON brox prints, indented, when it is exactly the compact form of
// what it holds: then the indented form shows every byte of it.
std::optional<std::string> indented_json(const std::string& out) {
    using json = nlohmann::ordered_json;
    json parsed = json::parse(out, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) return std::nullopt;
    if (parsed.dump(-1, ' ', false, json::error_handler_t::replace) + "\n" != out) {
        return std::nullopt;
    }
    return parsed.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

void append_stream(std::string& out, std::string_view name, const std::string& bytes,
                   const Placeholders& p, bool json) {
    if (bytes.empty()) return;
    if (json) {
        if (std::optional<std::string> indented = indented_json(bytes)) {
            out += fmt::format("[{}: one line of JSON, shown indented]\n", name);
            out += visible(scrubbed(*indented, p));
            return;
        }
    }
    out += fmt::format("[{}]\n", name);
    out += visible(scrubbed(bytes, p));
    if (bytes.back() != '\n') out += fmt::format("\n[no line break at the end of {}]\n", name);
}

std::string exit_text(const ExitStatus& status) {
    if (std::optional<int> code = status.code()) return fmt::format("[exit {}]\n", *code);
    return fmt::format("[ended: {}]\n", debug_form(status));
}

// Each entry of the home, sorted: directories end in "/", symlinks show their target, files
// their mode, and the sentinel what it holds.
std::string file_listing(const fs::path& home, const Placeholders& p) {
    std::set<std::string> lines;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(
             home, fs::directory_options::skip_permission_denied, error);
         it != fs::recursive_directory_iterator(); it.increment(error)) {
        if (error) break;
        const fs::path& path = it->path();
        std::string line = path.lexically_relative(home).string();
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0) continue;
        const unsigned mode = st.st_mode & 07777;
        if (S_ISLNK(st.st_mode)) {
            line += " -> " + fs::read_symlink(path, error).string();
        } else if (S_ISDIR(st.st_mode)) {
            line += fmt::format("/ {:03o}", mode);
        } else if (S_ISFIFO(st.st_mode)) {
            line += fmt::format(" fifo {:03o}", mode);
        } else {
            line += fmt::format(" {:03o}", mode);
            // Only what its owner may read: the listing must not depend on who runs the tests.
            if (path.filename() == "last-seen-version.json" && st.st_size < 200 &&
                (st.st_mode & S_IRUSR) != 0) {
                std::ifstream in(path, std::ios::binary);
                line += "  " + std::string(std::istreambuf_iterator<char>(in), {});
            }
        }
        lines.insert(visible(scrubbed(line, p)));
    }
    std::string out = "[files]\n";
    for (const std::string& line : lines) out += line + "\n";
    return out;
}

void give_to_nobody(const fs::path& home) {
    sys_check(::lchown(home.c_str(), kNobody, kNobody), "lchown " + home.string());
    for (const auto& entry : fs::recursive_directory_iterator(home)) {
        sys_check(::lchown(entry.path().c_str(), kNobody, kNobody),
                  "lchown " + entry.path().string());
    }
}

// Directories a setup made unwritable or unsearchable, opened again so that the sandbox can go.
void open_up(const fs::path& home) {
    std::error_code ignored;
    fs::permissions(home, fs::perms::owner_all, fs::perm_options::add, ignored);
    for (auto it = fs::recursive_directory_iterator(home, ignored);
         it != fs::recursive_directory_iterator(); it.increment(ignored)) {
        if (ignored) break;
        if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        }
    }
}

// brox dates a record by the later of the time it names and its file's modification time,
// and a report by time(). Linux may stamp files from a finer clock than the one time() reads,
// so a record read in the second it was written can seem to come from the future: the next
// command waits until time() has reached the records' stamps.
void wait_for_the_clock(const fs::path& home) {
    for (const fs::path& dir : {home, home / ".zub"}) {
        for (const char* name : {"last-stop.json", "last-guarded-stop.json"}) {
            struct stat st;
            if (::lstat((dir / name).c_str(), &st) != 0) continue;
            for (int waited = 0; st.st_mtime > std::time(nullptr) && waited < 40; ++waited) {
                ::usleep(50 * 1000);
            }
        }
    }
}

struct OpenedUpAtEnd {
    fs::path home;
    ~OpenedUpAtEnd() { open_up(home); }
};

class Run {
  public:
    Run(const Setup& setup, const fs::path& home, long long pid)
        : setup_(setup),
          stage_{home, {}, {}},
          env_(applied(standard_environment(home), setup.env, home)) {
        placeholders_.roots.push_back(home.string());
        const fs::path real = fs::canonical(home);
        if (real != home) placeholders_.roots.push_back(real.string());
        placeholders_.brox = locate_brox().string();
        placeholders_.pid = pid;
        placeholders_.version = built_version();
        as_nobody_ = setup.runs == Runs::without_privileges && ::geteuid() == 0;
    }

    std::string transcript() {
        std::string out = header();
        if (as_nobody_) give_to_nobody(stage_.home);
        for (const Step& step : setup_.steps) {
            out += "\n";
            if (step.act) {
                out += visible(scrubbed("# " + step.note, placeholders_)) + "\n";
                step.act(stage_);
                if (as_nobody_) give_to_nobody(stage_.home);
            } else {
                out += command(step);
            }
        }
        out += "\n" + file_listing(stage_.home, placeholders_);
        return out;
    }

  private:
    std::string header() const {
        std::string out = "# " + setup_.about + "\n";
        std::string set;
        std::string unset;
        for (const EnvEdit& edit : env_) {
            if (edit.value) {
                set += " " + edit.name + "=" + shell_word(*edit.value);
            } else {
                unset += " " + edit.name;
            }
        }
        out += "# environment:" + set + "\n";
        if (!unset.empty()) out += "# unset:" + unset + "\n";
        switch (setup_.runs) {
            case Runs::as_caller:
                break;
            case Runs::without_privileges:
                out +=
                    "# brox runs as a user whom the modes of the files bind (nobody, when the "
                    "tests run as root)\n";
                break;
            case Runs::on_private_mounts:
                out += "# brox runs in a mount namespace of its own\n";
                break;
        }
        return visible(scrubbed(out, placeholders_));
    }

    std::string command(const Step& step) const {
        Invocation invocation;
        invocation.program = locate_brox();
        // "<home>" in an argument stands for the home's path, as the transcript shows it.
        for (const std::string& arg : step.args) {
            invocation.args.push_back(replace_all(arg, "<home>", stage_.home.string()));
        }
        for (char** entry = environ; *entry != nullptr; ++entry) {
            std::string_view name(*entry);
            name = name.substr(0, name.find('='));
            if (!passed_through(name)) invocation.remove_env(std::string(name));
        }
        for (const EnvEdit& edit : applied(env_, step.env, stage_.home)) {
            invocation.env_edits.push_back(edit);
        }
        if (as_nobody_) {
            std::vector<std::string> args = {"--reuid=65534", "--regid=65534", "--clear-groups",
                                             invocation.program.string()};
            args.insert(args.end(), invocation.args.begin(), invocation.args.end());
            invocation.program = kSetpriv;
            invocation.args = std::move(args);
        }
        const CapturedOutput run = run_and_capture(invocation, step.input);
        wait_for_the_clock(stage_.home);

        std::string out = visible(scrubbed(command_line(step.env, step.args), placeholders_));
        out += "\n";
        if (step.input) {
            const std::string shown = step.input_shown.empty() ? *step.input : step.input_shown;
            out += "[stdin] " + visible(scrubbed(shown, placeholders_)) + "\n";
        }
        const bool json =
            std::find(step.args.begin(), step.args.end(), "--json") != step.args.end();
        append_stream(out, "stdout", run.stdout_bytes, placeholders_, json);
        append_stream(out, "stderr", run.stderr_bytes, placeholders_, false);
        out += exit_text(run.status);
        return out;
    }

    const Setup& setup_;
    Stage stage_;
    std::vector<EnvEdit> env_;
    Placeholders placeholders_;
    bool as_nobody_ = false;
};

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

std::string visible(std::string_view bytes) {
    std::string out;
    std::size_t i = 0;
    auto at = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
    auto continuation = [&](std::size_t k) { return k < bytes.size() && (at(k) & 0xC0) == 0x80; };
    while (i < bytes.size()) {
        const unsigned char c = at(i);
        std::size_t length = 0;
        if (c < 0x80) {
            length = 1;
        } else if (c >= 0xC2 && c <= 0xDF && continuation(i + 1)) {
            length = 2;
        } else if (c >= 0xE0 && c <= 0xEF && continuation(i + 1) && continuation(i + 2) &&
                   !(c == 0xE0 && at(i + 1) < 0xA0) && !(c == 0xED && at(i + 1) > 0x9F)) {
            length = 3;
        } else if (c >= 0xF0 && c <= 0xF4 && continuation(i + 1) && continuation(i + 2) &&
                   continuation(i + 3) && !(c == 0xF0 && at(i + 1) < 0x90) &&
                   !(c == 0xF4 && at(i + 1) > 0x8F)) {
            length = 4;
        }
        if (length == 0 || (length == 1 && c != '\n' && (c < 0x20 || c == 0x7F))) {
            out += fmt::format("<raw:{:02x}>", c);
            ++i;
            continue;
        }
        if (length == 2 && c == 0xC2 && at(i + 1) <= 0x9F) {
            out += fmt::format("<raw:U+{:04X}>", at(i + 1));
        } else {
            out.append(bytes.substr(i, length));
        }
        i += length;
    }
    return out;
}

std::string run_setup(const Setup& setup) {
    ::umask(022);
    if (setup.runs == Runs::without_privileges && ::geteuid() == 0 && !fs::exists(kSetpriv)) {
        throw CannotSetUp(std::string("running as root, and no ") + kSetpriv +
                          " to drop root with");
    }
    // Under /tmp whatever $TMPDIR says, so that the paths are as long on every machine: brox
    // cuts long texts of its records, and where it cuts must not depend on the machine.
    const Sandbox sandbox(fs::path("/tmp"));
    const fs::path& home = sandbox.root();
    // Before the sandbox goes: it is removed as the test's user, who may need to open up what
    // a setup closed.
    const OpenedUpAtEnd opened_up{home};
    fs::create_directory(home / "tmp");
    if (setup.lay) setup.lay(home);
    const long long pid = ::getpid();

    std::string transcript;
    if (setup.runs != Runs::on_private_mounts) {
        transcript = Run(setup, home, pid).transcript();
    } else {
        const Sandbox results(fs::path("/tmp"));
        const fs::path file = results.root() / "transcript";
        const IsolatedRun run = run_with_private_mounts([&] {
            if (setup.mount) setup.mount(home);
            write_file(file, Run(setup, home, pid).transcript());
        });
        if (run.outcome == IsolatedOutcome::unsupported) {
            throw CannotSetUp("this machine allows no private mounts: " + run.message);
        }
        if (run.outcome == IsolatedOutcome::failed) {
            throw std::runtime_error("the run on private mounts failed: " + run.message);
        }
        transcript = read_text(file);
    }
    return transcript;
}

}  // namespace brox_test
