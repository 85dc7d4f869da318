// The part pictures drawn lately, kept while the server serves: a picture depends on the
// part's record alone (the textures and fonts are fixed for the program's life), so the
// bytes of the record are its key, and a part drawn once is sent again without drawing.
// The pictures used least recently are dropped beyond a few; a picture is some 100 KB.
#pragma once

#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "production/batch_part_reader.h"

using TPictureRenderer = std::function<std::string(const TPartSchemeParams&)>;

// The key of a record: every field's bytes, each text with its length before it.
std::string PictureKeyOf(const TPartSchemeParams& ARecord);

class TKeptPictures {
 public:
  // At most AMaxPictures pictures of AMaxBytes bytes in all.
  explicit TKeptPictures(size_t AMaxPictures = 32, size_t AMaxBytes = size_t{8} << 20)
      : FMaxPictures(AMaxPictures), FMaxBytes(AMaxBytes) {}

  // The picture of ARecord: the kept one, or ARender's, which is kept unless empty (a
  // picture that could not be drawn is drawn again next time).
  std::string PngOf(const TPartSchemeParams& ARecord, const TPictureRenderer& ARender);

  size_t KeptCount() const;

 private:
  struct TKept {
    std::string Key;
    std::shared_ptr<const std::string> Png;
  };
  using TList = std::list<TKept>;

  const size_t FMaxPictures, FMaxBytes;
  mutable std::mutex FMutex;
  TList FUsed;  // the most recently used first
  std::unordered_map<std::string, TList::iterator> FByKey;
  size_t FBytes = 0;
};

// ARender with its pictures kept in a TKeptPictures of its own.
TPictureRenderer KeepingPictures(TPictureRenderer ARender);
