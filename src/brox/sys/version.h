#pragma once
// The project version: what `brox --version` prints and the installed version when
// ZUB_OVERRIDE_PKG_VERSION names none. Defined in a source generated from the CMake project
// version, so that a version bump recompiles that one file.

namespace brox {

extern const char kProjectVersion[];

}  // namespace brox
