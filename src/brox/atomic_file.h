#pragma once

#include <string>
#include <string_view>

namespace brox {

// Replaces `path` with `content` so that a reader, or the file after a crash, shows either the
// old or the new content and never a mix: a temporary file in the same directory is written and
// fsynced, renamed over `path`, and the directory is fsynced so the rename itself is durable.
// In two steps: the constructor writes and fsyncs the temporary file, so that a directory that
// cannot take the new file (read-only, full) fails before anything else is done; commit()
// renames it into place. Dropped uncommitted, the temporary file is removed.
// The caller serialises every writer of `path` (brox holds the sentinel lock), so any other
// temporary of `path` found after the rename was left by a writer killed mid-way and is removed.
class PreparedReplacement {
  public:
    PreparedReplacement(std::string path, std::string_view content);
    PreparedReplacement(const PreparedReplacement&) = delete;
    PreparedReplacement& operator=(const PreparedReplacement&) = delete;
    ~PreparedReplacement();

    void commit();

  private:
    std::string path_;
    std::string temp_path_;  // empty once committed
};

}  // namespace brox
