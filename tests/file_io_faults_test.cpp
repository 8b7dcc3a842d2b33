// The POSIX file access with every system call of a load and a save failing
// in turn, in-process through the table of calls: each run ends with the new
// content and success, or with the original bytes and a failure that names
// the step, and leaves nothing beside the file, whose mode and extended
// attributes stay.
#include <errno.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "command_line.h"
#include "edit_run.h"
#include "fault_injection.h"
#include "file_io.h"
#include "test_support.h"

namespace tagsplice {
namespace {

using testing_support::FaultInjector;
using testing_support::readBytes;
using testing_support::ScratchDir;
using testing_support::writeBytes;

const std::string kOriginal = "<r>\n<a>old</a>\n<b>kept</b>\n</r>\n";
constexpr mode_t kMode = 0640;
const char kAttribute[] = "user.origin";

// The value of the attribute the test gives, or "(none)".
std::string attributeOf(const std::string& path) {
  char value[64];
  const ssize_t got = ::getxattr(path.c_str(), kAttribute, value, sizeof value);
  return got < 0 ? "(none)" : std::string(value, static_cast<size_t>(got));
}

// A folder holding f.xml (the original, mode 0640, with a user attribute
// where the file system takes one) and, for the in-place save, a second
// link g.xml to it.
struct Fixture {
  ScratchDir dir;
  std::string file = (dir / "f.xml").string();
  bool linked = false;
  bool attributes = false;
  std::string original;

  explicit Fixture(bool withLink, std::string content = kOriginal)
      : linked(withLink), original(std::move(content)) {
    writeBytes(dir / "f.xml", original);
    EXPECT_EQ(::chmod(file.c_str(), kMode), 0);
    attributes = ::setxattr(file.c_str(), kAttribute, "kept", 4, 0) == 0;
    if (linked) {
      EXPECT_EQ(::link(file.c_str(), (dir / "g.xml").c_str()), 0);
    }
  }

