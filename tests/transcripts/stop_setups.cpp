#include "setups.h"

namespace brox_test {

std::vector<Setup> stop_setups() {
    return {};
}

}  // namespace brox_test
