#include "brox/delivery_check.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "brox/explain.h"
#include "brox/file_lock.h"
#include "brox/sentinel.h"
#include "brox/sys.h"

namespace brox {
namespace {

// The sentinel is replaced by a temporary file renamed into place in the home.
std::string unwritable_home(const std::string& home) {
    int error = access_error(home, W_OK | X_OK);
    if (error == 0) return {};
    return cannot_be("the home", home, "written", error, ", so the sentinel cannot move on");
}

// The lock file as FileLock opens it (kLockFileFlags): created when missing, never through a
// symlink, and for reading and writing.
std::string lock_problem(const std::string& lock) {
    static_assert((kLockFileFlags & O_ACCMODE) == O_RDWR && (kLockFileFlags & O_NOFOLLOW) != 0);
    struct stat st;
    if (::lstat(lock.c_str(), &st) != 0) return {};  // created in the writable home
    if (S_ISLNK(st.st_mode)) return "the lock file " + remedy(ELOOP, lock);
    if (!S_ISREG(st.st_mode)) {
        return fmt::format("the lock file {} is not a regular file: move it aside", lock);
    }
    int error = access_error(lock, R_OK | W_OK);
    if (error == 0) return {};
    return cannot_be("the lock file", lock, "opened for writing", error);
}

}  // namespace

DeliveryCheck check_delivery(const Reads& reads) {
    DeliveryCheck check;
    check.spool = inspect_spool(spool_path(reads.perch->dir));
    if (reads.seen.linked) check.problem = linked_sentinel_problem(reads.sentinel_path);
    if (check.problem.empty()) check.problem = unwritable_home(reads.home);
    if (check.problem.empty()) check.problem = lock_problem(sentinel_lock_path(reads.home));
    if (check.problem.empty()) check.problem = check.spool.problem;
    return check;
}

}  // namespace brox
