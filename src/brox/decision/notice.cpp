#include "brox/decision/notice.h"

namespace brox {

Notice compose_notice(const Version& old_version, const Version& new_version,
                      const Environment& env) {
    return Notice{old_version, new_version,
                  read_changelog_summary(plugin_root(env), old_version, new_version)};
}

}  // namespace brox
