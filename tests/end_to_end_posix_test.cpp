// End-to-end cases that depend on POSIX file semantics: links, modes,
// ownership, folders the user may not write, special files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "test_support.h"

namespace tagsplice {
namespace {

namespace fs = std::filesystem;
using testing_support::giveToUnprivileged;
using testing_support::readBytes;
using testing_support::runningAsRoot;
using testing_support::runProgram;
using testing_support::runTool;
using testing_support::toolPath;
using testing_support::ScratchDir;
using testing_support::writeBytes;

// Runs the tool on small XML files in scratch folders and judges it from outside, by exit code,
// file bytes, folder contents and file metadata. A typical case writes kBefore, sets owner, mode,
// links or attributes, edits through editFile or runTool, then compares with kAfter and with facts
// recorded earlier. The inode number tells the two ways of saving apart: an unchanged inode means
// that the file was rewritten in place, not replaced by a new one. Such facts must be recorded
// before the run. Cases that need root, ACLs or strace skip themselves where these are absent.
const std::string kBefore = "<r>\n  <a>old</a>\n</r>\n";
// "old" and "new" are equally long, so this pair cannot show a wrong file length;
// InPlaceRewriteHandlesGrowthAndShrinking covers that.
const std::string kAfter = "<r>\n  <a>new</a>\n</r>\n";

// A failed call is recorded as a test failure and the zeroed struct is returned, so later
// comparisons see zeros and not stray memory.
struct stat statOf(const fs::path& path, bool follow = true) {
  struct stat info = {};
  EXPECT_EQ(follow ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info),
            0)
      << path;
  return info;
}

// Returns the exit code without judging it, because some callers expect 0 and others 1. With
// `unprivileged` set the run is subject to mode bits that root would bypass.
int editFile(const fs::path& file, bool unprivileged = false) {
  return runTool({"-i", file.string(), "-x", "/r/a", "-t", "new"}, unprivileged)
      .exitCode;
}

TEST(PosixEndToEndTest, LineEndsAreKeptByteForByte) {
  // The last row mixes a lone CR, an LF directly before a CR LF, and no final line end, so a tool
  // that settles on one style for the file would fail it.
  const char* const documents[][2] = {
      {"<r>\n<a>old</a>\n</r>\n", "<r>\n<a>new</a>\n</r>\n"},
      {"<r>\r\n<a>old</a>\r\n</r>\r\n", "<r>\r\n<a>new</a>\r\n</r>\r\n"},
      {"<r>\r<a>old</a>\n\r\n</r>", "<r>\r<a>new</a>\n\r\n</r>"},
  };
  for (const auto& document : documents) {
    ScratchDir dir;
    writeBytes(dir / "f.xml", document[0]);
    EXPECT_EQ(editFile(dir / "f.xml"), 0);
    EXPECT_EQ(readBytes(dir / "f.xml"), document[1]) << document[0];
  }
}

// Link and target live in separate folders, so a stray file left beside either one shows up in
// that folder's listing.
TEST(PosixEndToEndTest, SymlinkIsEditedThroughAndStaysALink) {
  ScratchDir linkDir;
  ScratchDir targetDir;
  writeBytes(targetDir / "real.xml", kBefore);
  fs::create_symlink(targetDir / "real.xml", linkDir / "link.xml");
  ASSERT_EQ(editFile(linkDir / "link.xml"), 0);
  EXPECT_TRUE(fs::is_symlink(linkDir / "link.xml"));
  // Compares the path stored in the link, which would differ if the link had been made anew with
  // another target.
  EXPECT_EQ(fs::read_symlink(linkDir / "link.xml"), targetDir / "real.xml");
  EXPECT_EQ(readBytes(targetDir / "real.xml"), kAfter);
  EXPECT_EQ(linkDir.entries(), std::vector<std::string>{"link.xml"});
  EXPECT_EQ(targetDir.entries(), std::vector<std::string>{"real.xml"});
}

// The listing must still hold just the link: writing through it would have created absent.xml.
TEST(PosixEndToEndTest, DanglingSymlinkFailsAndCreatesNothing) {
  ScratchDir dir;
  fs::create_symlink(dir / "absent.xml", dir / "link.xml");
  EXPECT_EQ(editFile(dir / "link.xml"), 1);
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"link.xml"});
}

