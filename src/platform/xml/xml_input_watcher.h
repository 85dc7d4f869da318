// Lets the caller of a reader see the bytes the reader takes from its file: each byte once,
// in order from the file's start, as the parser gets them.
#pragma once

#include <string_view>

class TXmlInputWatcher {
 public:
  // The next bytes the reader took from the file.
  virtual void Took(std::string_view ABytes) = 0;
  // The reader found no byte after those it took: it read the file to its end.
  virtual void TookAll() = 0;

 protected:
  ~TXmlInputWatcher() = default;
};
