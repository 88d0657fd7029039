#include "setups.h"

namespace brox_test {

std::vector<Setup> delivery_setups() {
    return {};
}

}  // namespace brox_test
