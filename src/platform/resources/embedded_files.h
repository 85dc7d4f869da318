// Pictures compiled into the executable from the files under assets/.
#pragma once

#include <string_view>
#include <vector>

struct TEmbeddedFile {
  std::string_view Name;  // the file name, e.g. "pattern_x.png"
  std::string_view Bytes;
};

const std::vector<TEmbeddedFile>& AllEmbeddedFiles();
// The bytes of the embedded file of that name; empty when there is none.
std::string_view EmbeddedFile(std::string_view AName);
