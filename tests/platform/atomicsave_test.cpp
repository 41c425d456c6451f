/*
 * Checks that saving a file is all or nothing: the target ends up with the complete new contents
 * or keeps the old ones, and no temporary file stays behind. A callback writes to the stream it is
 * given; a normal return puts the result in place, and an exception discards it. Each test works
 * in its own folder and counts the entries there to spot leftovers. Two tests fork, because the
 * limits or rights they change apply to a whole process.
 */
#include "platform/atomicsave.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace rz {
namespace {

class AtomicSaveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Must be a writable array, since mkdtemp puts the chosen name in place of the X characters.
    char pattern[] = "/tmp/rz-atomic-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    Dir = pattern;
  }
  // Access is restored first, because a folder without write permission could not be emptied.
  void TearDown() override {
    ::chmod(Dir.c_str(), 0700);
    std::system(("rm -rf '" + Dir + "'").c_str());
  }
  static std::string Read(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Skips the entries "." and ".." but counts a hidden name such as ".tmp", so a dotted temporary
  // file would be noticed.
  int EntryCount() const {
    int n = 0;
    DIR* d = ::opendir(Dir.c_str());
    while (dirent* e = ::readdir(d)) n += e->d_name[0] != '.' || (e->d_name[1] && e->d_name[1] != '.');
    ::closedir(d);
    return n;
  }
  std::string Dir;
};

TEST_F(AtomicSaveTest, ReplacesTheTargetWhole) {
  const std::string name = Dir + "/out.txt";
  std::ofstream(name) << "old content";
  AtomicSave(name, [](TStream& s) { s.WriteBuffer("new", 3); });
  EXPECT_EQ(Read(name), "new");
  EXPECT_EQ(EntryCount(), 1);  // no temporary file left
}

TEST_F(AtomicSaveTest, FailedWriteLeavesTargetAndRemovesTemporary) {
  const std::string name = Dir + "/out.txt";
  std::ofstream(name) << "old content";
  EXPECT_THROW(AtomicSave(name,
                          [](TStream& s) {
                            // Some bytes are written before the exception, so there is a partly
                            // filled temporary file to clean up.
                            s.WriteBuffer("partial", 7);
                            throw EWriteError("disk full");
                          }),
               EWriteError);
  EXPECT_EQ(Read(name), "old content");
  EXPECT_EQ(EntryCount(), 1);
}

TEST_F(AtomicSaveTest, UncommittedStreamIsDiscarded) {
  const std::string name = Dir + "/new.txt";
  {
    // Used directly and never committed, so leaving the block must remove the temporary file
    // without creating the target.
    TAtomicFileStream f(name);
    f.WriteBuffer("x", 1);
    EXPECT_EQ(EntryCount(), 1);  // the temporary file
  }
  EXPECT_EQ(EntryCount(), 0);
  EXPECT_NE(::access(name.c_str(), F_OK), 0);
}

TEST_F(AtomicSaveTest, KeepsPermissionsAndFollowsLinks) {
  const std::string real = Dir + "/real.txt";
  const std::string link = Dir + "/link.txt";
  std::ofstream(real) << "a";
  ::chmod(real.c_str(), 0640);
  ASSERT_EQ(::symlink(real.c_str(), link.c_str()), 0);
  AtomicSave(link, [](TStream& s) { s.WriteBuffer("b", 1); });
  struct stat st{};
  // lstat looks at the link itself, which shows that the save did not replace it with a regular
  // file. The stat below follows it to the real file and its mode.
  ASSERT_EQ(::lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(Read(real), "b");
  ASSERT_EQ(::stat(real.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// A file-size limit makes the write fail halfway, as a full disk would, even
// for root; the child process reports what it saw through its exit status.
TEST_F(AtomicSaveTest, ShortWriteLeavesTargetIntact) {
  const std::string name = Dir + "/out.txt";
  std::ofstream(name) << "old";
  // The limit is set only in the child, so the parent can go on writing. Ignoring SIGXFSZ turns
  // the oversized write into an error instead of a fatal signal, and _exit ends the child without
  // running the test's cleanup on the shared folder.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    // 1000 bytes against a limit of 100, so the write cannot complete.
    const rlimit limit{100, 100};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    try {
      AtomicSave(name, [](TStream& s) { s.WriteBuffer(std::string(1000, 'x').data(), 1000); });
    } catch (const EWriteError&) {
      ::_exit(0);
    }
    ::_exit(1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(Read(name), "old");
  EXPECT_EQ(EntryCount(), 1);
}

// Run as an ordinary user (root writes anything): a read-only file in a
// writable folder is not replaced.
TEST_F(AtomicSaveTest, ReadOnlyTargetIsNotReplaced) {
  // The folder is opened to all users because the child may switch to another one. That user could
  // create files there, so the refusal has to come from the mode of the target.
  const std::string name = Dir + "/readonly.txt";
  std::ofstream(name) << "old";
  ::chmod(name.c_str(), 0444);
  ::chmod(Dir.c_str(), 0777);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Status 2 means that root could not give up its rights, which keeps this case apart from a
    // save that wrongly succeeded, status 1.
    if (::geteuid() == 0 && ::setuid(65534) != 0) ::_exit(2);
    try {
      AtomicSave(name, [](TStream& s) { s.WriteBuffer("new", 3); });
    } catch (const EFCreateError&) {
      ::_exit(0);
    }
    ::_exit(1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(Read(name), "old");
  EXPECT_EQ(EntryCount(), 1);
}

// An existing folder has to be refused as a target, even when the callback writes nothing.
TEST_F(AtomicSaveTest, FolderTargetIsNotReplaced) {
  ASSERT_EQ(::mkdir((Dir + "/sub").c_str(), 0700), 0);
  EXPECT_THROW(AtomicSave(Dir + "/sub", [](TStream&) {}), EFCreateError);
}

TEST_F(AtomicSaveTest, MissingFolderRaisesCreateError) {
  EXPECT_THROW(AtomicSave(Dir + "/none/out.txt", [](TStream&) {}), EFCreateError);
}

}  // namespace
}  // namespace rz
