// The pages with placeholders, prepared for expansion and kept while the server serves.
// A page is read whole at every request anyway; one prepared from the very same bytes is
// expanded without being decoded, split into lines and searched for its placeholders
// again, and any other bytes are prepared anew. So an answer is always that of the page as
// the request read it: a page rewritten in place, with its size and times put back, is
// seen by the next request, without any rule about the file's times.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "http/page_template.h"
#include "platform/text/unicode_text.h"

// A page's bytes decoded by their byte-order mark and split into lines, with its
// placeholders found.
struct TPreparedPage {
  explicit TPreparedPage(std::string_view ABytes);
  explicit TPreparedPage(TDecodedText AText);
  TTextEncoding Encoding;
  TPageTemplate Template;
};

class TPreparedPages {
 public:
  // At most AMaxPages pages of at most AMaxPageBytes bytes each are kept.
  explicit TPreparedPages(size_t AMaxPages = 16, size_t AMaxPageBytes = 256 * 1024)
      : FMaxPages(AMaxPages), FMaxPageBytes(AMaxPageBytes) {}

  // The page ADocument read as ABytes: the one kept for it when it was prepared from the
  // same bytes, otherwise prepared now (and kept, replacing the page used least recently
  // when all places are taken).
  std::shared_ptr<const TPreparedPage> PageOf(const std::string& ADocument, std::string_view ABytes);

  size_t KeptCount() const;

 private:
  struct TKept {
    std::string Document;
    std::shared_ptr<const std::string> Bytes;
    std::shared_ptr<const TPreparedPage> Page;
    uint64_t LastUse = 0;
  };

  const size_t FMaxPages, FMaxPageBytes;
  mutable std::mutex FMutex;
  std::vector<TKept> FPages;
  uint64_t FUses = 0;
};
