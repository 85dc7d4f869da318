/*
 * Checks the ini store: trimming and comment cutting, reading text into groups, looking up values,
 * and loading and saving files. A group keeps whole lines, which are split into name and value
 * when one is asked for, so many tests simply compare the text written back. Writing ends each
 * line with CR LF and puts an empty line between groups. Loading a file adds to what the store
 * already holds, so two files merge, while assigning one store to another replaces the target's
 * content.
 */
#include "settings/ini_store.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "platform/text/unicode_text.h"
#include "platform/text/text_trimming.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

std::string Rewritten(const std::string& AText) {
  TINI Ini;
  Ini.AssignFromString(AText);
  return Ini.AssignToString();
}

}  // namespace

TEST(TextTrimming, BlanksAreSpacesTabsSpacesAtEachEnd) {
  struct TCase {
    const char* Name;
    std::string In, Out;
  };
  const TCase Cases[] = {
      {"empty", "", ""},
      {"only spaces", "   ", ""},
      {"space tab space lose all three", " \t a \t ", "a"},
      {"tab space tab keeps its second tab", "\t \ta\t \t", "\ta\t"},
      {"inside blanks stay", "  a \t b  ", "a \t b"},
      {"other white space untouched", "\r\v a\xC2\xA0", "\r\v a\xC2\xA0"},
  };
  // Each end loses spaces, then tabs, then spaces, in one round and not in a loop. In the fourth
  // row the leading tab and space go and the next tab stays.
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    EXPECT_EQ(TrimBlanks(Case.In), Case.Out);
  }
  EXPECT_EQ(TrimChar("xxaxbxx", 'x'), "axb");
  EXPECT_EQ(TrimChar("xxx", 'x'), "");
}

TEST(TextTrimming, CommentCutsAtFirstDoubleSlashEvenInsideQuotes) {
  EXPECT_EQ(StripComment("Port=8080 // default"), "Port=8080 ");
  EXPECT_EQ(StripComment("Url=\"http://host\""), "Url=\"http:");
  EXPECT_EQ(StripComment("a/b=/c/"), "a/b=/c/");
}

