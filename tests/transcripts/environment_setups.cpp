#include "setups.h"

namespace brox_test {

std::vector<Setup> environment_setups() {
    return {};
}

}  // namespace brox_test
