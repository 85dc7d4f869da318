// The part records that readings of batch files yielded, kept between requests: each answer
// is kept with the state of the file it was read from and given again only while the file
// holds those bytes, by the rule of kept_file_state.h. A file read broken keeps nothing and
// is read at every question, as when nothing is kept.
//
// Memory: the answers used least recently are dropped once those kept pass a number of
// bytes. A question names one part and the texts its page shows, so an answer is small
// (hundreds of bytes) and a limit in bytes holds whatever the texts are; the parts asked
// about lately, usually those of the few batches being cut, stay.
#pragma once

#include <cstddef>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "production/batch_part_reader.h"
#include "production/kept_file_state.h"

// The default of the keeper's limit: 16 MiB.
constexpr size_t DefaultKeptBatchBytes = size_t{16} << 20;

class TBatchPartsKeeper {
 public:
  TBatchPartsKeeper(const TKeptFileRule& ARule, size_t AMaxBytes) : FRule(ARule), FMaxBytes(AMaxBytes) {}
  const TKeptFileRule& Rule() const { return FRule; }

  // The key of a question: the part's ids and the names of the texts asked for.
  static std::string KeyOf(const TPartRef& AIds, const TPartTextNames& ANames);

  // The answer kept for AKey, when it was read from AFile (opened just now with identity
  // AIdentity) as it is; null otherwise.
  std::shared_ptr<const TBatchPartYield> Find(const std::string& AKey, const TOpenedFile& AFile,
                                              const TFileIdentity& AIdentity);
  // Keeps AYield, read from a file in the state AState.
  void Keep(const std::string& AKey, const TBatchPartYield& AYield, const TReadFileState& AState);

  // The bytes kept now, for tests and measurements.
  size_t KeptBytes() const;

 private:
  struct TKept {
    std::string Key;
    TBatchPartYield Yield;
    TReadFileState State;
    size_t Bytes = 0;
  };
  using TList = std::list<std::shared_ptr<TKept>>;

  void Drop(TList::iterator AAt);

  const TKeptFileRule& FRule;
  const size_t FMaxBytes;
  mutable std::mutex FMutex;
  TList FUsed;  // the most recently used first
  std::unordered_map<std::string, TList::iterator> FByKey;
  size_t FBytes = 0;
};
