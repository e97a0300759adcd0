// The script file functions within a run's limits: a device or a FIFO is refused, a file larger
// than the memory limit ends the run with "Out of memory", a cancel stops a long read, and
// ordinary files are still read and written (the write through a temp file, a failure reported).
#include "ScriptEngine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string Quoted(const std::string& s) { return "'" + s + "'"; }

struct TempDir {
  std::string path;
  TempDir() {
    char tmpl[] = "/tmp/scriptfilesXXXXXX";
    path = ::mkdtemp(tmpl);
  }
  ~TempDir() { std::system(("rm -rf '" + path + "'").c_str()); }
};

}  // namespace

TEST(ScriptFiles, ReadsStayWithinTheRunsLimits) {
  TempDir dir;
  const std::string fifo = dir.path + "/pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string big = dir.path + "/big.txt";
  {
    std::ofstream f(big, std::ios::binary);
    f << "start";
  }
  ASSERT_EQ(::truncate(big.c_str(), off_t(8) << 30), 0);  // 8 GB, a hole after the start
  const std::string plain = dir.path + "/plain.txt";
  {
    std::ofstream f(plain, std::ios::binary);
    f << "\xEF\xBB\xBFhello file";
  }
  struct Case {
    const char* what;
    std::string file;
    const char* message;  // empty: the file is read
  } cases[] = {
      {"an endless device", "/dev/zero", "Not a regular file"},
      {"a FIFO nobody writes to", fifo, "Not a regular file"},
      {"a folder", dir.path, "Not a regular file"},
      {"a file larger than the memory limit", big, "Out of memory"},
      {"an ordinary file", plain, ""},
  };
  vscript::ScriptEngine e;
  vscript::RunOptions o;
  o.memoryLimit = 64u << 20;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto p = e.compile("PrintLn(LoadStringFromFile(" + Quoted(c.file) + "));");
    ASSERT_FALSE(p->hasErrors());
    vscript::RunResult r = p->run(o);
    if (*c.message) {
      EXPECT_NE(r.messages.asText().find(c.message), std::string::npos) << r.messages.asText();
      EXPECT_LE(r.output.size(), o.memoryLimit);
    } else {
      EXPECT_EQ(r.output, "hello file\r\n") << r.messages.asText();
    }
  }
}

TEST(ScriptFiles, ACancelStopsALongRead) {
  TempDir dir;
  const std::string big = dir.path + "/big.txt";
  {
    std::ofstream f(big, std::ios::binary);
    f << "x";
  }
  ASSERT_EQ(::truncate(big.c_str(), off_t(64) << 30), 0);
  vscript::ScriptEngine e;
  auto p = e.compile("PrintLn(Length(LoadStringFromFile(" + Quoted(big) + ")));");
  ASSERT_FALSE(p->hasErrors());
  // Stopped before it starts: the read ends at its first piece, without a memory limit to stop it.
  std::atomic<bool> cancel{true};
  vscript::RunOptions o;
  o.cancel = &cancel;
  vscript::RunResult r = p->run(o);
  EXPECT_TRUE(r.stopped);
  EXPECT_EQ(r.output, "");
}

TEST(ScriptFiles, SavesGoThroughATempFileAndReportFailures) {
  TempDir dir;
  const std::string file = dir.path + "/out.txt";
  vscript::ScriptEngine e;
  auto save = e.compile("SaveStringToFile(" + Quoted(file) + ", 'new text'); PrintLn(LoadStringFromFile(" +
                        Quoted(file) + "));");
  ASSERT_FALSE(save->hasErrors());
  EXPECT_EQ(save->run({}).output, "new text\r\n");
  // A folder in the way: the script is told why, and nothing is left behind.
  auto blocked = e.compile("SaveStringToFile(" + Quoted(dir.path) + ", 'x');");
  vscript::RunResult r = blocked->run({});
  EXPECT_NE(r.messages.asText().find("Not a regular file"), std::string::npos) << r.messages.asText();
  int entries = 0;
  if (DIR* d = ::opendir(dir.path.c_str())) {
    while (dirent* ent = ::readdir(d))
      entries += std::string(ent->d_name) != "." && std::string(ent->d_name) != "..";
    ::closedir(d);
  }
  EXPECT_EQ(entries, 1) << "only out.txt, no temp file";
  // An append adds to the file, and its failure says why too.
  auto appended = e.compile("AppendStringToFile(" + Quoted(file) + ", '+more'); PrintLn(LoadStringFromFile(" +
                            Quoted(file) + "));");
  ASSERT_FALSE(appended->hasErrors());
  EXPECT_EQ(appended->run({}).output, "new text+more\r\n");
  auto appendBlocked = e.compile("AppendStringToFile(" + Quoted(dir.path) + ", 'x');");
  vscript::RunResult ra = appendBlocked->run({});
  EXPECT_NE(ra.messages.asText().find("Is a directory"), std::string::npos) << ra.messages.asText();
}

