/*
 * Checks how the window and the desktop's autostart entry keep in step. Each test puts an entry
 * into the redirected configuration folder, or leaves it out, then starts a window and compares
 * the check box with the file's bytes. The entry must be written before StartWindow, because it is
 * looked at during the start; later changes go through clicks on the box.
 */
#include <QCheckBox>
#include <filesystem>

#include "main_window_fixture.h"

namespace fs = std::filesystem;

class AutoRunTest : public MainWindowTest {
 protected:
  // Port 0 lets the system pick a free port, so the server that starts with each window meets no
  // port conflict.
  void SetUp() override { WriteServerSettings("Port=0\nIP=127.0.0.1\n"); }
  void WriteEntry(const std::string& AContent) const {
    fs::create_directories(AutostartEntry().parent_path());
    WriteFileBytes(AutostartEntry(), AContent);
  }
  // The search text includes the quotes and the line end, so a path with something added after it
  // does not match.
  std::string ThisCopysExecLine() const { return "Exec=\"" + Env.AppExeName + "\"\n"; }
};

TEST_F(AutoRunTest, AnEntryOfAnotherCopyIsRewrittenWithThisCopysPathAtStart) {
  WriteEntry("[Desktop Entry]\nType=Application\nExec=\"/opt/old copy/zivazu\"\n");
  const auto Window = StartWindow();
  EXPECT_TRUE(Window->CBAutoRun->isChecked());
  EXPECT_NE(ReadFileBytes(AutostartEntry()).find(ThisCopysExecLine()), std::string::npos) << ReadFileBytes(AutostartEntry());
}

// An empty Exec and Hidden=true both count as not registered, and the file must stay the same byte
// for byte, even where its path belongs to another copy.
TEST_F(AutoRunTest, AnEntryThatStartsNothingIsLeftAlone) {
  for (const char* Content : {"[Desktop Entry]\nType=Application\nExec=\n", "[Desktop Entry]\nExec=/opt/z\nHidden=true\n"}) {
    SCOPED_TRACE(Content);
    WriteEntry(Content);
    const auto Window = StartWindow();
    EXPECT_FALSE(Window->CBAutoRun->isChecked());
    EXPECT_EQ(ReadFileBytes(AutostartEntry()), Content);
  }
}

TEST_F(AutoRunTest, WithoutAnEntryNothingIsWritten) {
  const auto Window = StartWindow();
  EXPECT_FALSE(Window->CBAutoRun->isChecked());
  EXPECT_FALSE(fs::exists(AutostartEntry().parent_path())) << "not even the folder";
}

TEST_F(AutoRunTest, TheCheckBoxWritesAndRemovesTheEntry) {
  const auto Window = StartWindow();
  Window->ShowMainWindow();
  Window->CBAutoRun->click();  // the autostart folder does not exist yet
  EXPECT_TRUE(Window->GetAutoRun());
  EXPECT_NE(ReadFileBytes(AutostartEntry()).find(ThisCopysExecLine()), std::string::npos);

  Window->CBAutoRun->click();
  EXPECT_FALSE(fs::exists(AutostartEntry()));

  // Removed by someone else while the box showed it registered: unchecking changes nothing.
  Window->CBAutoRun->click();
  // The file goes behind the window's back, so the next click has to cope with an entry that is
  // already missing and must not create it again.
  fs::remove(AutostartEntry());
  Window->CBAutoRun->click();
  EXPECT_FALSE(Window->CBAutoRun->isChecked());
  EXPECT_FALSE(fs::exists(AutostartEntry()));
  EXPECT_TRUE(fs::exists(AutostartEntry().parent_path()));
}