// Moving a new file over one.xml would leave two.xml on the old inode with the old text, so the
// edit has to go into the shared inode.
TEST(PosixEndToEndTest, HardLinkedFileChangesThroughBothNames) {
  ScratchDir dir;
  writeBytes(dir / "one.xml", kBefore);
  fs::create_hard_link(dir / "one.xml", dir / "two.xml");
  const ino_t inode = statOf(dir / "one.xml").st_ino;
  ASSERT_EQ(editFile(dir / "one.xml"), 0);
  EXPECT_EQ(readBytes(dir / "one.xml"), kAfter);
  EXPECT_EQ(readBytes(dir / "two.xml"), kAfter);
  // Same inode and a link count of 2 show that the names still belong to one file, not to two
  // files with equal bytes.
  EXPECT_EQ(statOf(dir / "two.xml").st_ino, inode);
  EXPECT_EQ(statOf(dir / "two.xml").st_nlink, 2u);
}

// kBefore is 22 bytes. An empty text gives 19, "n" gives 20 and the long text 49, so a rewrite
// that forgot to cut the file would leave old bytes at the end in the first two rounds.
TEST(PosixEndToEndTest, InPlaceRewriteHandlesGrowthAndShrinking) {
  for (const char* text : {"", "n", "a much longer text than before"}) {
    ScratchDir dir;
    writeBytes(dir / "one.xml", kBefore);
    // The second name is what forces the rewrite in place; a file with one name could be replaced
    // whole and would not test the length handling.
    fs::create_hard_link(dir / "one.xml", dir / "two.xml");
    ASSERT_EQ(
        runTool({"-i", (dir / "one.xml").string(), "-x", "/r/a", "-t", text})
            .exitCode,
        0);
    EXPECT_EQ(readBytes(dir / "two.xml"),
              "<r>\n  <a>" + std::string(text) + "</a>\n</r>\n");
  }
}

TEST(PosixEndToEndTest, PermissionBitsAreKept) {
  // The values include one where others may read but the group may not (0604) and one with the
  // setgid bit (02770). chmod sets them exactly, whatever the umask is.
  for (mode_t mode : {0600, 0640, 0755, 0604, 02770}) {
    ScratchDir dir;
    writeBytes(dir / "f.xml", kBefore);
    ASSERT_EQ(::chmod((dir / "f.xml").c_str(), mode), 0);
    ASSERT_EQ(editFile(dir / "f.xml"), 0);
    // st_mode also holds the file type; the mask drops it, so 0100640 compares as 0640.
    EXPECT_EQ(statOf(dir / "f.xml").st_mode & 07777, mode) << std::oct << mode;
  }
}

TEST(PosixEndToEndTest, OwnerAndGroupAreKeptWhenRoot) {
  if (!runningAsRoot()) GTEST_SKIP() << "needs root to own another's file";
  ScratchDir dir;
  writeBytes(dir / "f.xml", kBefore);
  // The two ids differ, so a tool that mixed up owner and group would be caught.
  ASSERT_EQ(::chown((dir / "f.xml").c_str(), 4242, 4343), 0);
  ASSERT_EQ(editFile(dir / "f.xml"), 0);
  EXPECT_EQ(statOf(dir / "f.xml").st_uid, 4242u);
  EXPECT_EQ(statOf(dir / "f.xml").st_gid, 4343u);
  EXPECT_EQ(readBytes(dir / "f.xml"), kAfter);
}

// The user owns a writable file but cannot create a second one beside it, which leaves rewriting
// in place as the way to save.
TEST(PosixEndToEndTest, ReadOnlyFolderIsRewrittenInPlace) {
  ScratchDir dir;
  const fs::path sub = dir / "ro";
  fs::create_directory(sub);
  writeBytes(sub / "f.xml", kBefore);
  giveToUnprivileged(sub);
  giveToUnprivileged(sub / "f.xml");
  const ino_t inode = statOf(sub / "f.xml").st_ino;
  // The folder loses its write bits last, because the file has to be created in it first.
  ASSERT_EQ(::chmod(sub.c_str(), 0555), 0);
  EXPECT_EQ(editFile(sub / "f.xml", /*unprivileged=*/true), 0);
  EXPECT_EQ(readBytes(sub / "f.xml"), kAfter);
  EXPECT_EQ(statOf(sub / "f.xml").st_ino, inode);
  ::chmod(sub.c_str(), 0755);
  EXPECT_EQ(fs::directory_entry(sub / "f.xml").exists(), true);
  std::vector<std::string> names;
  // The file sits in the subfolder, so its names are gathered there.
  for (const auto& e : fs::directory_iterator(sub)) {
    names.push_back(e.path().filename());
  }
  EXPECT_EQ(names, std::vector<std::string>{"f.xml"});
}

