#include "brox/spool/spool_inspection.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>

#include "brox/home/environment.h"
#include "brox/spool/spool_schema.h"
#include "brox/sys/sys.h"

namespace brox {
namespace {

// Whether `path` exists and may be opened for reading and writing.
bool usable_file(const std::string& path) {
    return access_error(path, R_OK | W_OK) == 0;
}

// SQLite keeps a journal beside the database: a rollback journal it creates for each write,
// or the -wal and -shm files of write-ahead logging, created when missing. Only a database in
// WAL mode whose two files are there and usable needs no new entry in the perch directory.
bool needs_new_files(const std::string& db_path) {
    RegularFile file = open_regular(AT_FDCWD, db_path.c_str());
    unsigned char header[20] = {};
    if (file.status != ReadStatus::ok ||
        ::pread(file.fd.get(), header, sizeof header, 0) != static_cast<ssize_t>(sizeof header)) {
        return true;
    }
    // Bytes 18 and 19 of the header are the read and write versions: 2 means WAL.
    bool wal = header[18] == 2 && header[19] == 2;
    return !wal || !usable_file(db_path + "-wal") || !usable_file(db_path + "-shm");
}

SpoolInspection with_directory(SpoolState state, const std::string& db_path) {
    if (state != SpoolState::missing && !needs_new_files(db_path)) return {state, {}};
    return {state, perch_directory_problem(db_path)};
}

// A copy of a spool and its write-ahead log in a private directory under $TMPDIR, removed with
// whatever SQLite made beside it when the copy goes.
class PrivateCopy {
  public:
    explicit PrivateCopy(const std::string& db_path) {
        std::string name = temporary_directory() + "/brox-spool-XXXXXX";
        if (::mkdtemp(name.data()) == nullptr) throw_errno(errno, "mkdtemp", name);
        dir_ = std::move(name);
        for (const char* suffix : {"", "-wal"}) copy_file(db_path + suffix, path() + suffix);
    }
    ~PrivateCopy() {
        // A file that cannot be removed is left in $TMPDIR, where it harms no one.
        for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
            (void)::unlink((path() + suffix).c_str());
        }
        (void)::rmdir(dir_.c_str());
    }
    PrivateCopy(const PrivateCopy&) = delete;
    PrivateCopy& operator=(const PrivateCopy&) = delete;

    std::string path() const { return dir_ + "/spool.db"; }

  private:
    static void copy_file(const std::string& from, const std::string& to) {
        RegularFile source = open_regular(AT_FDCWD, from.c_str(), O_NOFOLLOW);
        if (source.status != ReadStatus::ok) {
            // read_schema keeps the blank schema it read when the copy fails.
            throw std::runtime_error("cannot copy " + from);
        }
        Fd target = open_file(to, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
        constexpr std::size_t kChunk = 1 << 20;
        std::string bytes;
        bool done = false;
        while (!done) {
            bytes.clear();
            done = read_up_to(source.fd.get(), kChunk, bytes, from);
            write_all(target.get(), bytes, to);
        }
        target.close(to);
    }

    std::string dir_;
};

// A log that holds anything: brox never checkpoints its spool on close, so its table and rows
// stay in spool.db-wal until another connection moves them into the database.
bool has_log(const std::string& db_path) {
    struct stat st;
    return ::lstat((db_path + "-wal").c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
}

// The schema as the Stop will find it. The database is opened immutable, so that nothing in the
// perch directory is created, changed or locked; immutable, SQLite reads the database file
// alone and never its log. Where the file alone holds no schema and a log lies beside it,
// SQLite reads a private copy of the two instead, which it opens as usual and replays the log
// into. Should the copy fail, the file alone answers.
Schema read_schema(const std::string& db_path) {
    Schema schema;
    {
        Database db = open_spool_database(db_path, SQLITE_OPEN_READONLY, "immutable=1");
        schema = examine_schema(db.get(), db_path);
    }
    if (schema.fit != SchemaFit::blank || !has_log(db_path)) return schema;
    try {
        const PrivateCopy copy(db_path);
        Database db = open_spool_database(copy.path(), SQLITE_OPEN_READWRITE);
        return examine_schema(db.get(), db_path);
    } catch (const std::exception&) {
        return schema;
    }
}

}  // namespace

std::string_view spool_state_key(SpoolState state) {
    switch (state) {
        case SpoolState::missing:
            return "missing";
        case SpoolState::empty:
            return "empty";
        case SpoolState::brox:
            return "brox";
        case SpoolState::compatible:
            return "compatible";
        case SpoolState::foreign_table:
            return "foreign_table";
        case SpoolState::foreign_database:
            return "foreign_database";
        case SpoolState::not_a_database:
            return "not_a_database";
        case SpoolState::symlink:
            return "symlink";
        case SpoolState::not_regular:
            return "not_regular";
        case SpoolState::unreadable:
            return "unreadable";
    }
    return "unknown";
}

SpoolInspection inspect_spool(const std::string& db_path) {
    using Kind = SpoolProblem::Kind;
    if (SpoolProblem problem = spool_files_problem(db_path)) {
        switch (problem.kind) {
            case Kind::symlink:
            case Kind::sibling_symlink:
                return {SpoolState::symlink, std::move(problem)};
            case Kind::not_regular:
            case Kind::sibling_not_regular:
                return {SpoolState::not_regular, std::move(problem)};
            default:
                return {SpoolState::unreadable, std::move(problem)};
        }
    }
    struct stat st;
    if (::lstat(db_path.c_str(), &st) != 0) return with_directory(SpoolState::missing, db_path);
    if (SpoolProblem problem = spool_access_problem(db_path)) {
        return {SpoolState::unreadable, std::move(problem)};
    }
    if (st.st_size == 0 && !has_log(db_path)) return with_directory(SpoolState::empty, db_path);
    try {
        Schema schema = read_schema(db_path);
        switch (schema.fit) {
            case SchemaFit::blank:
                return with_directory(SpoolState::empty, db_path);
            case SchemaFit::brox:
                return with_directory(SpoolState::brox, db_path);
            case SchemaFit::compatible:
                return with_directory(SpoolState::compatible, db_path);
            case SchemaFit::foreign_table:
                return {SpoolState::foreign_table, refusal(schema, db_path)};
            case SchemaFit::foreign_database:
                return {SpoolState::foreign_database, refusal(schema, db_path)};
        }
    } catch (const SpoolError& e) {
        return {e.code() == SQLITE_NOTADB ? SpoolState::not_a_database : SpoolState::unreadable,
                e.problem()};
    } catch (const FileError& e) {
        SpoolProblem problem = spool_problem(Kind::other, db_path, e.code().value(), e.what());
        problem.at = e.path();
        return {SpoolState::unreadable, std::move(problem)};
    } catch (const std::exception& e) {
        return {SpoolState::unreadable, spool_problem(Kind::other, db_path, 0, e.what())};
    }
    return {SpoolState::unreadable, spool_problem(Kind::other, db_path, 0, "unknown")};
}

}  // namespace brox
