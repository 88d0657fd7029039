#include "setups.h"

namespace brox_test {

std::vector<Setup> host_setups() {
    return {};
}

}  // namespace brox_test