// A line is a header just when [ opens it and ] ends it, so a blank or comment beside it makes it
// an ordinary line, dropped for lack of an = sign. The = is looked for before the comment is cut:
// "// note=1" passes and is then cut to an empty line. Repeated headers, compared without case,
// add to the first group.
TEST(IniParsing, TextIsReadIntoGroupsAndWrittenBack) {
  struct TCase {
    const char* Name;
    std::string In, Out;
  };
  const TCase Cases[] = {
      {"lines before the first header are ignored", "a=1\r\n[S]\r\nb=2", "[S]\r\nb=2\r\n"},
      {"lines without = are ignored", "[S]\r\njunk\r\n\r\na=1\r\n", "[S]\r\na=1\r\n"},
      {"space around a header or a comment after it: no header, lines stay in the group",
       "[A]\r\nx=1\r\n [B]\r\ny=2\r\n[C] \r\nz=3\r\n[D]//c\r\nw=4\r\n", "[A]\r\nx=1\r\ny=2\r\nz=3\r\nw=4\r\n"},
      {"a failed header with no group before it", " [B]\r\ny=2\r\n", ""},
      {"[] is ignored and does not end the group", "[A]\r\n[]\r\nx=1\r\n[x]\r\ny=2",
       "[A]\r\nx=1\r\n\r\n[x]\r\ny=2\r\n"},
      {"headers differing in case merge into the first",
       "[Server]\r\na=1\r\n[Other]\r\nb=2\r\n[SERVER]\r\nc=3\r\n[čáp]\r\nd=4\r\n[ČÁP]\r\ne=5",
       "[Server]\r\na=1\r\nc=3\r\n\r\n[Other]\r\nb=2\r\n\r\n[čáp]\r\nd=4\r\ne=5\r\n"},
      {"header names are not trimmed", "[ S ]\r\na=1", "[ S ]\r\na=1\r\n"},
      {"comments are cut, a comment line with = stays as an empty line",
       "[S]\r\nPort=8080 // default\r\nUrl=http://x\r\n// note=1\r\nlast=1", "[S]\r\nPort=8080\r\nUrl=http:\r\n\r\nlast=1\r\n"},
      {"blanks at the ends are trimmed, inside ones kept", "[S]\r\n \t x = 1 \t\r\n\t \ty=2",
       "[S]\r\nx = 1\r\n\ty=2\r\n"},
      {"CR, LF and CR LF break lines, NUL ends the text", std::string("[S]\ra=1\nb=2\r\nc=3\0d=4", 21),
       "[S]\r\na=1\r\nb=2\r\nc=3\r\n"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    EXPECT_EQ(Rewritten(Case.In), Case.Out);
  }
}

// The line is split at its first = with no trimming around it: "Port = 8080" has the name "Port "
// with a blank and the value " 8080", so asking for "Port" finds nothing. Of two equal names the
// first wins, and a missing group or name reads as empty text.
TEST(IniParsing, ValuesAreReadByWholeNameIgnoringCase) {
  TINI Ini;
  Ini.AssignFromString("[Server]\nPort = 8080\nIP= 10.0.0.1\nName=a=b\nDup=first\nDUP=second\nEmpty=\n");
  struct TCase {
    const char* Group;
    const char* Name;
    const char* Value;
  };
  const TCase Cases[] = {
      {"Server", "Port", ""},          {"Server", "Port ", " 8080"}, {"server", "ip", " 10.0.0.1"},
      {"SERVER", "name", "a=b"},       {"Server", "dup", "first"},   {"Server", "Empty", ""},
      {"Missing", "IP", ""},           {"Server", "Missing", ""},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(std::string(Case.Group) + "/" + Case.Name);
    EXPECT_EQ(Ini.ReadValue(Case.Group, Case.Name), Case.Value);
  }
}

TEST(IniStore, GroupsAreCreatedFoundAndDeleted) {
  TINI Ini;
  // True for a store without groups; a named group turns it false.
  EXPECT_TRUE(Ini.HaveGroups());
  TINI::TValueList& First = Ini.CreateGroup("First");
  EXPECT_FALSE(Ini.HaveGroups());
  // The list handed out stays valid while further groups are added.
  for (int I = 0; I < 20; ++I) Ini.CreateGroup("G" + std::to_string(I));
  First.Lines.push_back("Key=Value");
  EXPECT_EQ(&Ini.CreateGroup("FIRST"), &First);
  EXPECT_EQ(Ini.FindGroup("first"), &First);
  EXPECT_EQ(Ini.ReadValue("First", "key"), "Value");

  // First refers to the deleted group from here on and must not be used again.
  Ini.DeleteGroup("first");
  EXPECT_EQ(Ini.FindGroup("First"), nullptr);
  Ini.DeleteGroup("absent");
  Ini.CreateGroup("First");
  std::vector<std::string> Lines;
  Ini.AssignToStrings(Lines);
  EXPECT_EQ(Lines.back(), "[First]");  // re-created at the end, empty

  Ini.Clear();
  EXPECT_TRUE(Ini.HaveGroups());
  EXPECT_EQ(Ini.AssignToString(), "");
}

TEST(IniStore, HaveGroupsAcceptsOnlyOneUnnamedGroup) {
  TINI Ini;
  Ini.CreateGroup("");
  EXPECT_TRUE(Ini.HaveGroups());
  // The unnamed group is written as [], which reading ignores, so it does not come back as a
  // group.
  EXPECT_EQ(Ini.AssignToString(), "[]\r\n");
  Ini.CreateGroup("A");
  EXPECT_FALSE(Ini.HaveGroups());
}

// One call removes one line, the first whose name matches without case: A deletes a=1 and leaves
// A=3. An absent name or group changes nothing.
TEST(IniStore, DeleteValueRemovesOnlyTheFirstMatchingLine) {
  TINI Ini;
  Ini.AssignFromString("[S]\na=1\nb=2\nA=3\nb=4\n");
  Ini.DeleteValue("s", "A");
  EXPECT_EQ(Ini.AssignToString(), "[S]\r\nb=2\r\nA=3\r\nb=4\r\n");
  Ini.DeleteValue("S", "b");
  EXPECT_EQ(Ini.AssignToString(), "[S]\r\nA=3\r\nb=4\r\n");
  Ini.DeleteValue("S", "absent");
  Ini.DeleteValue("absent", "A");
  EXPECT_EQ(Ini.AssignToString(), "[S]\r\nA=3\r\nb=4\r\n");
}

TEST(IniStore, AssignToStringsReplacesTheTargetList) {
  TINI Ini;
  Ini.AssignFromStrings({"[A]", "x=1", "[B]", "y=2"});
  std::vector<std::string> Lines = {"old"};
  Ini.AssignToStrings(Lines);
  EXPECT_EQ(Lines, (std::vector<std::string>{"[A]", "x=1", "", "[B]", "y=2"}));
}

TEST(IniStore, AssignToCopiesThroughTheSettingsText) {
  TINI Source;
  Source.AssignFromString("[A]\nx=1\n");
  Source.CreateGroup("A").Lines.push_back("no equals sign");
  Source.CreateGroup("").Lines.push_back("z=9");

  TINI Dest;
  Dest.AssignFromString("[Old]\nq=1\n");
  Source.AssignTo(Dest);
  // Lines without "=" do not survive the text; the unnamed group's "[]" is no header,
  // so its lines end up in the group before it.
  EXPECT_EQ(Dest.AssignToString(), "[A]\r\nx=1\r\nz=9\r\n");

  // Copying a store onto itself must take its text before clearing the target, or x would be lost.
  Source.AssignTo(Source);
  EXPECT_EQ(Source.ReadValue("A", "x"), "1");
}

TEST(IniStore, StreamsAreReadAndWrittenFromTheCurrentPosition) {
  // "skipped" is 7 characters, so reading starts at [S]. The bytes 9A 9D are š and ť in
  // Windows-1250, and saving writes the same bytes after the text already in the stream.
  std::istringstream In("skipped[S]\r\nName=\x9A\x9D\r\n");
  In.seekg(7);
  TINI Ini;
  Ini.LoadFromStream(In);
  EXPECT_EQ(Ini.ReadValue("S", "Name"), "šť");

  std::ostringstream Out;
  Out << "head:";
  Ini.SaveToStream(Out);
  EXPECT_EQ(Out.str(), "head:[S]\r\nName=\x9A\x9D\r\n");
}

TEST(IniFiles, ByteOrderMarkSelectsTheEncoding) {
  const std::string Text = "[Čísla]\r\nJméno=Žluťoučký kůň\r\n";
  struct TCase {
    const char* Name;
    std::string Bytes;
  };
  const TCase Cases[] = {
      {"ansi", "[\xC8\xEDsla]\r\nJm\xE9no=\x8Elu\x9Dou\xE8k\xFD k\xF9\xF2\r\n"},
      {"utf8", "\xEF\xBB\xBF" + Text},
      {"utf16le", "\xFF\xFE" + Utf8ToUtf16(Text, false)},
      {"utf16be", "\xFE\xFF" + Utf8ToUtf16(Text, true)},
  };
  TTempDir Dir;
  // Without a mark the bytes are read as Windows-1250. The lookup uses lower case for Č and J, so
  // letters outside ASCII must match without case too.
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TINI Ini;
    ASSERT_TRUE(Ini.LoadFromFile(Dir.Write(Case.Name, Case.Bytes).string()));
    EXPECT_EQ(Ini.ReadValue("čísla", "jméno"), "Žluťoučký kůň");
  }
}

