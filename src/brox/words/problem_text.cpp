/*
 * Turns error numbers, status values and problem records into sentences that say what is wrong
 * and, where a fix is known, what to do. remedy maps an error number to a fix, and with_remedy and
 * cannot_be attach that fix to a statement, so most file problems end in the same wording. explain
 * sorts exceptions by type and hands them to the same functions that serve the problem records.
 * Many results are parts of a sentence, which the caller puts after a path or inside parentheses,
 * so their grammar matters. The file system is looked at only to pick the path a fix should name.
 */
#include "brox/words/problem_text.h"

#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "brox/spool/spool_schema.h"
#include "brox/sys/printable.h"
#include "brox/sys/sys.h"

namespace brox {
namespace {

// The entry whose permissions or file system decide: the path itself when it exists, else
// the directory it was to be created in.
std::string decisive_entry(std::string_view path) {
    // lstat does not follow links, so a symlink that points nowhere still counts as existing. If
    // it fails for another reason, such as a directory that may not be searched, the parent is
    // named too. The string copy supplies the closing null that a string_view may lack.
    struct stat st;
    return ::lstat(std::string(path).c_str(), &st) == 0 ? std::string(path)
                                                        : parent_directory(path);
}

// The first bytes of a malformed sentinel, shown in the line that says so.
constexpr std::size_t kQuotedSentinelBytes = 40;

// A failure of the file system under a spool: what fixes it. The spool and the files SQLite
// keeps beside it (-wal, -shm, -journal) live in the perch directory.
std::string spool_file_system_remedy(int error, const std::string& path) {
    std::string perch_dir = parent_directory(path);
    // Write access is asked for the directory and its files together, because SQLite creates and
    // removes files beside the database. A read-only file system is likewise reported for the
    // directory; a full disk and the rest go to remedy with the spool's own path.
    switch (error) {
        case 0:
            return {};
        case EACCES:
        case EPERM:
            return fmt::format("user {} needs write access to {} and to the files in it",
                               ::geteuid(), perch_dir);
        case EROFS:
            return remedy(error, perch_dir);
        default:
            return remedy(error, path);
    }
}

std::string with_remedy(std::string said, int error, std::string_view path) {
    // An error without a known fix leaves the sentence as it was, with no dangling semicolon.
    if (std::string fix = remedy(error, path); !fix.empty()) {
        said += "; ";
        said += fix;
    }
    return said;
}

}  // namespace

std::string remedy(int error, std::string_view path) {
    // Without a path there is no fix to give, not even for the I/O error below, whose words name
    // none.
    if (path.empty()) return {};
    switch (error) {
        // The effective user is named, since that is the one the system checks access for.
        case EACCES:
        case EPERM:
            return fmt::format("user {} needs write access to {}", ::geteuid(),
                               decisive_entry(path));
        case EROFS:
            return fmt::format("{} is on a read-only file system: make it writable",
                               decisive_entry(path));
        // The directory is named because the file may not exist yet when the disk or the quota
        // runs out.
        case ENOSPC:
        case EDQUOT:
            return fmt::format("the file system of {} is full: free some space",
                               parent_directory(path));
        // delivery_problem_text puts "the lock file " before this sentence, so it has to go on
        // beginning with the path.
        case ELOOP:
            return fmt::format("{} is a symlink, which brox does not follow: move it aside", path);
        case EISDIR:
            return fmt::format("{} is a directory: move it aside", path);
        case EEXIST:
        case ENOTDIR:
            return fmt::format(
                "{} or a directory above it is not what brox expects: move it "
                "aside",
                path);
        case EIO:
            return "an I/O error: check the disk and its file system";
        // Error 0 and errors without a known fix end here, and with_remedy then adds nothing.
        default:
            return {};
    }
}

// The consequence goes between the reason and the fix. With EACCES and no consequence, a lock file
// gives "the lock file /h/lock cannot be opened for writing (Permission denied); user 1000 needs
// write access to /h/lock".
std::string cannot_be(std::string_view thing, std::string_view path, std::string_view done,
                      int error, std::string_view consequence) {
    return with_remedy(fmt::format("{} {} cannot be {} ({}){}", thing, path, done,
                                   std::strerror(error), consequence),
                       error, path);
}

// Gives a phrase to stand in parentheses or after "is", without a subject or a full stop.
std::string read_status_text(ReadStatus status, int error, std::size_t limit) {
    switch (status) {
        case ReadStatus::ok:
            return "readable";
        // An absent file gets the system's usual words for it whatever error was passed in, so the
        // caller need not set one.
        case ReadStatus::absent:
            return std::strerror(ENOENT);
        case ReadStatus::not_regular:
            return "not a regular file";
        // A limit of 0 means the limit is not known, and the phrase then gives no size.
        case ReadStatus::too_large:
            return limit == 0 ? "larger than brox reads"
                              : "larger than the " + byte_size(limit) + " brox reads";
        case ReadStatus::failed:
            break;
    }
    return std::strerror(error);
}

std::string read_status_text(const FileText& file) {
    return read_status_text(file.status, file.error, file.limit);
}

// The types are tried in turn and the first that fits decides, so a type derived from one of the
// others must be tried before it. A pointer cast gives null instead of throwing when the type does
// not fit.
std::string explain(const std::exception& error) {
    if (const auto* spool = dynamic_cast<const SpoolError*>(&error)) {
        return spool_problem_text(spool->problem());
    }
    // The exception carries just the path, so the link is described as one to a valid sentinel,
    // the form that speaks only of not writing through it.
    if (const auto* link = dynamic_cast<const LinkedSentinel*>(&error)) {
        return linked_sentinel_text(link->path(), SentinelState::valid);
    }
    // stop_record_problem_text returns words that begin with a verb, and the path put before them
    // is their subject.
    if (const auto* record = dynamic_cast<const RecordInTheWay*>(&error)) {
        return fmt::format("{} {}, so it is left as it is; move it aside", record->found().path,
                           stop_record_problem_text(record->found()));
    }
    // what() already names the failure; the error number and the path serve to find the fix.
    if (const auto* file = dynamic_cast<const FileError*>(&error)) {
        return with_remedy(error.what(), file->code().value(), file->path());
    }
    return error.what();
}

std::string_view home_source_text(HomeSource source) {
    return source == HomeSource::zub_home ? "ZUB_HOME" : "$HOME/.zub";
}

// Describes why the home cannot be used and what to set or move. Values printed with {:?} are
// quoted and escaped, so an odd character in the variable shows.
std::string home_problem_text(const HomeProblem& problem) {
    switch (problem.kind) {
        case HomeProblem::Kind::unset:
            return "there is no home: neither ZUB_HOME nor HOME is set; set ZUB_HOME to the "
                   "home's directory";
        // Kept apart from the case above because someone who set the variable to an empty value
        // would not believe that it is unset.
        case HomeProblem::Kind::unset_or_empty:
            return "there is no home: ZUB_HOME and HOME are unset or empty (an empty value "
                   "counts as unset); set ZUB_HOME to the home's directory";
        // The fix is given as a complete assignment built from problem.fix. A relative path gets
        // no such suggestion, since its meaning depends on the directory the host happens to use.
        case HomeProblem::Kind::tilde:
            return fmt::format(
                "ZUB_HOME={:?} begins with ~, which only a shell expands, and none did here; set "
                "it to an absolute path: ZUB_HOME={}",
                problem.value, problem.fix);
        case HomeProblem::Kind::relative:
            return fmt::format(
                "ZUB_HOME={:?} is a relative path, which each Stop would take from the directory "
                "the host runs it in; set it to an absolute path",
                problem.value);
        case HomeProblem::Kind::not_a_directory:
            // The source decides the advice. A home named by ZUB_HOME is mended by changing that
            // variable; for the default home the entry can be moved aside or the variable set.
            if (problem.source == HomeSource::zub_home) {
                return fmt::format(
                    "the home {} (ZUB_HOME) is not a directory; point ZUB_HOME at a directory",
                    problem.home);
            }
            return fmt::format(
                "the home {} ($HOME/.zub) is not a directory; move it aside, or point ZUB_HOME "
                "at a directory",
                problem.home);
        case HomeProblem::Kind::parent_missing:
            break;
    }
    // Reached for a missing parent. The parent is named twice, once as the reason and once as the
    // thing to create.
    return fmt::format(
        "the home {} ({}) cannot be created because {} does not exist; create {} or point "
        "ZUB_HOME at an existing directory",
        problem.home, home_source_text(problem.source), problem.parent, problem.parent);
}

std::string_view installed_source_text(InstalledSource source) {
    return source == InstalledSource::built_in ? "built in" : "ZUB_OVERRIDE_PKG_VERSION";
}

std::string override_mistake_fix(const OverrideMistake& mistake) {
    // Returns an instruction without a capital or a full stop, because it follows a semicolon or
    // an "or" in its callers' sentences.
    switch (mistake.mistake.kind) {
        case VersionMistake::Kind::leading_v:
            // The first character is repeated as typed, so v and V both read right. "v1.4.0" with
            // the corrected text 1.4.0 gives "drop the leading v: ZUB_OVERRIDE_PKG_VERSION=1.4.0".
            return fmt::format("drop the leading {}: ZUB_OVERRIDE_PKG_VERSION={}", mistake.value[0],
                               mistake.mistake.corrected);
        case VersionMistake::Kind::white_space:
            return "remove the white space around it";
        case VersionMistake::Kind::two_parts:
        case VersionMistake::Kind::not_semver:
            break;
    }
    // Two-part versions and other malformed ones share this advice; the compiled-in version serves
    // as an example of the right form.
    return fmt::format(
        "set it to a semantic version such as {} (MAJOR.MINOR.PATCH), or unset it to use the "
        "built-in version",
        compiled_version().text());
}

std::string override_mistake_text(const OverrideMistake& mistake) {
    return fmt::format(
        "ZUB_OVERRIDE_PKG_VERSION={:?} is not a semantic version, so the installed version is "
        "unknown: nothing is announced, and the sentinel is left as it is; {}",
        mistake.value, override_mistake_fix(mistake));
}

std::string sentinel_defect_text(const Sentinel& sentinel) {
    // The sentinel must have a defect; the optional is dereferenced without a test.
    const SentinelDefect& defect = *sentinel.defect;
    std::string why;
    switch (defect.kind) {
        // Returns at once, so a sentinel over the limit is not quoted. The other kinds set the
        // reason and go on to the quoted start of the text, at most 40 bytes of it.
        case SentinelDefect::Kind::too_large:
            return fmt::format("it is larger than the {} a sentinel may hold",
                               byte_size(kMaxSentinelBytes));
        case SentinelDefect::Kind::not_json_object:
            why = "it is not a JSON object";
            break;
        case SentinelDefect::Kind::no_version:
            why = "it has no string member \"version\"";
            break;
        case SentinelDefect::Kind::not_semver:
            why = fmt::format("its \"version\" {:?} is not a semantic version", defect.version);
            break;
    }
    return fmt::format("{}; it held {}", why,
                       quoted_start(sentinel.file.text, kQuotedSentinelBytes));
}

// A link to a valid sentinel can still be read, so the advice is to keep its content by copying
// it. For a link to nothing or to something else there is no content to keep, and the sentence
// says that nothing is recorded or announced.
std::string linked_sentinel_text(const std::string& path, SentinelState target) {
    if (target == SentinelState::valid) {
        return fmt::format(
            "the sentinel {} is a symlink, which brox reads but never writes through: replace "
            "the link with a copy of the file it points to, or remove it",
            path);
    }
    return fmt::format(
        "the sentinel {} is a symlink to {}, which brox reads but never writes through, so it is "
        "left as it is and nothing is recorded or announced: replace the link with a sentinel "
        "file, or remove it",
        path, target == SentinelState::missing ? "nothing" : "a file that is no sentinel");
}

std::string spool_problem_text(const SpoolProblem& problem) {
    const std::string& path = problem.path;
    using Kind = SpoolProblem::Kind;
    // path is the spool itself. Other members change their role with the kind: at is the file
    // beside the spool or the place of the error, and detail is a column name, SQLite's words or a
    // whole sentence.
    switch (problem.kind) {
        case Kind::none:
            return {};
        case Kind::locked:
            return fmt::format(
                "spool {} stayed locked by another process for more than 5 s; the next Stop "
                "tries again",
                path);
        case Kind::not_a_database:
            return fmt::format(
                "spool {} is not a database: move it aside, and the next Stop creates a new spool",
                path);
        case Kind::damaged:
            return fmt::format(
                "spool {} is damaged ({}): move it aside, and the next Stop creates a new spool",
                path, problem.detail);
        case Kind::symlink:
            return fmt::format(
                "spool {} is a symlink, which brox does not follow: replace it with the database "
                "itself, or move it aside",
                path);
        case Kind::not_regular:
            return fmt::format("spool {} is not a regular file: move it aside", path);
        // The advice for a file beside the spool says to leave spool.db alone, so that the
        // database is not moved away from the files that belong to it.
        case Kind::sibling_symlink:
            return fmt::format(
                "spool {}: {} beside it is a symlink, which brox does not follow: replace the "
                "link with the file it points to, and leave spool.db where it is",
                path, problem.at);
        case Kind::sibling_not_regular:
            return fmt::format(
                "spool {}: {} beside it is not a regular file: move it aside, and leave spool.db "
                "where it is",
                path, problem.at);
        // The two foreign kinds advise moving the file only if no other program needs it, unlike
        // the damaged and not_a_database kinds, where a new spool simply takes its place.
        case Kind::foreign_table:
            return fmt::format(
                "spool {}: its messages table has no column {}, so it belongs to another program "
                "and is left as it is: move it aside if no program needs it there",
                path, problem.detail);
        case Kind::foreign_database:
            return fmt::format(
                "spool {} is another program's database (it holds tables, but no messages "
                "table), so it is left as it is: move it aside if no program needs it there",
                path);
        case Kind::no_file_access:
            return cannot_be("spool", path, "opened for reading and writing", problem.error);
        case Kind::cannot_examine:
            return cannot_be("spool", path, "examined", problem.error);
        // The path handed on is the directory's, so the fix also names the directory and not the
        // spool.
        case Kind::no_directory_access:
            return cannot_be("the perch directory", parent_directory(path), "written",
                             problem.error);
        // This kind takes the spool's own remedy instead of with_remedy, because the failure may
        // lie with a file beside the database and the directory's permissions then count.
        case Kind::failed: {
            std::string said = fmt::format("spool {}: {}: {}", path, problem.doing, problem.detail);
            if (std::string fix = spool_file_system_remedy(problem.error, path); !fix.empty()) {
                said += "; ";
                said += fix;
            }
            return said;
        }
        case Kind::other:
            break;
    }
    // The detail is already a full statement here, and the fix is worked out for the place of the
    // error, not for the spool's path.
    return with_remedy(problem.detail, problem.error, problem.at);
}

std::string delivery_problem_text(const DeliveryCheck& check) {
    const DeliveryProblem& problem = check.problem;
    using Kind = DeliveryProblem::Kind;
    switch (problem.kind) {
        case Kind::none:
            return {};
        case Kind::linked_sentinel:
            return linked_sentinel_text(problem.path, SentinelState::valid);
        case Kind::home_not_writable:
            return cannot_be("the home", problem.path, "written", problem.error,
                             ", so the sentinel cannot move on");
        // ELOOP is passed as a constant to borrow remedy's symlink sentence; it does not come from
        // a failed call.
        case Kind::lock_symlink:
            return "the lock file " + remedy(ELOOP, problem.path);
        case Kind::lock_not_regular:
            return fmt::format("the lock file {} is not a regular file: move it aside",
                               problem.path);
        case Kind::lock_not_writable:
            return cannot_be("the lock file", problem.path, "opened for writing", problem.error);
        // A spool problem is held in the check's spool member, not in the delivery problem, so it
        // is worded from there after the switch.
        case Kind::spool:
            break;
    }
    return spool_problem_text(check.spool.problem);
}

// The phrases stand beside an entry that the caller names, so they begin with info.json or the pid
// and not with the entry's path.
std::string perch_entry_text(const PerchEntry& entry) {
    switch (entry.problem) {
        case PerchProblem::none:
            return "usable";
        case PerchProblem::other_session:
            return "info.json names another session";
        case PerchProblem::no_record:
            return "no info.json";
        case PerchProblem::not_regular:
            return "info.json is not a regular file";
        case PerchProblem::too_large:
            return "info.json is larger than " + byte_size(kMaxPerchRecordBytes);
        case PerchProblem::unreadable:
            return fmt::format("info.json cannot be read ({})", std::strerror(entry.error));
        // The detail finishes the sentence, so it has to read well after "is".
        case PerchProblem::not_json:
            return "info.json is " + entry.detail;
        case PerchProblem::no_session:
            return "info.json has no string session_id";
        case PerchProblem::pid_missing:
            return "info.json has no pid";
        case PerchProblem::pid_not_integer:
            return "info.json's pid is not an integer";
        case PerchProblem::not_ready:
            return "no ready file";
        case PerchProblem::not_running:
            break;
    }
    // An entry marked as not running must have a record, since its pid is read without a test.
    return fmt::format("pid {} is not running", entry.record->pid);
}

std::string broxery_listing_text(const std::string& broxery, int error) {
    // The result begins with the path in each case, so it fits into a listing as it stands. A
    // missing directory gets plain words; other errors add the system's reason.
    switch (error) {
        case 0:
            return broxery;
        case ENOENT:
            return broxery + ", which does not exist";
        default:
            return fmt::format("{}, which cannot be listed ({})", broxery, std::strerror(error));
    }
}

// Returns a phrase that begins with a verb, for use after the record's path. It is empty for a
// missing or a good record, so callers that put it into a sentence should have a problem to
// report.
std::string stop_record_problem_text(const RecordFile& read) {
    switch (read.state) {
        case StopRecordState::missing:
        case StopRecordState::ok:
            return {};
        case StopRecordState::unreadable:
            if (read.status == ReadStatus::failed) {
                // A file opened without following links fails with ELOOP when it is a symlink, so
                // this case is named outright instead of with the system's text about too many
                // links.
                return read.error == ELOOP
                           ? "is a symlink, which brox does not follow"
                           : "cannot be read (" + read_status_text(read.status, read.error) + ")";
            }
            // The limit is passed on here because a record that is too large comes this way; the
            // failed status above has no use for it.
            return "is " + read_status_text(read.status, read.error, read.limit);
        case StopRecordState::foreign:
            return "is a JSON object, but no record of brox's";
        case StopRecordState::malformed:
            break;
    }
    switch (read.defect.kind) {
        case RecordDefect::Kind::not_json_object:
            return "is no JSON object";
        case RecordDefect::Kind::field_missing:
            return "is no record brox can read: a field is missing";
        case RecordDefect::Kind::field_wrong:
            break;
    }
    // The two texts complete the sentence: a field "pid" that should be "an integer" gives "its
    // pid is not an integer".
    return fmt::format("is no record brox can read: its {} is not {}", read.defect.field,
                       read.defect.expected);
}

std::string output_not_written(const OutputFailure& failure) {
    // The view points at string literals, which outlive it. A value outside the cases would leave
    // it empty, so a new kind of output needs a case here.
    std::string_view what;
    switch (failure.what) {
        case Output::help:
            what = "the help";
            break;
        case Output::version:
            what = "the version";
            break;
        case Output::report:
            what = "the report";
            break;
        case Output::block:
            what = "the block";
            break;
        case Output::notes:
            what = "the notes";
            break;
        case Output::check:
            what = "what changelog-check reads";
            break;
    }
    return fmt::format("could not write {} to standard output: {}", what,
                       std::strerror(failure.error));
}

}  // namespace brox