  // Checks the folder after a run that ended with `ok`, `expected` being
  // the content a successful run leaves.
  void check(bool ok, const std::string& expected,
             const std::string& label) const {
    EXPECT_TRUE(readBytes(dir / "f.xml") == (ok ? expected : original))
        << label;
    const std::vector<std::string> names =
        linked ? std::vector<std::string>{"f.xml", "g.xml"}
               : std::vector<std::string>{"f.xml"};
    EXPECT_EQ(dir.entries(), names) << label;
    if (linked) {
      EXPECT_EQ(readBytes(dir / "g.xml"), readBytes(dir / "f.xml")) << label;
    }
    struct stat info = {};
    EXPECT_EQ(::stat(file.c_str(), &info), 0) << label;
    EXPECT_EQ(info.st_mode & 07777, kMode) << label;
    if (attributes) EXPECT_EQ(attributeOf(file), "kept") << label;
  }
};

// A failed outcome must name the file step that failed, and an in-place
// failure must have put the original bytes back.
void checkFailure(const Outcome& outcome, const std::string& label) {
  EXPECT_EQ(outcome.reason, Reason::kFileFailed) << label;
  const FileFacts* facts = outcome.get<FileFacts>();
  ASSERT_NE(facts, nullptr) << label;
  EXPECT_NE(facts->step, FileStep::kNone) << label;
  if (facts->inPlace) EXPECT_TRUE(facts->restored) << label;
}

// The errors call `name` fails with: EIO and EINTR always, and ENOSPC where
// it writes or reserves space.
std::vector<int> errorsFor(const std::string& name) {
  std::vector<int> errors = {EIO, EINTR};
  if (FaultInjector::writesOrAllocates(name)) errors.push_back(ENOSPC);
  return errors;
}

// One way to drive a load and a save of the loaded file.
struct SaveCase {
  const char* label;
  bool linked;  // a second hard link: the save rewrites in place
  std::function<Outcome(InputFile&)> save;
  std::string expected;  // the content after a successful save
  const char* mustCall;  // a call the clean run makes
  const char* mustSkip;  // a call the clean run does not make
  std::string original = kOriginal;
};

std::vector<SaveCase> saveCases() {
  const auto spans = [](std::vector<Splice> splices) {
    return [splices](InputFile& file) { return file.replaceSpans(splices); };
  };
  const auto bytes = [](std::string content) {
    return [content](InputFile& file) { return file.replaceBytes(content); };
  };
  const auto dryRun = [](InputFile& file) { return file.checkWritable(); };
  // <a>'s content is [7, 10), <b>'s [18, 22).
  const std::vector<Splice> one = {{7, 10, "fresh value"}};
  const std::vector<Splice> three = {
      {0, 0, "<!-- x -->"}, {7, 10, "fresh value"}, {18, 22, ""}};
  const std::string afterOne = "<r>\n<a>fresh value</a>\n<b>kept</b>\n</r>\n";
  const std::string afterThree =
      "<!-- x --><r>\n<a>fresh value</a>\n<b></b>\n</r>\n";
  const std::string shorter = "<r/>\n";
  std::string large = "<r>\n";
  while (large.size() < (size_t{9} << 20)) large += "<a>old</a>\n";
  large += "<b>end</b>\n</r>\n";
  return {
      {"rename, one span", false, spans(one), afterOne, "renameAt", "pwritev"},
      {"rename, three spans", false, spans(three), afterThree, "renameAt",
       "pwritev"},
      {"rename, whole bytes", false, bytes(shorter), shorter, "renameAt",
       "pwritev"},
      {"in place, one span (grows)", true, spans(one), afterOne, "fallocate",
       "renameAt"},
      {"in place, three spans", true, spans(three), afterThree, "pwritev",
       "renameAt"},
      {"in place, whole bytes (shrinks)", true, bytes(shorter), shorter,
       "ftruncate", "renameAt"},
      {"dry run, rename", false, dryRun, kOriginal, "flock", "writev"},
      {"dry run, in place", true, dryRun, kOriginal, "flock", "pwritev"},
      // A large file: its head is copied on a thread of its own while the
      // run would plan, and the save writes the rest.
      {"rename, large file copied ahead", false,
       [large](InputFile& file) {
         file.startCopy();
         std::this_thread::sleep_for(std::chrono::milliseconds(5));
         return file.replaceSpans({{large.size() - 9, large.size() - 6, "x"}});
       },
       large.substr(0, large.size() - 9) + "x" + large.substr(large.size() - 6),
       "renameAt", "writev", large},
  };
}

// Loads the fixture's file and saves it as `save` says, all under the
// injector; the file is closed before this returns.
Outcome loadAndSave(const Fixture& fixture, const SaveCase& save) {
  InputFile file;
  Outcome outcome = file.load(fixture.file);
  if (outcome.ok()) outcome = save.save(file);
  return outcome;
}

bool contains(const std::vector<std::string>& trace, const char* name) {
  return std::find(trace.begin(), trace.end(), name) != trace.end();
}

TEST(FileIoFaultsTest, EveryFailingCallLeavesOldOrNewAndNothingElse) {
  int tried = 0, stillSaved = 0;
  for (const SaveCase& save : saveCases()) {
    FaultInjector injector;
    std::vector<std::string> clean;
    {
      Fixture fixture(save.linked, save.original);
      injector.arm(0, 0);
      const Outcome outcome = loadAndSave(fixture, save);
      clean = injector.trace();
      ASSERT_TRUE(outcome.ok()) << save.label;
      fixture.check(true, save.expected, std::string(save.label) + " clean");
    }
    EXPECT_GT(clean.size(), 10u) << save.label;
    EXPECT_TRUE(contains(clean, save.mustCall)) << save.label;
    EXPECT_FALSE(contains(clean, save.mustSkip)) << save.label;
    for (size_t failAt = 1; failAt <= clean.size(); ++failAt) {
      for (int error : errorsFor(clean[failAt - 1])) {
        const std::string label =
            std::string(save.label) + ", call " + std::to_string(failAt) +
            " (" + clean[failAt - 1] + ") failing with " + std::strerror(error);
        Fixture fixture(save.linked, save.original);
        injector.arm(static_cast<int>(failAt), error);
        const Outcome outcome = loadAndSave(fixture, save);
        if (!outcome.ok()) checkFailure(outcome, label);
        fixture.check(outcome.ok(), save.expected, label);
        ++tried;
        if (outcome.ok()) ++stillSaved;
      }
    }
  }
  std::printf("file access fault points tried: %d (%d still saved)\n", tried,
              stillSaved);
}

// Interrupted calls are retried, where the file access retries them: an
// EINTR on a read, a write, a reservation or a sync changes nothing.
TEST(FileIoFaultsTest, InterruptedReadsAndWritesAreRetried) {
  for (const SaveCase& save : saveCases()) {
    // Call N names the same call in every run only on one thread: the large
    // file's head copy has its calls fall where they may.
    if (save.original != kOriginal) continue;
    FaultInjector injector;
    std::vector<std::string> clean;
    {
      Fixture fixture(save.linked, save.original);
      injector.arm(0, 0);
      ASSERT_TRUE(loadAndSave(fixture, save).ok()) << save.label;
      clean = injector.trace();
    }
    for (size_t failAt = 1; failAt <= clean.size(); ++failAt) {
      const std::string& name = clean[failAt - 1];
      if (name != "pread" && name != "writev" && name != "pwritev" &&
          name != "fallocate" && name != "fsync" && name != "ftruncate" &&
          name != "open" && name != "openAt" && name != "flock") {
        continue;
      }
      const std::string label = std::string(save.label) + ", call " +
                                std::to_string(failAt) + " (" + name + ")";
      Fixture fixture(save.linked, save.original);
      injector.arm(static_cast<int>(failAt), EINTR);
      const Outcome outcome = loadAndSave(fixture, save);
      EXPECT_TRUE(outcome.ok()) << label;
      fixture.check(outcome.ok(), save.expected, label);
    }
  }
}

// The injector counts and fails through the table, and puts the table back
// as it was.
TEST(FileIoFaultsTest, InjectorRestoresTheTable) {
  const SystemCalls before = systemCalls();
  {
    FaultInjector injector;
    EXPECT_NE(systemCalls().fstat, before.fstat);
    injector.arm(2, EIO);
    struct stat info;
    EXPECT_EQ(systemCalls().fstat(0, &info) == 0, ::fstat(0, &info) == 0);
    EXPECT_EQ(systemCalls().fstat(0, &info), -1);
    EXPECT_EQ(errno, EIO);
    EXPECT_TRUE(injector.fired());
    EXPECT_EQ(injector.trace(), (std::vector<std::string>{"fstat", "fstat"}));
    injector.arm(1, ENOSPC);
    EXPECT_EQ(systemCalls().posixFallocate(-1, 0, 1), ENOSPC);
  }
  EXPECT_EQ(systemCalls().fstat, before.fstat);
  EXPECT_EQ(systemCalls().close, before.close);
  EXPECT_EQ(systemCalls().getRandom, before.getRandom);
}

// A command line of the tool, run in-process, and what it must leave.
struct RunCase {
  const char* label;
  std::vector<std::string> arguments;  // after -i FILE
  int exitOnSuccess;
  std::string expected;  // the file after a successful run
};

// The exit status the tool gives for `outcome`, as its entry point does.
int exitStatus(const Options& options, const Outcome& outcome,
               const RunReport& report) {
  if (!outcome.ok()) return 1;
  return options.detailedExitCode && report.changed ? 2 : 0;
}

// Runs the tool's edit with `arguments` on `file` in-process.
Outcome runCommandLine(const std::string& file,
                       const std::vector<std::string>& arguments,
                       Options& options, RunReport& report) {
  std::vector<std::string> words = {"tagsplice", "-i", file};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<const char*> argv;
  for (const std::string& word : words) argv.push_back(word.c_str());
  std::string programName, refusal;
  options = Options();
  const Request request =
      parseRequest(static_cast<int>(argv.size()), argv.data(), options,
                   programName, refusal);
  EXPECT_EQ(request, Request::kRun) << refusal;
  std::string value;
  return runEdit(options, report, value);
}

TEST(FileIoFaultsTest, EveryFailingCallOfARunEndsAsTheToolPromises) {
  const std::string edited = "<r>\n<a>fresh value</a>\n<b>kept</b>\n</r>\n";
  const std::vector<RunCase> cases = {
      {"plain", {"-x", "/r/a", "-t", "fresh value"}, 0, edited},
      {"--strict", {"--strict", "-x", "/r/a", "-t", "fresh value"}, 0, edited},
      {"-n", {"-n", "-x", "/r/a", "-t", "fresh value"}, 0, kOriginal},
      {"three -s",
       {"-s", "/r/a", "first", "-s", "/r/a", "<x>second</x>", "-s", "/r/a",
        "fresh value"},
       0,
       edited},
      {"--detailed-exitcode",
       {"--detailed-exitcode", "-x", "/r/a", "-t", "fresh value"},
       2,
       edited},
  };
  for (const RunCase& run : cases) {
    for (bool linked : {false, true}) {
      const std::string name =
          std::string(run.label) + (linked ? ", in place" : ", rename");
      FaultInjector injector;
      std::vector<std::string> clean;
      {
        Fixture fixture(linked);
        injector.arm(0, 0);
        Options options;
        RunReport report;
        const Outcome outcome =
            runCommandLine(fixture.file, run.arguments, options, report);
        clean = injector.trace();
        EXPECT_EQ(exitStatus(options, outcome, report), run.exitOnSuccess)
            << name;
        fixture.check(true, run.expected, name + " clean");
      }
      ASSERT_GT(clean.size(), 10u) << name;
      for (size_t failAt = 1; failAt <= clean.size(); ++failAt) {
        for (int error : errorsFor(clean[failAt - 1])) {
          const std::string label = name + ", call " + std::to_string(failAt) +
                                    " (" + clean[failAt - 1] +
                                    ") failing with " + std::strerror(error);
          Fixture fixture(linked);
          injector.arm(static_cast<int>(failAt), error);
          Options options;
          RunReport report;
          const Outcome outcome =
              runCommandLine(fixture.file, run.arguments, options, report);
          const int status = exitStatus(options, outcome, report);
          if (outcome.ok()) {
            EXPECT_EQ(status, run.exitOnSuccess) << label;
          } else {
            EXPECT_EQ(status, 1) << label;
            checkFailure(outcome, label);
          }
          fixture.check(outcome.ok(), run.expected, label);
        }
      }
    }
  }
}

}  // namespace
}  // namespace tagsplice
