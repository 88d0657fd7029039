#include "brox/delivery_check.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "brox/explain.h"
#include "brox/sentinel.h"
#include "brox/sys.h"

namespace brox {
namespace {

// The sentinel is replaced by a temporary file renamed into place in the home.
std::string home_problem(const std::string& home) {
    int error = access_error(home, W_OK | X_OK);
    if (error == 0) return {};
    return fmt::format("the home {} cannot be written ({}), so the sentinel cannot move on; {}",
                       home, std::strerror(error), remedy(error, home));
}

// The lock file is opened read-write, created when missing, and never through a symlink.
std::string lock_problem(const std::string& lock) {
    struct stat st;
    if (::lstat(lock.c_str(), &st) != 0) return {};  // created in the writable home
    if (S_ISLNK(st.st_mode)) return "the lock file " + remedy(ELOOP, lock);
    if (!S_ISREG(st.st_mode)) {
        return fmt::format("the lock file {} is not a regular file: move it aside", lock);
    }
    int error = access_error(lock, R_OK | W_OK);
    if (error == 0) return {};
    return fmt::format("the lock file {} cannot be opened for writing ({}); {}", lock,
                       std::strerror(error), remedy(error, lock));
}

}  // namespace

DeliveryCheck check_delivery(const Reads& reads) {
    DeliveryCheck check;
    check.spool = inspect_spool(spool_path(reads.perch->dir));
    check.problem = home_problem(reads.home);
    if (check.problem.empty()) check.problem = lock_problem(sentinel_lock_path(reads.home));
    if (check.problem.empty()) check.problem = check.spool.problem;
    return check;
}

}  // namespace brox