// In a writable folder POSIX lets a user rename a new file over a read-only one. The tool must
// respect the file's own mode all the same and fail.
TEST(PosixEndToEndTest, ReadOnlyFileFailsUntouchedInWritableFolder) {
  ScratchDir dir;
  giveToUnprivileged(dir.path());
  writeBytes(dir / "f.xml", kBefore);
  // The folder was handed over earlier, but the file was created after that by the test's own user
  // and needs its own call.
  giveToUnprivileged(dir / "f.xml");
  ASSERT_EQ(::chmod((dir / "f.xml").c_str(), 0444), 0);
  EXPECT_EQ(editFile(dir / "f.xml", /*unprivileged=*/true), 1);
  EXPECT_EQ(readBytes(dir / "f.xml"), kBefore);
  EXPECT_EQ(statOf(dir / "f.xml").st_mode & 07777, 0444u);
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"f.xml"});
}

TEST(PosixEndToEndTest, UnreadableFileFails) {
  ScratchDir dir;
  giveToUnprivileged(dir.path());
  writeBytes(dir / "f.xml", kBefore);
  giveToUnprivileged(dir / "f.xml");
  // Write permission without read permission: the load has to fail, although a save would be
  // allowed.
  ASSERT_EQ(::chmod((dir / "f.xml").c_str(), 0200), 0);
  EXPECT_EQ(editFile(dir / "f.xml", /*unprivileged=*/true), 1);
  ::chmod((dir / "f.xml").c_str(), 0600);
  // The mode is back at 0600 by now, so this read also works when the test does not run as root.
  EXPECT_EQ(readBytes(dir / "f.xml"), kBefore);
}

// Nobody writes to the pipe, so a plain blocking open for reading would wait forever, and the test
// would hang instead of failing.
TEST(PosixEndToEndTest, FifoAsInputFailsWithoutBlocking) {
  ScratchDir dir;
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  EXPECT_EQ(editFile(dir / "pipe"), 1);
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"pipe"});
}

TEST(PosixEndToEndTest, SymlinkToDirectoryFails) {
  ScratchDir dir;
  fs::create_directory(dir / "d");
  fs::create_directory_symlink(dir / "d", dir / "link");
  EXPECT_EQ(editFile(dir / "link"), 1);
}

// The extended attributes of `path`, name and value, sorted by name.
std::vector<std::pair<std::string, std::string>> attributesOf(
    const fs::path& path) {
  std::vector<std::pair<std::string, std::string>> all;
  char names[4096];
  // The names come back packed, with a NUL after each. A failed call returns -1, which the loop
  // condition turns into an empty result.
  const ssize_t size = ::listxattr(path.c_str(), names, sizeof names);
  // `at` moves past a name and its NUL: after "user.origin", 11 characters long, the next name
  // starts at 12.
  for (ssize_t at = 0; size > 0 && at < size;
       at += static_cast<ssize_t>(std::strlen(names + at)) + 1) {
    char value[4096];
    const ssize_t got = ::getxattr(path.c_str(), names + at, value, sizeof value);
    // Values are binary and may hold NUL bytes, so the length is passed along. A value that cannot
    // be read is listed as empty.
    all.emplace_back(names + at, std::string(value, got < 0 ? 0 : got));
  }
  // The order in which names are listed is not promised, and the callers compare whole vectors.
  std::sort(all.begin(), all.end());
  return all;
}

