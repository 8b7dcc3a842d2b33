// What a save must keep of a file beside its bytes, on POSIX: extended
// attributes (the ACL among them), inode flags, and whether a rewrite would
// cost the file its set-group-id bit. Every call goes through systemCalls().
#ifndef TAGSPLICE_FILE_METADATA_POSIX_H_
#define TAGSPLICE_FILE_METADATA_POSIX_H_

#include <sys/stat.h>

namespace tagsplice {

// Whether a write by this process clears the set-group-id bit of the file
// `info` describes for good (its writer is not in the file's group).
bool losesSetGroupId(const struct stat& info);

// Gives `to` every extended attribute of `from` and removes those `from`
// lacks. False when one cannot be read or set.
bool copyAttributes(int from, int to);

// Gives `to` the inode flags of `from` that a file's owner may set. False
// when they cannot be given; true where the file system has none.
bool copyInodeFlags(int from, int to);

}  // namespace tagsplice

#endif  // TAGSPLICE_FILE_METADATA_POSIX_H_
