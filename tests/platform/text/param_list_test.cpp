#include "platform/text/param_list.h"

#include <gtest/gtest.h>

// A name is found in any letter case, whole: the first line of that name counts, a line
// without "=" has no name, and the value is the text after the first "=".
TEST(ParamList, FindsTheFirstLineOfTheNameInAnyLetterCase) {
  TParamList Params;
  Params.Lines = {"PartBC=A17", "partbcx=1", "Part=2",      "noequals",    "Číslo=3", "Partě=8",
                  "BatchNumber=", "PARTID=5=6", "partbc=late", "=empty name"};
  struct TCase {
    const char* Name;
    int Index;
    const char* Value;
  };
  const TCase Cases[] = {
      {"PARTBC", 0, "A17"},  {"partBC", 0, "A17"},   {"PartBCx", 1, "1"},   {"Part", 2, "2"},
      {"Par", -1, ""},       {"PartB", -1, ""},      {"PartBCxy", -1, ""},  {"čÍSLO", 4, "3"},
      {"Číslo ", -1, ""},    {"PARTĚ", 5, "8"},      {"noequals", -1, ""},  {"BatchNumber", 6, ""},
      {"PartID", 7, "5=6"},  {"", 9, "empty name"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    EXPECT_EQ(Params.IndexOfName(Case.Name), Case.Index);
    EXPECT_EQ(Params.Value(Case.Name), Case.Value);
  }
}