// A POSIX ACL entry list giving user nobody read access, in the form the
// kernel keeps in system.posix_acl_access (version 2; tag, perm, id).
std::string aclWithNobodyReading(mode_t mode) {
  // Builds eight bytes: tag at offset 0, permissions at 2, id at 4.
  auto entry = [](uint16_t tag, uint16_t perm, uint32_t id) {
    std::string bytes(8, '\0');
    std::memcpy(&bytes[0], &tag, 2);
    std::memcpy(&bytes[2], &perm, 2);
    std::memcpy(&bytes[4], &id, 4);
    return bytes;
  };
  // `none` fills the id field of the entries that name no particular user.
  const uint32_t version = 2, none = 0xFFFFFFFF;
  std::string acl(reinterpret_cast<const char*>(&version), 4);
  // For mode 0640 the owner gets 6, group and mask 4, others 0. With the version in front the
  // value is 4 + 5 * 8 = 44 bytes.
  acl += entry(0x01, (mode >> 6) & 7, none);  // owner
  acl += entry(0x02, 4, 65534);               // user nobody: read
  acl += entry(0x04, (mode >> 3) & 7, none);  // group
  // The mask caps what the named user gets. It also appears as the group bits of st_mode, so
  // taking it from the same bits keeps the mode at 0640.
  acl += entry(0x10, (mode >> 3) & 7, none);  // mask
  acl += entry(0x20, mode & 7, none);         // other
  return acl;
}

// Sets what the ACL and attribute tests need; false when the file system
// has no extended attributes.
bool giveAclAndAttribute(const fs::path& file) {
  const std::string acl = aclWithNobodyReading(0640);
  if (::chmod(file.c_str(), 0640) != 0) return false;
  if (::setxattr(file.c_str(), "system.posix_acl_access", acl.data(),
                 acl.size(), 0) != 0) {
    return false;
  }
  return ::setxattr(file.c_str(), "user.origin", "kept", 4, 0) == 0;
}

TEST(PosixMetadataTest, AclAndExtendedAttributesTravelWithTheEdit) {
  // A file with one name may be replaced by a new one, which starts without these attributes,
  // while a hard-linked file keeps its inode. The result must be the same either way.
  for (bool hardLinked : {false, true}) {
    ScratchDir dir;
    writeBytes(dir / "f.xml", kBefore);
    if (!giveAclAndAttribute(dir / "f.xml")) {
      GTEST_SKIP() << "the test folder's file system takes no ACL or user.* "
                      "attribute";
    }
    if (hardLinked) fs::create_hard_link(dir / "f.xml", dir / "g.xml");
    const auto before = attributesOf(dir / "f.xml");
    // Guards the later comparison: two empty lists would be equal and prove nothing.
    ASSERT_EQ(before.size(), 2u);
    ASSERT_EQ(editFile(dir / "f.xml"), 0);
    EXPECT_EQ(readBytes(dir / "f.xml"), kAfter);
    EXPECT_EQ(attributesOf(dir / "f.xml"), before) << hardLinked;
    EXPECT_EQ(statOf(dir / "f.xml").st_mode & 07777, 0640u);
  }
}

// A file created in this folder inherits the default ACL, so a replacement made here could gain an
// entry that the original lacks.
TEST(PosixMetadataTest, FolderDefaultAclDoesNotReachTheNewFile) {
  ScratchDir dir;
  const std::string acl = aclWithNobodyReading(0750);
  if (::setxattr(dir.path().c_str(), "system.posix_acl_default", acl.data(),
                 acl.size(), 0) != 0) {
    GTEST_SKIP() << "no default ACL on this file system";
  }
  writeBytes(dir / "f.xml", kBefore);
  // The file was made before it could inherit: it has no ACL of its own.
  ::removexattr((dir / "f.xml").c_str(), "system.posix_acl_access");
  const auto before = attributesOf(dir / "f.xml");
  ASSERT_EQ(editFile(dir / "f.xml"), 0);
  EXPECT_EQ(attributesOf(dir / "f.xml"), before);
}

TEST(PosixMetadataTest, GroupMembersEditKeepsOwnerAndGroup) {
  if (!runningAsRoot()) GTEST_SKIP() << "needs root to set up another's file";
  ScratchDir dir;
  // An unprivileged user cannot give a new file to root, so replacing this one would change its
  // owner. The unchanged inode below shows that it was rewritten instead.
  const fs::path shared = dir / "shared";
  fs::create_directory(shared);
  // Owner root, group nogroup (the unprivileged run's group), writable by
  // the group, in a setgid folder the group may write.
  ASSERT_EQ(::chown(shared.c_str(), 0, 65534), 0);
  ASSERT_EQ(::chmod(shared.c_str(), 02775), 0);
  writeBytes(shared / "app.xml", kBefore);
  ASSERT_EQ(::chown((shared / "app.xml").c_str(), 0, 65534), 0);
  ASSERT_EQ(::chmod((shared / "app.xml").c_str(), 0664), 0);
  const ino_t inode = statOf(shared / "app.xml").st_ino;
  ASSERT_EQ(editFile(shared / "app.xml", /*unprivileged=*/true), 0);
  const struct stat after = statOf(shared / "app.xml");
  EXPECT_EQ(after.st_uid, 0u);
  EXPECT_EQ(after.st_gid, 65534u);
  EXPECT_EQ(after.st_mode & 07777, 0664u);
  EXPECT_EQ(after.st_ino, inode);  // rewritten in place
  EXPECT_EQ(readBytes(shared / "app.xml"), kAfter);
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(shared)) {
    names.push_back(e.path().filename());
  }
  EXPECT_EQ(names, std::vector<std::string>{"app.xml"});
}

