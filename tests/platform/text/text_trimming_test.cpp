// The two trimming rules side by side: the same texts, trimmed the settings' way and the
// HTTP way, so that a merge of the two shows at once.
#include "platform/text/text_trimming.h"

#include <gtest/gtest.h>

#include <string>

TEST(TextTrimming, SettingsBlanksAndHttpWhiteSpaceDifferWhereTabsAndSpacesAlternate) {
  struct TCase {
    const char* Name;
    std::string In, Blanks, SpacesAndTabs;
  };
  const TCase Cases[] = {
      {"empty", "", "", ""},
      {"only blanks", " \t \t ", "", ""},
      {"space tab space", " \t a \t ", "a", "a"},
      {"tab space tab", "\t \ta\t \t", "\ta\t", "a"},
      {"space tab space tab", " \t \tb", "\tb", "b"},
      {"inside blanks stay", "  a \t b  ", "a \t b", "a \t b"},
      {"other white space stays", "\r\v a\xC2\xA0\n", "\r\v a\xC2\xA0\n", "\r\v a\xC2\xA0\n"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    EXPECT_EQ(TrimBlanks(Case.In), Case.Blanks);
    EXPECT_EQ(TrimSpacesAndTabs(Case.In), Case.SpacesAndTabs);
  }
}
