/*
 * Checks where the autostart entry lies, when it counts as registered, how the program path is
 * quoted in it, and how it is written and removed. The path test works on environment variables,
 * while the file tests pass explicit paths inside a temporary folder and so leave the user's own
 * autostart folder alone. Writing and reading are also tied together: an entry just written must
 * be recognised as registered.
 */
#include "app/shell/autostart_entry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "test_support.h"

namespace fs = std::filesystem;

TEST(AutostartEntryPath, FollowsXdgConfigHomeElseTheHomeFolder) {
  const TEnvironmentVariable Home("HOME", "/home/tester");
  {
    const TEnvironmentVariable Config("XDG_CONFIG_HOME", "/var/cfg");
    EXPECT_EQ(AutostartEntryPath(), "/var/cfg/autostart/ZIVAZU.desktop");
  }
  // Unset, empty and relative values are all passed over in favour of .config under HOME; a
  // relative folder would otherwise depend on the directory the program was started from.
  for (const std::optional<std::string>& Unusable : {std::optional<std::string>(), std::optional<std::string>(""),
                                                      std::optional<std::string>("relative/cfg")}) {
    SCOPED_TRACE(Unusable.value_or("(unset)"));
    const TEnvironmentVariable Config("XDG_CONFIG_HOME", Unusable);
    EXPECT_EQ(AutostartEntryPath(), "/home/tester/.config/autostart/ZIVAZU.desktop");
  }
}

TEST(AutostartEntryRegistered, CountsOnlyAVisibleDesktopEntryWithAProgram) {
  struct TCase {
    const char* Name;
    const char* Content;
    bool Registered;
  };
  // The program path is not compared, so an entry naming another copy still counts. Hidden=true
  // switches an entry off, and an Exec line counts only inside the [Desktop Entry] group, not
  // before the first group or in another one.
  const TCase Cases[] = {
      {"entry of another copy", "[Desktop Entry]\nType=Application\nExec=\"/opt/old/zivazu\"\n", true},
      {"hidden", "[Desktop Entry]\nExec=/opt/zivazu\nHidden=true\n", false},
      {"hidden false", "[Desktop Entry]\nExec=/opt/zivazu\nHidden=false\n", true},
      {"empty Exec", "[Desktop Entry]\nType=Application\nExec=\n", false},
      {"no Exec", "[Desktop Entry]\nType=Application\n", false},
      {"Exec outside the entry group", "Exec=/opt/zivazu\n[Other]\nExec=/opt/zivazu\n", false},
      {"empty file", "", false},
  };
  const TTempDir Dir;
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const fs::path Entry = Dir.Write("ZIVAZU.desktop", Case.Content);
    EXPECT_EQ(AutostartEntryRegistered(Entry.string()), Case.Registered);
  }
  // A missing file reads as not registered rather than as an error.
  EXPECT_FALSE(AutostartEntryRegistered((Dir.Path() / "missing.desktop").string()));
}

