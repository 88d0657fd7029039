#pragma once

#include <string>
#include <string_view>

namespace brox {

// How a file is replaced.
struct Replacement {
    // Synced, the file and its directory are fsynced, so the new content survives a crash of
    // the machine; unsynced, such a crash may leave the old content or none, but never a mix.
    bool synced = true;
    // Serialised: the caller lets one writer at a time replace the file (brox holds the
    // sentinel lock), so any other temporary of it was left by a writer killed mid-way and is
    // removed. Otherwise only the temporaries of processes no longer running are removed.
    bool serialised = true;
};

// Replaces `path` with `content` so that a reader, or the file after a crash, shows either the
// old or the new content and never a mix: a temporary file in the same directory is written
// (and fsynced), then renamed over `path` (and the directory fsynced, so that the rename
// itself is durable). In two steps: the constructor writes the temporary file, so that a
// directory that cannot take the new file (read-only, full) fails before anything else is
// done; commit() renames it into place. Dropped uncommitted, the temporary file is removed.
class PreparedReplacement {
  public:
    PreparedReplacement(std::string path, std::string_view content, Replacement how = {});
    PreparedReplacement(const PreparedReplacement&) = delete;
    PreparedReplacement& operator=(const PreparedReplacement&) = delete;
    ~PreparedReplacement();

    void commit();

  private:
    std::string path_;
    std::string temp_path_;  // empty once committed
    Replacement how_;
};

}  // namespace brox
