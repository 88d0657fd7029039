#pragma once
// The one way the support code calls libc: a failed call becomes a
// std::system_error carrying errno and a description of the call.

#include <cerrno>
#include <string>
#include <system_error>
#include <type_traits>

namespace brox_test {

[[noreturn]] inline void throw_errno(int error, const std::string& what) {
    throw std::system_error(error, std::generic_category(), what);
}

// For calls that report failure as -1 (or a null pointer) and set errno.
template <class T>
T sys_check(T result, const std::string& what) {
    if constexpr (std::is_pointer_v<T>) {
        if (result == nullptr) throw_errno(errno, what);
    } else {
        if (result == -1) throw_errno(errno, what);
    }
    return result;
}

// For calls that return the error number itself (posix_spawn and the
// pthread family).
inline void sys_check_rc(int error, const std::string& what) {
    if (error != 0) throw_errno(error, what);
}

}  // namespace brox_test
