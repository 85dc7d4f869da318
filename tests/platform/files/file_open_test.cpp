#include "platform/files/file_open.h"
#include "platform/files/file_open_testing.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <fcntl.h>
#include <fstream>
#include <filesystem>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "test_support.h"

namespace {

namespace fs = std::filesystem;

// A root "root/" holding "page.txt" and "sub/deep.txt", with "secret.txt" beside the root.
class FileOpen : public ::testing::Test {
 protected:
  void SetUp() override {
    Folder.Write("root/page.txt", "inside");
    Folder.Write("root/sub/deep.txt", "deep inside");
    Folder.Write("secret.txt", "SECRET");
    Folder.Write("rootx/secret.txt", "SECRET");
  }
  void Link(const std::string& AName, const std::string& ATarget) const {
    fs::create_directories((Folder.Path() / AName).parent_path());
    fs::create_symlink(ATarget, Folder.Path() / AName);
  }
  std::string Root() const { return Folder.Dir() + "root"; }

  TTempDir Folder;
};

std::string ReadOpened(const TOpenedFile& AFile) {
  std::string Bytes;
  return AFile && AFile.ReadAll(Bytes) ? Bytes : "<none>";
}

// Both ways of opening below a root, as the same kind of answer.
std::string ByKernel(const std::string& ARoot, const std::string& ARelative) {
  return ReadOpened(OpenFileBeneath(ARoot, ARelative));
}

std::string ByRealPath(const std::string& ARoot, const std::string& ARelative) {
  const int Fd = OpenBeneathWithoutKernelSupport(ARoot, ARelative);
  if (Fd < 0) return "<none>";
  std::string Bytes(64, '\0');
  const ssize_t Count = ::read(Fd, Bytes.data(), Bytes.size());
  ::close(Fd);
  Bytes.resize(Count > 0 ? static_cast<size_t>(Count) : 0);
  return Bytes;
}

TEST_F(FileOpen, LinksThatLeaveTheRootAreRefusedAndLinksInsideFollowed) {
  struct TCase {
    const char* Name;
    std::vector<std::pair<std::string, std::string>> Links;  // link, target
    std::string Request;
    std::string Expected;
  };
  const std::string Outside = Folder.Dir() + "secret.txt";
  const std::vector<TCase> Cases = {
      {"plain file", {}, "page.txt", "inside"},
      {"file in a folder", {}, "sub/deep.txt", "deep inside"},
      {"dot dot above the root", {}, "../secret.txt", "<none>"},
      {"dot dot within the root", {}, "sub/../page.txt", "inside"},
      {"absolute path", {}, Outside, "<none>"},
      {"link to a file outside", {{"root/out", "../secret.txt"}}, "out", "<none>"},
      {"link to the parent folder", {{"root/up", ".."}}, "up/secret.txt", "<none>"},
      {"link to an absolute path", {{"root/abs", Outside}}, "abs", "<none>"},
      {"link to /etc", {{"root/etc", "/etc"}}, "etc/passwd", "<none>"},
      {"link to a folder named like the root", {{"root/x", "../rootx"}}, "x/secret.txt", "<none>"},
      {"chain of links leading out",
       {{"root/one", "two"}, {"root/two", "sub/three"}, {"root/sub/three", "../../secret.txt"}}, "one", "<none>"},
      {"link inside a folder leading out", {{"root/sub/back", "../../secret.txt"}}, "sub/back", "<none>"},
      {"link to a file inside", {{"root/alias.txt", "sub/deep.txt"}}, "alias.txt", "deep inside"},
      {"link to a folder inside", {{"root/folder", "sub"}}, "folder/deep.txt", "deep inside"},
      {"link up and back down inside", {{"root/sub/sideways", "../page.txt"}}, "sub/sideways", "inside"},
      {"chain of links staying inside", {{"root/a", "b"}, {"root/b", "sub/c"}, {"root/sub/c", "deep.txt"}}, "a",
       "deep inside"},
      {"link loop", {{"root/loop1", "loop2"}, {"root/loop2", "loop1"}}, "loop1", "<none>"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    for (const auto& [LinkName, Target] : Case.Links) Link(LinkName, Target);
    EXPECT_EQ(ByKernel(Root(), Case.Request), Case.Expected);
    EXPECT_EQ(ByRealPath(Root(), Case.Request), Case.Expected);
    for (const auto& [LinkName, Target] : Case.Links) fs::remove(Folder.Path() / LinkName);
  }
}

TEST_F(FileOpen, OnlyRegularFilesAreOpenedAndNothingBlocks) {
  ASSERT_EQ(::mkfifo((Root() + "/pipe").c_str(), 0600), 0);
  Link("root/pipe_link", "pipe");
  for (const char* Name : {"pipe", "pipe_link", "sub", "", "missing.txt"}) {
    SCOPED_TRACE(Name);
    EXPECT_FALSE(OpenFileBeneath(Root(), Name));  // a FIFO without a writer would block here
  }
  EXPECT_FALSE(OpenRegularFile(Root() + "/pipe"));
  EXPECT_FALSE(OpenRegularFile(Root()));
  EXPECT_FALSE(OpenFileBeneath(Folder.Dir() + "missing-root", "page.txt"));

  const TOpenedFile File = OpenFileBeneath(Root() + "/", "page.txt");
  ASSERT_TRUE(File);
  EXPECT_EQ(File.Size(), 6u);
  char Buffer[4];
  EXPECT_EQ(File.ReadAt(2, Buffer, sizeof Buffer), 4);
  EXPECT_EQ(std::string(Buffer, 4), "side");
  EXPECT_EQ(File.ReadAt(6, Buffer, sizeof Buffer), 0);
  EXPECT_EQ(ReadOpened(OpenRegularFile(Root() + "/page.txt")), "inside");
}

// The server holds its root folders open for a moment between files: a root that is
// replaced, moved or removed while it runs is followed, and files are never kept.
TEST_F(FileOpen, ARootFolderReplacedOrRemovedWhileServingIsFollowed) {
  EXPECT_EQ(ByKernel(Root(), "page.txt"), "inside");
  Folder.Write("root/page.txt", "changed");
  EXPECT_EQ(ByKernel(Root(), "page.txt"), "changed");  // the file is read anew at once

  fs::rename(Root(), Folder.Dir() + "root-old");
  Folder.Write("root/page.txt", "new root");
  Folder.Write("root-old/page.txt", "old root");
  std::string Read;
  WaitUntil([&] { return (Read = ByKernel(Root(), "page.txt")) == "new root"; }, std::chrono::seconds(2));
  EXPECT_EQ(Read, "new root");

  // A file missing from a folder that was replaced is looked for in the new one at once.
  fs::rename(Root(), Folder.Dir() + "root-2");
  Folder.Write("root/only-new.txt", "only in the new root");
  EXPECT_EQ(ByKernel(Root(), "only-new.txt"), "only in the new root");

  fs::remove_all(Root());
  EXPECT_EQ(ByKernel(Root(), "page.txt"), "<none>");
  Folder.Write("root/page.txt", "third root");
  EXPECT_EQ(ByKernel(Root(), "page.txt"), "third root");
  fs::remove_all(Root());
  fs::create_directory_symlink("root-old", Root());  // the root by a link, switched
  EXPECT_EQ(ByKernel(Root(), "only-new.txt"), "<none>");
  EXPECT_EQ(ByKernel(Root(), "page.txt"), "old root");
}

// A file opened below its root is kept open for the next call while it is unchanged; a
// later call answers the file its path names then: rewritten, renamed over, removed, or a
// link swapped in anywhere on the path, which is followed only while it stays inside.
TEST_F(FileOpen, AKeptFileIsTheFileThePathNamesAtEachCall) {
  const fs::path RootPath = Folder.Path() / "root";
  auto Rewrite = [](const fs::path& AFile, const std::string& AText) { std::ofstream(AFile, std::ios::binary) << AText; };
  struct TCase {
    const char* Name;
    std::string Request;
    std::function<void()> Change;
    std::string Expected;
  };
  const std::vector<TCase> Cases = {
      {"rewritten in place, same size and time put back", "page.txt",
       [&] {
         struct stat Before {};
         ::stat((RootPath / "page.txt").c_str(), &Before);
         Rewrite(RootPath / "page.txt", "INSIDE");
         const timespec Times[2] = {Before.st_atim, Before.st_mtim};
         ::utimensat(AT_FDCWD, (RootPath / "page.txt").c_str(), Times, 0);
       },
       "INSIDE"},
      {"grown in place", "page.txt", [&] { std::ofstream(RootPath / "page.txt", std::ios::app) << " and more"; },
       "inside and more"},
      {"truncated in place", "page.txt", [&] { fs::resize_file(RootPath / "page.txt", 3); }, "ins"},
      {"renamed over", "page.txt",
       [&] {
         Rewrite(RootPath / "page.new", "renamed over");
         fs::rename(RootPath / "page.new", RootPath / "page.txt");
       },
       "renamed over"},
      {"removed", "page.txt", [&] { fs::remove(RootPath / "page.txt"); }, "<none>"},
      {"made a folder", "page.txt",
       [&] {
         fs::remove(RootPath / "page.txt");
         fs::create_directory(RootPath / "page.txt");
       },
       "<none>"},
      {"replaced by a link out", "page.txt",
       [&] {
         fs::remove(RootPath / "page.txt");
         fs::create_symlink("../secret.txt", RootPath / "page.txt");
       },
       "<none>"},
      {"moved out, a link to it left in its place", "page.txt",
       [&] {
         fs::rename(RootPath / "page.txt", Folder.Path() / "moved.txt");
         fs::create_symlink("../moved.txt", RootPath / "page.txt");
       },
       "<none>"},
      {"moved inside, an absolute link to it left in its place", "page.txt",
       [&] {
         fs::rename(RootPath / "page.txt", RootPath / "real.txt");
         fs::create_symlink(RootPath / "real.txt", RootPath / "page.txt");
       },
       "<none>"},
      {"moved inside, a relative link to it left in its place", "page.txt",
       [&] {
         fs::rename(RootPath / "page.txt", RootPath / "sub/moved.txt");
         fs::create_symlink("sub/moved.txt", RootPath / "page.txt");
       },
       "inside"},
      {"its folder moved out, a link to it left in its place", "sub/deep.txt",
       [&] {
         fs::rename(RootPath / "sub", Folder.Path() / "sub-out");
         fs::create_directory_symlink("../sub-out", RootPath / "sub");
       },
       "<none>"},
      {"its folder renamed inside, a link to it left in its place", "sub/deep.txt",
       [&] {
         fs::rename(RootPath / "sub", RootPath / "sub2");
         fs::create_directory_symlink("sub2", RootPath / "sub");
       },
       "deep inside"},
      {"its folder renamed over by another", "sub/deep.txt",
       [&] {
         Folder.Write("root/sub-new/deep.txt", "new deep");
         fs::rename(RootPath / "sub", RootPath / "sub-old");
         fs::rename(RootPath / "sub-new", RootPath / "sub");
       },
       "new deep"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    fs::remove_all(RootPath);
    fs::remove_all(Folder.Path() / "sub-out");
    fs::remove(Folder.Path() / "moved.txt");
    Folder.Write("root/page.txt", "inside");
    Folder.Write("root/sub/deep.txt", "deep inside");
    {
      // Kept: a second call while the first file is open hands out the same descriptor.
      const TOpenedFile First = OpenFileBeneath(Root(), Case.Request);
      const TOpenedFile Again = OpenFileBeneath(Root(), Case.Request);
      ASSERT_TRUE(First && Again);
      ASSERT_EQ(First.NativeHandle(), Again.NativeHandle());
    }
    Case.Change();
    // The first call after the change finds it, the second takes what the first kept.
    for (int Call = 0; Call < 2; ++Call) {
      const TOpenedFile File = OpenFileBeneath(Root(), Case.Request);
      EXPECT_EQ(ReadOpened(File), Case.Expected) << "call " << Call;
      if (File) {
        EXPECT_EQ(File.Size(), Case.Expected.size()) << "call " << Call;
      }
    }
  }
}

// The time of the last change comes with an opened file, and tells a rewritten file of the
// same size from the old one.
TEST_F(FileOpen, AnOpenedFileTellsWhenItWasLastChanged) {
  const std::string Page = Root() + "/page.txt";
  const int64_t Before = OpenRegularFile(Page).ModifiedTime();
  EXPECT_EQ(OpenFileBeneath(Root(), "page.txt").ModifiedTime(), Before);
  fs::last_write_time(Page, fs::last_write_time(Page) + std::chrono::seconds(5));
  EXPECT_EQ(OpenRegularFile(Page).ModifiedTime() - Before, int64_t{5} * 1000000000);
  EXPECT_EQ(TOpenedFile().ModifiedTime(), 0);
}

// The calculation program rewrites its files by renaming new ones over the old. A rename
// anywhere on the system while a path with ".." is resolved makes the kernel refuse that
// resolution once ("try again"); a file inside the root must still be found every time.
TEST_F(FileOpen, RenamesElsewhereNeverMakeAFileInsideMissing) {
  Link("root/sub/up.txt", "../page.txt");
  Folder.Write("busy/a", "a");
  std::atomic<bool> Stop{false};
  std::thread Renamer([&] {
    const fs::path A = Folder.Path() / "busy/a";
    const fs::path B = Folder.Path() / "busy/b";
    while (!Stop.load()) {
      fs::rename(A, B);
      fs::rename(B, A);
    }
  });
  int Missing = 0;
  for (int Try = 0; Try < 20000; ++Try) {
    if (!OpenFileBeneath(Root(), "sub/up.txt")) ++Missing;
  }
  Stop.store(true);
  Renamer.join();
  EXPECT_EQ(Missing, 0);
}

}  // namespace
