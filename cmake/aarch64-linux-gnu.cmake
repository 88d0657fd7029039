# Cross-building for aarch64 Linux with Debian's cross toolchain (g++-aarch64-linux-gnu). The
# target's libraries come through multiarch (libsqlite3-dev:arm64, and libfmt-dev:arm64 for
# fmt's CMake package) in /usr/lib/aarch64-linux-gnu, which the library architecture below
# makes CMake search instead of the host's; the headers are shared by both architectures.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
# The emulator that runs target programs, for CMake's own try_run and crosscompiling tests.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64-static)
