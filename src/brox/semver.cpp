#include "brox/semver.h"