TEST(IniFiles, LoadingASecondFileMerges) {
  TTempDir Dir;
  const fs::path First = Dir.Write("first.ini", "[Common]\r\nDataDir=C1\r\n[Only1]\r\na=1\r\n");
  const fs::path Second = Dir.Write("second.ini", "[COMMON]\r\nDataDir=C2\r\nExportDir=E2\r\n[Only2]\r\nb=2\r\n");
  TINI Ini;
  ASSERT_TRUE(Ini.LoadFromFile(First.string()));
  ASSERT_TRUE(Ini.LoadFromFile(Second.string()));
  // [COMMON] joins [Common], and both DataDir lines stay, so the file loaded first decides the
  // value: C1.
  EXPECT_EQ(Ini.AssignToString(),
            "[Common]\r\nDataDir=C1\r\nDataDir=C2\r\nExportDir=E2\r\n\r\n[Only1]\r\na=1\r\n\r\n[Only2]\r\nb=2\r\n");
  EXPECT_EQ(Ini.ReadValue("common", "DataDir"), "C1");
}

TEST(IniFiles, FailedLoadReturnsFalseAndKeepsTheStore) {
  TTempDir Dir;
  fs::create_directory(Dir.Path() / "folder.ini");
  const std::string Names[] = {"", Dir.Dir() + "missing.ini", Dir.Dir() + "folder.ini"};
  for (const std::string& Name : Names) {
    SCOPED_TRACE(Name);
    TINI Ini;
    Ini.AssignFromString("[Kept]\na=1\n");
    EXPECT_FALSE(Ini.LoadFromFile(Name));
    EXPECT_EQ(Ini.AssignToString(), "[Kept]\r\na=1\r\n");
  }
}

