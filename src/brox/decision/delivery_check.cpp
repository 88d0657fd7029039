#include "brox/decision/delivery_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "brox/home/file_lock.h"
#include "brox/home/sentinel.h"
#include "brox/spool/spool.h"
#include "brox/sys/sys.h"

namespace brox {
namespace {

using Kind = DeliveryProblem::Kind;

// The sentinel is replaced by a temporary file renamed into place in the home.
DeliveryProblem unwritable_home(const std::string& home) {
    int error = access_error(home, W_OK | X_OK);
    if (error == 0) return {};
    return {Kind::home_not_writable, home, error};
}

// The lock file as FileLock opens it (kLockFileFlags): created when missing, never through a
// symlink, and for reading and writing.
DeliveryProblem lock_problem(const std::string& lock) {
    static_assert((kLockFileFlags & O_ACCMODE) == O_RDWR && (kLockFileFlags & O_NOFOLLOW) != 0);
    struct stat st;
    if (::lstat(lock.c_str(), &st) != 0) return {};  // created in the writable home
    if (S_ISLNK(st.st_mode)) return {Kind::lock_symlink, lock, 0};
    if (!S_ISREG(st.st_mode)) return {Kind::lock_not_regular, lock, 0};
    int error = access_error(lock, R_OK | W_OK);
    if (error == 0) return {};
    return {Kind::lock_not_writable, lock, error};
}

}  // namespace

DeliveryCheck check_delivery(const Reads& reads) {
    DeliveryCheck check;
    check.spool = inspect_spool(spool_path(reads.perch->dir));
    if (reads.seen.linked) {
        check.problem = {Kind::linked_sentinel, reads.sentinel_path, 0};
    } else if (DeliveryProblem home = unwritable_home(reads.home)) {
        check.problem = home;
    } else if (DeliveryProblem lock = lock_problem(sentinel_lock_path(reads.home))) {
        check.problem = lock;
    } else if (check.spool.problem) {
        check.problem = {Kind::spool, check.spool.problem.path, 0};
    }
    return check;
}

}  // namespace brox
