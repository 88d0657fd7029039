#include "setups.h"

namespace brox_test {

std::vector<Setup> changelog_setups() {
    return {};
}

}  // namespace brox_test