// Every file routine of the library and the include directive meet a FIFO (with no one at its
// other end), a device or a folder where a file should be: each is refused at once with a clear
// message and never blocks. Should one block, the watchdog opens the FIFO's other end after a
// generous wait, so the test fails instead of hanging.
TEST(ScriptFiles, NoFileRoutineBlocksOnAFifoADeviceOrAFolder) {
  TempDir dir;
  const std::string fifo = dir.path + "/pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo((dir.path + "/pipe.inc").c_str(), 0600), 0);
  ASSERT_EQ(::mkdir((dir.path + "/folder.inc").c_str(), 0700), 0);
  struct Case {
    const char* what;
    std::string script;
    const char* expected;  // a text the output or the messages hold
  } cases[] = {
      {"append to a FIFO", "AppendStringToFile(" + Quoted(fifo) + ", 'x');", "Not a regular file"},
      {"append to a device", "AppendStringToFile('/dev/null', 'x');", "Not a regular file"},
      {"append to a folder", "AppendStringToFile(" + Quoted(dir.path) + ", 'x');", "Is a directory"},
      {"save over a FIFO", "SaveStringToFile(" + Quoted(fifo) + ", 'x');", "Not a regular file"},
      {"save over a device", "SaveStringToFile('/dev/null', 'x');", "Not a regular file"},
      {"read a FIFO", "PrintLn(LoadStringFromFile(" + Quoted(fifo) + "));", "Not a regular file"},
      {"read lines of a FIFO", "PrintLn(Length(ReadLines(" + Quoted(fifo) + ")));", "Not a regular file"},
      {"read lines of a folder", "PrintLn(Length(ReadLines(" + Quoted(dir.path) + ")));", "Not a regular file"},
      {"copy from a FIFO", "PrintLn(CopyFile(" + Quoted(fifo) + ", " + Quoted(dir.path + "/copy") + ", False));",
       "False"},
      {"include a FIFO", "{$I 'pipe.inc'}\nPrintLn('after');", "Couldn't find file \"pipe.inc\""},
      {"include a folder", "{$I 'folder.inc'}\nPrintLn('after');", "Couldn't find file \"folder.inc\""},
  };
  vscript::ScriptEngine e;
  e.scriptPaths = {dir.path};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::atomic<bool> done{false};
    std::string text;
    std::thread run([&] {
      auto p = e.compile(c.script);
      text = p->messages().asText();
      if (!p->hasErrors()) {
        vscript::RunResult r = p->run({});
        text += r.output + r.messages.asText();
      }
      done = true;
    });
    bool blocked = false;
    for (int waited = 0; !done && waited < 3000; ++waited) ::usleep(10000);
    if (!done) {
      blocked = true;
      // both ends at once never blocks, and lets a blocked open on either side go on
      const int fd = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
      const int fd2 = ::open((dir.path + "/pipe.inc").c_str(), O_RDWR | O_NONBLOCK);
      run.join();
      ::close(fd);
      ::close(fd2);
    } else {
      run.join();
    }
    EXPECT_FALSE(blocked) << "the routine blocked";
    EXPECT_NE(text.find(c.expected), std::string::npos) << text;
  }
  // nothing was created or replaced in the folder
  struct stat st {};
  ASSERT_EQ(::stat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_NE(::access((dir.path + "/copy").c_str(), F_OK), 0);
}

// CopyFile replaces only a regular file, and only when asked to: a FIFO, a link to a device or a
// folder keeps its place and the call gives False. The copy is made under a name of its own, so a
// file that happens to bear the target's name plus a suffix is left as it was, and no temp file
// remains.
TEST(ScriptFiles, CopyFileReplacesOnlyARegularFileAndNothingBesideIt) {
  TempDir dir;
  const std::string src = dir.path + "/src.txt";
  const std::string fifo = dir.path + "/pipe";
  const std::string device = dir.path + "/null";
  const std::string folder = dir.path + "/folder";
  const std::string target = dir.path + "/target.txt";
  const std::string neighbour = target + ".tmp~";
  {
    std::ofstream(src, std::ios::binary) << "copied bytes";
    std::ofstream(target, std::ios::binary) << "old target";
    std::ofstream(neighbour, std::ios::binary) << "someone's file";
  }
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(::symlink("/dev/null", device.c_str()), 0);
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  const auto read = [](const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  };
  struct Case {
    const char* what;
    std::string to;
    const char* failIfExists;
    const char* result;
  } cases[] = {
      {"a FIFO", fifo, "False", "False"},
      {"a link to a device", device, "False", "False"},
      {"a folder", folder, "False", "False"},
      {"an existing file kept", target, "True", "False"},
      {"an existing file replaced", target, "False", "True"},
  };
  vscript::ScriptEngine e;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto p = e.compile("PrintLn(CopyFile(" + Quoted(src) + ", " + Quoted(c.to) + ", " + c.failIfExists + "));");
    ASSERT_FALSE(p->hasErrors()) << p->messages().asText();
    vscript::RunResult r = p->run({});
    EXPECT_EQ(r.output, std::string(c.result) + "\r\n") << r.messages.asText();
  }
  struct stat st {};
  ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  ASSERT_EQ(::lstat(device.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(read(target), "copied bytes");
  EXPECT_EQ(read(neighbour), "someone's file");
  int entries = 0;
  if (DIR* d = ::opendir(dir.path.c_str())) {
    while (dirent* ent = ::readdir(d))
      entries += std::string(ent->d_name) != "." && std::string(ent->d_name) != "..";
    ::closedir(d);
  }
  EXPECT_EQ(entries, 6) << "no temp file left";
}
