/*
 * Text is cut by finding the bounds of the part to keep; TrimSpacesAndTabs alone returns a view,
 * valid only while the caller's text lives.
 */
#include "platform/text/text_trimming.h"

std::string TrimChar(std::string_view S, char ACh) {
  const size_t First = S.find_first_not_of(ACh);
  if (First == std::string_view::npos) return {};
  const size_t Last = S.find_last_not_of(ACh);
  return std::string(S.substr(First, Last - First + 1));
}

// Space, tab, space, tab, "x" comes out as tab, "x": the last pass takes spaces only.
std::string TrimBlanks(std::string_view S) { return TrimChar(TrimChar(TrimChar(S, ' '), '\t'), ' '); }

std::string_view TrimSpacesAndTabs(std::string_view S) {
  const size_t First = S.find_first_not_of(" \t");
  if (First == std::string_view::npos) return {};
  return S.substr(First, S.find_last_not_of(" \t") - First + 1);
}

std::string StripComment(std::string_view S) {
  const size_t Comment = S.find("//");
  return std::string(Comment == std::string_view::npos ? S : S.substr(0, Comment));
}
