// The table of brox's commands: a command is a row here and a file of its own.

#include <array>

#include "brox/cli/command_line.h"
#include "brox/commands/changelog_check.h"
#include "brox/commands/hook_idle.h"
#include "brox/commands/version_notes.h"
#include "brox/commands/version_remind.h"
#include "brox/commands/version_status.h"

namespace brox {
namespace {

// Each command's --help ends with what a user needs at once; the reference (variables, files,
// exit statuses, the JSON keys) is the man page's.
constexpr char kHookIdleFooter[] =
    R"(Reads the host's hook input, one JSON object, on standard input; prints nothing on
standard output and always exits 0, with one stderr line for each problem.
Variables, files and exit statuses: man brox.)";

// The text starts right after the opening parenthesis and its lines stand at column zero, since a
// raw literal keeps each line break and indent as part of what --help shows. The 2 is kUsageError,
// returned before version_remind_main runs.
constexpr char kRemindFooter[] =
    R"(Confirms on stderr with what the next Stop will do; exits 1, setting nothing, when it
cannot, and 2 on a usage error such as no version. Variables, files and exit statuses:
man brox.)";

// Names --block and --input as plain text that nothing ties to kStatusParameters, so renaming an
// option there means editing this too.
constexpr char kStatusFooter[] =
    R"(The first line is the verdict: pending, waiting, up to date, first install, downgrade,
off, guarded, unknown version, unreadable or home unusable. Creates, changes and locks
nothing. Exits 0 with the report, 1 for --block with no notice pending or an --input it
cannot read, and 2 on a usage error. Variables, files, exit statuses and the JSON keys:
man brox.)";

// $ZERIRA_PLUGIN_ROOT is literal here: nothing expands it in the help. The parser only counts the
// versions, so a FROM that is no version passes it and ends with the command's own 1, while a
// missing FROM ends with 2.
constexpr char kNotesFooter[] =
    R"(Prints, as Markdown, the releases of the changelog after FROM up to TO (the installed
version without TO), exactly those the notice counts, each as the changelog writes it; with
--highlights, the sections that matter most of each. The changelog is
$ZERIRA_PLUGIN_ROOT/CHANGELOG.md unless --changelog names one, a file, a pipe or - for
standard input; a two-part version is read as the changelog reads it (1.7 is 1.7.0). Exits 0
with the notes, 1 when there are none to print (no changelog, FROM not older than TO, no
release between them) or FROM or TO is no version, and 2 on a usage error. Variables, the
titles --highlights keeps, exit statuses and the JSON keys: man brox.)";

// Parentheses inside the text are fine: only one directly followed by a double quote ends the
// literal.
constexpr char kCheckFooter[] =
    R"(Lists each release brox reads in the changelog, newest first as the file has them: its
line, versions, date and where it stands, whether it is released, its sections and those
--highlights keeps; then each line brox could not read, as FILE:LINE: what, and what to
write instead. Exits 0 when every release line is read, 1 when a line is not (or there is
no release, or no file), and 2 on a usage error. The JSON keys: man brox.)";

using Kind = Parameter::Kind;

// The final true makes the parser refuse a bare 'version-remind', which missing_positional then
// reports under the name "version".
constexpr std::array<Parameter, 1> kRemindParameters{{
    {Kind::positional, "version", "VERSION", "A semver version such as 1.10.9", true},
}};

// Nothing here is required, so a bare 'version-status' is valid. The dashed names are also the
// keys under which arguments_of hands values on, and the exclusions are looked up by them with
// get_option, which throws on a name not listed here. '--input -' passes as a value because
// is_option wants more than one character; '--input --json' is refused as lacking one.
constexpr std::array<Parameter, 4> kStatusParameters{{
    {Kind::option, "--session", "ID", "The host session to look at; without it, list every perch"},
    {Kind::option, "--input", "FILE",
     "The hook input JSON the host sends, from FILE or - for stdin: its session and "
     "stop_hook_active; not with --session"},
    {Kind::flag, "--block", "",
     "Print the exact block the next announcement enqueues; exits 1 when no notice is pending, "
     "with --json too"},
    {Kind::flag, "--json", "", "Print the whole report as one JSON object"},
}};

// The order of the positionals is their meaning, as arguments_of passes them on without names:
// '1.0.0 1.2.0' gives positionals {1.0.0, 1.2.0}, and '1.0.0' alone gives one entry, with TO left
// out rather than empty.
constexpr std::array<Parameter, 5> kNotesParameters{{
    {Kind::positional, "from", "FROM", "The version the notes start after, such as 1.10.9", true},
    {Kind::positional, "to", "TO", "The version they end with; the installed version without it"},
    {Kind::flag, "--highlights", "",
     "From each release only the sections that matter most: breaking changes, security, "
     "removals, deprecations, then additions"},
    {Kind::flag, "--json", "", "Print the releases as one JSON object"},
    {Kind::option, "--changelog", "PATH",
     "The changelog to read, or - for stdin; $ZERIRA_PLUGIN_ROOT/CHANGELOG.md without it"},
}};

// Without PATH the positionals arrive empty, so the command itself has to settle on the default
// file.
constexpr std::array<Parameter, 2> kCheckParameters{{
    {Kind::positional, "path", "PATH",
     "The changelog to check, or - for stdin; $ZERIRA_PLUGIN_ROOT/CHANGELOG.md without it"},
    {Kind::flag, "--json", "", "Print the releases and the lines not read as one JSON object"},
}};

// The hook input names its session.
constexpr std::array<Exclusion, 1> kStatusExclusions{{{"--session", "--input"}}};

// The rows hold only views and spans, so what they point at must have static storage, as the
// arrays above do. The size is written out: a sixth row does not compile until it is raised, and a
// size too large leaves a row with an empty name and a null run. Only hook-idle sets is_stop_hook,
// which lets main call its run without the parser, with empty Arguments.
const std::array<Command, 5> kCommands{{
    {.name = "changelog-check",
     .summary = "Show how brox reads a changelog: each release, its date and sections, and every "
                "line it could not read",
     .footer = kCheckFooter,
     .parameters = kCheckParameters,
     .is_stop_hook = false,
     .exclusions = {},
     .run = changelog_check_main},
    {.name = "hook-idle",
     .summary = "Stop hook: announce a version change to the session's perch (reads the hook "
                "input JSON on stdin; always exits 0)",
     .footer = kHookIdleFooter,
     .parameters = {},
     .is_stop_hook = true,
     .exclusions = {},
     .run = hook_idle_main},
    {.name = "version-notes",
     .summary = "Print the changelog's notes of the releases after one version up to another "
                "(by default the installed one)",
     .footer = kNotesFooter,
     .parameters = kNotesParameters,
     .is_stop_hook = false,
     .exclusions = {},
     .run = version_notes_main},
    {.name = "version-remind",
     .summary = "Set the last seen version, so the next hook-idle announces the change",
     .footer = kRemindFooter,
     .parameters = kRemindParameters,
     .is_stop_hook = false,
     .exclusions = {},
     .run = version_remind_main},
    {.name = "version-status",
     .summary = "Explain what the next Stop would do about the version notice, and why "
                "(changes nothing)",
     .footer = kStatusFooter,
     .parameters = kStatusParameters,
     .is_stop_hook = false,
     .exclusions = kStatusExclusions,
     .run = version_status_main},
}};

}  // namespace

// The span views the table itself, so the row addresses that find_command and ParsedCommand keep
// stay valid while brox runs.
std::span<const Command> commands() {
    return kCommands;
}

}  // namespace brox
