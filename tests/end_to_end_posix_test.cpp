// End-to-end cases that depend on POSIX file semantics: links, modes,
// ownership, folders the user may not write, special files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "test_support.h"

namespace tagsplice {
namespace {

namespace fs = std::filesystem;
using testing_support::giveToUnprivileged;
using testing_support::readBytes;
using testing_support::runningAsRoot;
using testing_support::runTool;
using testing_support::ScratchDir;
using testing_support::writeBytes;

const std::string kBefore = "<r>\n  <a>old</a>\n</r>\n";
const std::string kAfter = "<r>\n  <a>new</a>\n</r>\n";

struct stat statOf(const fs::path& path, bool follow = true) {
  struct stat info = {};
  EXPECT_EQ(follow ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info),
            0)
      << path;
  return info;
}

int editFile(const fs::path& file, bool unprivileged = false) {
  return runTool({"-i", file.string(), "-x", "/r/a", "-t", "new"}, unprivileged)
      .exitCode;
}

TEST(PosixEndToEndTest, LineEndsAreKeptByteForByte) {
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

TEST(PosixEndToEndTest, SymlinkIsEditedThroughAndStaysALink) {
  ScratchDir linkDir;
  ScratchDir targetDir;
  writeBytes(targetDir / "real.xml", kBefore);
  fs::create_symlink(targetDir / "real.xml", linkDir / "link.xml");
  ASSERT_EQ(editFile(linkDir / "link.xml"), 0);
  EXPECT_TRUE(fs::is_symlink(linkDir / "link.xml"));
  EXPECT_EQ(fs::read_symlink(linkDir / "link.xml"), targetDir / "real.xml");
  EXPECT_EQ(readBytes(targetDir / "real.xml"), kAfter);
  EXPECT_EQ(linkDir.entries(), std::vector<std::string>{"link.xml"});
  EXPECT_EQ(targetDir.entries(), std::vector<std::string>{"real.xml"});
}

TEST(PosixEndToEndTest, DanglingSymlinkFailsAndCreatesNothing) {
  ScratchDir dir;
  fs::create_symlink(dir / "absent.xml", dir / "link.xml");
  EXPECT_EQ(editFile(dir / "link.xml"), 1);
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"link.xml"});
}

TEST(PosixEndToEndTest, HardLinkedFileChangesThroughBothNames) {
  ScratchDir dir;
  writeBytes(dir / "one.xml", kBefore);
  fs::create_hard_link(dir / "one.xml", dir / "two.xml");
  const ino_t inode = statOf(dir / "one.xml").st_ino;
  ASSERT_EQ(editFile(dir / "one.xml"), 0);
  EXPECT_EQ(readBytes(dir / "one.xml"), kAfter);
  EXPECT_EQ(readBytes(dir / "two.xml"), kAfter);
  EXPECT_EQ(statOf(dir / "two.xml").st_ino, inode);
  EXPECT_EQ(statOf(dir / "two.xml").st_nlink, 2u);
}

TEST(PosixEndToEndTest, InPlaceRewriteHandlesGrowthAndShrinking) {
  for (const char* text : {"", "n", "a much longer text than before"}) {
    ScratchDir dir;
    writeBytes(dir / "one.xml", kBefore);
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
  for (mode_t mode : {0600, 0640, 0755, 0604, 02770}) {
    ScratchDir dir;
    writeBytes(dir / "f.xml", kBefore);
    ASSERT_EQ(::chmod((dir / "f.xml").c_str(), mode), 0);
    ASSERT_EQ(editFile(dir / "f.xml"), 0);
    EXPECT_EQ(statOf(dir / "f.xml").st_mode & 07777, mode) << std::oct << mode;
  }
}

TEST(PosixEndToEndTest, OwnerAndGroupAreKeptWhenRoot) {
  if (!runningAsRoot()) GTEST_SKIP() << "needs root to own another's file";
  ScratchDir dir;
  writeBytes(dir / "f.xml", kBefore);
  ASSERT_EQ(::chown((dir / "f.xml").c_str(), 4242, 4343), 0);
  ASSERT_EQ(editFile(dir / "f.xml"), 0);
  EXPECT_EQ(statOf(dir / "f.xml").st_uid, 4242u);
  EXPECT_EQ(statOf(dir / "f.xml").st_gid, 4343u);
  EXPECT_EQ(readBytes(dir / "f.xml"), kAfter);
}

TEST(PosixEndToEndTest, ReadOnlyFolderIsRewrittenInPlace) {
  ScratchDir dir;
  const fs::path sub = dir / "ro";
  fs::create_directory(sub);
  writeBytes(sub / "f.xml", kBefore);
  giveToUnprivileged(sub);
  giveToUnprivileged(sub / "f.xml");
  const ino_t inode = statOf(sub / "f.xml").st_ino;
  ASSERT_EQ(::chmod(sub.c_str(), 0555), 0);
  EXPECT_EQ(editFile(sub / "f.xml", /*unprivileged=*/true), 0);
  EXPECT_EQ(readBytes(sub / "f.xml"), kAfter);
  EXPECT_EQ(statOf(sub / "f.xml").st_ino, inode);
  ::chmod(sub.c_str(), 0755);
  EXPECT_EQ(fs::directory_entry(sub / "f.xml").exists(), true);
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(sub)) {
    names.push_back(e.path().filename());
  }
  EXPECT_EQ(names, std::vector<std::string>{"f.xml"});
}

TEST(PosixEndToEndTest, ReadOnlyFileFailsUntouchedInWritableFolder) {
  ScratchDir dir;
  giveToUnprivileged(dir.path());
  writeBytes(dir / "f.xml", kBefore);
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
  ASSERT_EQ(::chmod((dir / "f.xml").c_str(), 0200), 0);
  EXPECT_EQ(editFile(dir / "f.xml", /*unprivileged=*/true), 1);
  ::chmod((dir / "f.xml").c_str(), 0600);
  EXPECT_EQ(readBytes(dir / "f.xml"), kBefore);
}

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

}  // namespace
}  // namespace tagsplice