// strace makes one system call fail with EPERM inside the tool. A new file that cannot take over
// the old owner or attributes must be given up in favour of a rewrite in place, with exit code 0.
TEST(PosixMetadataTest, RefusedOwnerOrAttributeMeansInPlaceRewrite) {
  const char* const strace = "/usr/bin/strace";
  if (::access(strace, X_OK) != 0) GTEST_SKIP() << "strace is not installed";
  // LeakSanitizer (in the sanitizer build) cannot run under ptrace.
  ::setenv("ASAN_OPTIONS", "detect_leaks=0", 0);
  for (const char* call : {"fchown", "fsetxattr"}) {
    ScratchDir dir;
    writeBytes(dir / "f.xml", kBefore);
    const bool attributes = giveAclAndAttribute(dir / "f.xml");
    // Without attributes on the file there is nothing to copy, so the injected failure would not
    // be met. The fchown round does not depend on them.
    if (std::string(call) == "fsetxattr" && !attributes) continue;
    const auto before = attributesOf(dir / "f.xml");
    const ino_t inode = statOf(dir / "f.xml").st_ino;
    // The first list element is the program's own argv[0]. The trace goes to /dev/null, and -f
    // follows child processes too.
    const auto result = runProgram(
        strace, {"strace", "-f", "-qq", "-o", "/dev/null", "-e",
                 std::string("inject=") + call + ":error=EPERM", toolPath(),
                 "-i", (dir / "f.xml").string(), "-x", "/r/a", "-t", "new"});
    EXPECT_EQ(result.exitCode, 0) << call;
    EXPECT_EQ(readBytes(dir / "f.xml"), kAfter) << call;
    EXPECT_EQ(statOf(dir / "f.xml").st_ino, inode) << call;
    EXPECT_EQ(attributesOf(dir / "f.xml"), before) << call;
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"f.xml"}) << call;
  }
}

TEST(PosixEndToEndTest, VerboseNamesTheFailedSaveStep) {
  ScratchDir dir;
  giveToUnprivileged(dir.path());
  writeBytes(dir / "f.xml", kBefore);
  giveToUnprivileged(dir / "f.xml");
  ASSERT_EQ(::chmod((dir / "f.xml").c_str(), 0444), 0);
  const auto result = runTool(
      {"-v", "-i", (dir / "f.xml").string(), "-x", "/r/a", "-t", "new"},
      /*unprivileged=*/true);
  EXPECT_EQ(result.exitCode, 1);
  // Searches for the part that names step and reason, so other verbose output around it does not
  // matter.
  EXPECT_NE(result.err.find("cannot save: it may not be written: "
                            "Permission denied; the file is unchanged"),
            std::string::npos)
      << result.err;
  // A dry run says the same: the edit would not be made.
  const auto dry = runTool(
      {"-n", "-i", (dir / "f.xml").string(), "-x", "/r/a", "-t", "new"},
      /*unprivileged=*/true);
  EXPECT_EQ(dry.exitCode, 1);
  EXPECT_EQ(readBytes(dir / "f.xml"), kBefore);
  // This run keeps the test's own rights, so the refusal comes from the kind of file and not from
  // permissions.
  const auto folder = runTool(
      {"-v", "-i", dir.path().string(), "-x", "/r/a", "-t", "new"});
  EXPECT_EQ(folder.exitCode, 1);
  EXPECT_NE(folder.err.find(": it is not a regular file"), std::string::npos)
      << folder.err;
}

}  // namespace
}  // namespace tagsplice