TEST(IniFiles, SaveReplacesTheFileInTheAnsiCodePage) {
  TTempDir Dir;
  // 500 bytes, longer than the new text, so a save that did not replace the file whole would leave
  // x characters at the end.
  const fs::path Target = Dir.Write("out.ini", std::string(500, 'x'));
  fs::permissions(Target, fs::perms::owner_read | fs::perms::owner_write);
  TINI Ini;
  Ini.CreateGroup("Sekce").Lines = {"Název=čeština", "Znak=\xE6\x97\xA5"};  // the last cannot be held
  Ini.CreateGroup("Další");
  ASSERT_TRUE(Ini.SaveToFile(Target.string()));

  const std::string Bytes = ReadFileBytes(Target);
  // The literal is split after E8 because the following e is a hex digit and would be read into
  // the escape.
  EXPECT_EQ(Bytes, "[Sekce]\r\nN\xE1zev=\xE8" "e\x9Atina\r\nZnak=?\r\n\r\n[Dal\x9A\xED]\r\n");
  if (SystemHasPermissionBits()) {
    EXPECT_EQ(fs::status(Target).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  }

  TINI Reloaded;
  ASSERT_TRUE(Reloaded.LoadFromFile(Target.string()));
  EXPECT_EQ(Reloaded.ReadValue("SEKCE", "název"), "čeština");
  // One entry in the directory shows that no helper file is left after the save.
  EXPECT_EQ(std::distance(fs::directory_iterator(Dir.Path()), fs::directory_iterator()), 1);
}

TEST(IniFiles, EmptyStoreSavesAnEmptyFile) {
  TTempDir Dir;
  const std::string Target = Dir.Dir() + "empty.ini";
  EXPECT_TRUE(TINI().SaveToFile(Target));
  ASSERT_TRUE(fs::exists(Target));
  EXPECT_EQ(fs::file_size(Target), 0u);
}

TEST(IniFiles, FailedSaveReturnsFalseAndLeavesNothingBehind) {
  TTempDir Dir;
  fs::create_directory(Dir.Path() / "folder.ini");
  // A folder with something in it cannot be replaced by a file, so the save onto it has to fail,
  // and the folder must still hold its content afterwards.
  fs::create_directory(Dir.Path() / "folder.ini" / "inside");
  TINI Ini;
  Ini.AssignFromString("[S]\na=1\n");
  EXPECT_FALSE(Ini.SaveToFile(""));
  EXPECT_FALSE(Ini.SaveToFile(Dir.Dir() + "no/such/folder.ini"));
  EXPECT_FALSE(Ini.SaveToFile(Dir.Dir() + "folder.ini"));
  EXPECT_TRUE(fs::is_directory(Dir.Path() / "folder.ini" / "inside"));
  EXPECT_EQ(std::distance(fs::directory_iterator(Dir.Path()), fs::directory_iterator()), 1);
}