TEST(DesktopEntryExecArgument, QuotesThePathAsOneArgument) {
  struct TCase {
    const char* Path;
    const char* Written;
  };
  // Traced for a\b: quoting turns the one backslash into two, and value escaping doubles those to
  // four. A percent sign starts a field code in Exec, so a literal one is written twice. The tab
  // case has a real tab in the path but a backslash and the letter t in the expected raw string.
  const TCase Cases[] = {
      {"/opt/zivazu/zivazu", R"("/opt/zivazu/zivazu")"},
      {"/home/u/My Programs/zivazu", R"("/home/u/My Programs/zivazu")"},
      // "\$" and "\`" are the quoting; the general value escaping then doubles each "\".
      {"/home/u/$HOME/zivazu", R"("/home/u/\\$HOME/zivazu")"},
      {"/home/u/a`b\"c/zivazu", R"("/home/u/a\\`b\\"c/zivazu")"},
      {"/home/u/a\\b/zivazu", R"("/home/u/a\\\\b/zivazu")"},
      {"/srv/100%/zivazu", R"("/srv/100%%/zivazu")"},
      {"/srv/a\tb/zivazu", R"("/srv/a\tb/zivazu")"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Path);
    EXPECT_EQ(DesktopEntryExecArgument(Case.Path), Case.Written);
  }
}

TEST(WriteAutostartEntry, CreatesTheFolderAndWritesARegisteredEntry) {
  const TTempDir Dir;
  const fs::path Entry = Dir.Path() / "config" / "autostart" / "ZIVAZU.desktop";
  // Neither "config" nor "autostart" exists yet, so both levels have to be created.
  ASSERT_TRUE(WriteAutostartEntry(Entry.string(), "/opt/my apps/$zivazu"));
  // The four backslashes in this literal are two in the file: "$" becomes "\$" by quoting and
  // "\\$" by value escaping.
  EXPECT_EQ(ReadFileBytes(Entry),
            "[Desktop Entry]\nType=Application\nName=Brennor Web Server\nExec=\"/opt/my apps/\\\\$zivazu\"\n");
  EXPECT_TRUE(AutostartEntryRegistered(Entry.string()));
}

TEST(WriteAutostartEntry, ReplacesTheEntryAndLeavesNothingElseInTheFolder) {
  const TTempDir Dir;
  const fs::path Neighbour = Dir.Write("autostart/other.desktop", "[Desktop Entry]\nExec=other\n");
  const fs::path Entry = Dir.Write("autostart/ZIVAZU.desktop", "[Desktop Entry]\nExec=/old/zivazu\nHidden=true\n");
  ASSERT_TRUE(WriteAutostartEntry(Entry.string(), "/new/zivazu"));
  EXPECT_NE(ReadFileBytes(Entry).find("Exec=\"/new/zivazu\"\n"), std::string::npos);
  // The old entry was switched off by Hidden=true; had that line survived, the new entry would not
  // count as registered.
  EXPECT_EQ(ReadFileBytes(Entry).find("Hidden"), std::string::npos);
  EXPECT_EQ(ReadFileBytes(Neighbour), "[Desktop Entry]\nExec=other\n");
  // The neighbour and the entry make two; a leftover temporary file would make three.
  size_t Files = 0;
  for ([[maybe_unused]] const auto& Item : fs::directory_iterator(Entry.parent_path())) ++Files;
  EXPECT_EQ(Files, 2u) << "no temporary file may stay behind";
}

TEST(WriteAutostartEntry, FailsWhereTheFolderCannotBeMade) {
  const TTempDir Dir;
  // A plain file already holds the folder's name, so creating the folder fails whatever rights the
  // test runs with.
  const fs::path Blocker = Dir.Write("autostart", "a file where the folder should be");
  EXPECT_FALSE(WriteAutostartEntry((Blocker / "ZIVAZU.desktop").string(), "/opt/zivazu"));
  EXPECT_EQ(ReadFileBytes(Blocker), "a file where the folder should be");
}

TEST(RemoveAutostartEntry, DeletesOnlyTheEntryAndAcceptsAMissingOne) {
  const TTempDir Dir;
  const fs::path Neighbour = Dir.Write("autostart/other.desktop", "x");
  const fs::path Entry = Dir.Write("autostart/ZIVAZU.desktop", "[Desktop Entry]\nExec=/opt/zivazu\n");
  EXPECT_TRUE(RemoveAutostartEntry(Entry.string()));
  EXPECT_FALSE(fs::exists(Entry));
  EXPECT_TRUE(fs::exists(Neighbour));
  // The goal is that no entry exists, so a second removal succeeds, and so does one whose folder
  // is missing.
  EXPECT_TRUE(RemoveAutostartEntry(Entry.string()));
  EXPECT_TRUE(RemoveAutostartEntry((Dir.Path() / "no-folder" / "ZIVAZU.desktop").string()));
}
