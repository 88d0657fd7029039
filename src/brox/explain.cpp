/*
 * Maps errno values to advice and joins it to a failure's description. cannot_be serves checks
 * that hold a bare errno, explain serves caught exceptions, and both ask remedy for the advice. An
 * empty remedy means there is none, and both then leave out the "; " as well, so the message still
 * ends cleanly.
 */
#include "brox/explain.h"

#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "brox/sys.h"

namespace brox {
namespace {

// The entry whose permissions or file system decide: the path itself when it exists, else
// the directory it was to be created in.
std::string decisive_entry(std::string_view path) {
    // lstat sees a dangling symlink as an existing entry, where stat would fail. Any failure, not
    // just a missing entry, selects the parent directory.
    struct stat st;
    return ::lstat(std::string(path).c_str(), &st) == 0 ? std::string(path)
                                                        : parent_directory(path);
}

}  // namespace

std::string remedy(int error, std::string_view path) {
    if (path.empty()) return {};
    switch (error) {
        case EACCES:
        case EPERM:
            // The effective user id is named because file permission checks go by it, not by the
            // real one.
            return fmt::format("user {} needs write access to {}", ::geteuid(),
                               decisive_entry(path));
        case EROFS:
            return fmt::format("{} is on a read-only file system: make it writable",
                               decisive_entry(path));
        case ENOSPC:
        case EDQUOT:
            // Names the directory, since the file itself may not have been created.
            return fmt::format("the file system of {} is full: free some space",
                               parent_directory(path));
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
        default:
            return {};
    }
}

std::string cannot_be(std::string_view thing, std::string_view path, std::string_view done,
                      int error, std::string_view consequence) {
    std::string sentence = fmt::format("{} {} cannot be {} ({}){}", thing, path, done,
                                       std::strerror(error), consequence);
    if (std::string fix = remedy(error, path); !fix.empty()) {
        sentence += "; ";
        sentence += fix;
    }
    return sentence;
}

std::string explain(const std::exception& error) {
    // Only a FileError carries the path and error code that remedy needs; other exceptions keep
    // their own text.
    const auto* file_error = dynamic_cast<const FileError*>(&error);
    if (file_error == nullptr) return error.what();
    std::string fix = remedy(file_error->code().value(), file_error->path());
    if (fix.empty()) return error.what();
    return fmt::format("{}; {}", error.what(), fix);
}

}  // namespace brox
