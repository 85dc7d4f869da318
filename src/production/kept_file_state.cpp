#include "production/kept_file_state.h"

#include <algorithm>
#include <utility>

#include "platform/files/file_open.h"

TKeptFileRule::TKeptFileRule(std::string AClockFolder, const char* AStampName, const TKeptFileOptions& AOptions)
    : FClockFolder(std::move(AClockFolder)), FStampName(AStampName), FOptions(AOptions) {}

int64_t TKeptFileRule::InSteps(int64_t ANs) const {
  const int64_t Step = std::max<int64_t>(FOptions.TimeStepNs, 1);
  return ANs - ((ANs % Step) + Step) % Step;
}

bool TKeptFileRule::IdentityOf(const TOpenedFile& AFile, TFileIdentity& AIdentity) const {
  if (!FileIdentityOf(AFile, AIdentity)) return false;
  AIdentity.ModifiedNs = InSteps(AIdentity.ModifiedNs);
  AIdentity.ChangedNs = InSteps(AIdentity.ChangedNs);
  return true;
}

bool TKeptFileRule::ChangedBeforeNow(const TOpenedFile& AFile, const TFileIdentity& AIdentity) const {
  int64_t Now = 0;
  return FOptions.TrustChangeTime && ChangeTimeTrusted(AFile) &&
         FileSystemTimeNow(FClockFolder, FStampName, AIdentity.Device, Now) &&
         AIdentity.ChangedNs < InSteps(Now) - FOptions.SettlingNs;
}

// The clock is read before the bytes: a change after that moment moves the change time to
// it or beyond.
bool TKeptFileRule::Holds(TReadFileState& AState, const TOpenedFile& AFile, const TFileIdentity& AIdentity) const {
  if (!(AState.Identity == AIdentity)) return false;
  if (AState.Trusted.load(std::memory_order_acquire)) return true;
  const bool Older = ChangedBeforeNow(AFile, AState.Identity);
  TContentDigest Digest;
  if (!DigestOfFile(AFile, Digest) || Digest != AState.Digest) return false;
  if (Older) AState.Trusted.store(true, std::memory_order_release);
  return true;
}

TKeptFileReading::TKeptFileReading(const TKeptFileRule& ARule, const TOpenedFile& AFile,
                                   const TFileIdentity& AIdentity)
    : FRule(ARule), FIdentity(AIdentity), FTrusted(ARule.ChangedBeforeNow(AFile, AIdentity)) {
  // A yield is kept only of bytes that stood still while they were read: the bytes the
  // reader took are compared with the file after the reading.
  if (!FTrusted) FRead = std::make_unique<TContentDigester>();
}

bool TKeptFileReading::End(const TOpenedFile& AReopened, TReadFileState& AState) {
  AState.Identity = FIdentity;
  AState.Trusted.store(FTrusted, std::memory_order_release);
  if (FTrusted) return true;
  TContentDigest Read;
  TFileIdentity Now;
  return FTookAll && FRead->Finish(Read) && FRule.IdentityOf(AReopened, Now) && Now == FIdentity &&
         DigestOfFile(AReopened, AState.Digest) && AState.Digest == Read;
}
