// Settings text into the settings store, written back and read again.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "settings/ini_store.h"

// Compares no results: an input fails only by crashing, hanging or tripping a sanitizer in one of
// the store's calls.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  TINI Ini;
  std::istringstream Input(std::string(reinterpret_cast<const char*>(AData), ASize));
  Ini.LoadFromStream(Input);

  std::ostringstream Saved;
  Ini.SaveToStream(Saved);
  TINI Reread;
  std::istringstream SavedInput(Saved.str());
  Reread.LoadFromStream(SavedInput);
  Reread.AssignToString();

  TINI Copy;
  Ini.AssignTo(Copy);
  std::vector<std::string> Lines;
  Copy.AssignToStrings(Lines);
  // Look-ups and removals by the names the text itself uses.
  std::string Group;
  // Lines is a separate list, so deleting from Copy does not disturb this loop.
  for (const std::string& Line : Lines) {
    // "[a]" selects group "a"; "[]" is too short and leaves Group unchanged.
    if (Line.size() > 2 && Line.front() == '[' && Line.back() == ']') {
      Group = Line.substr(1, Line.size() - 2);
    } else if (const size_t Equals = Line.find('='); Equals != std::string::npos) {
      // The name ends at the first "=", so "a=b=c" looks up "a".
      Copy.ReadValue(Group, Line.substr(0, Equals));
      Copy.DeleteValue(Group, Line.substr(0, Equals));
    }
  }
  Copy.HaveGroups();
  // Group is the last header seen, or empty if there was none.
  Copy.DeleteGroup(Group);
  Copy.AssignToString();
  return 0;
}
