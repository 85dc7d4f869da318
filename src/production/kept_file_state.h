// What a reading of a file yields, kept between requests, answers only while the file is
// provably the bytes that were read. The rule is the same for every file kept from:
//
// Every question opens the file and asks the system for its identity (device, file
// number, size, modification and change time). What was read from a file of the same
// identity answers, provided the identity alone tells the file's state: the file system's
// change time is trusted and the file's change time was older than the moment the reading
// began by a settling time, on the file system's own clock (a file changed later within the
// same tick of that clock keeps its times; and a write moves the times as it begins, before
// its bytes are in place, so a writer held up in between changes the bytes after their
// times). Otherwise it answers only while a digest of the file's bytes equals the digest of
// the bytes it was read from, and becomes trusted once a check finds the change time older
// than the moment of that check by the settling time.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/files/file_identity.h"
#include "platform/tls/content_digest.h"
#include "platform/xml/xml_input_watcher.h"

class TOpenedFile;

struct TKeptFileOptions {
  // The file system's times seen in steps of this many nanoseconds, as a file system of that
  // granularity writes them (FAT 2 s, older ext3 1 s): every change within one step keeps
  // the times. 1: as the system tells them.
  int64_t TimeStepNs = 1;
  // False: no time is trusted, and every answer checks the file's digest, as on Windows.
  bool TrustChangeTime = true;
  // How long after its change time a file's bytes are taken as settled: longer than a
  // write takes, a writer held up by a busy machine included.
  int64_t SettlingNs = 1'000'000'000;
};

// The state of a file that something kept was read from.
struct TReadFileState {
  TFileIdentity Identity;
  TContentDigest Digest;  // of the bytes read, where the identity alone did not tell them
  std::atomic<bool> Trusted{false};
};

// The rule above, for the files of one folder tree. AClockFolder + AStampName is the
// stamp file touched to read the file system's clock.
class TKeptFileRule {
 public:
  TKeptFileRule(std::string AClockFolder, const char* AStampName, const TKeptFileOptions& AOptions);

  // The identity of the open file, its times as the rule compares them.
  bool IdentityOf(const TOpenedFile& AFile, TFileIdentity& AIdentity) const;
  // Whether AState holds the bytes of AFile, opened just now with identity AIdentity.
  bool Holds(TReadFileState& AState, const TOpenedFile& AFile, const TFileIdentity& AIdentity) const;
  // Whether the change time of AIdentity lies before now on the file system's clock, by the
  // settling time at least.
  bool ChangedBeforeNow(const TOpenedFile& AFile, const TFileIdentity& AIdentity) const;

 private:
  int64_t InSteps(int64_t ANs) const;

  const std::string FClockFolder;
  const char* const FStampName;
  const TKeptFileOptions FOptions;
};

// One reading of a file whose yield is to be kept: made before the bytes are read, asked
// after they were. Where the file's times do not tell its state, the reader hands every
// byte it takes to Watcher(), and the yield is kept of exactly those bytes, when they are
// the whole file as it stands after the reading.
class TKeptFileReading final : private TXmlInputWatcher {
 public:
  TKeptFileReading(const TKeptFileRule& ARule, const TOpenedFile& AFile, const TFileIdentity& AIdentity);
  // What the reader is to hand every byte it takes to; null when the file's times tell its
  // state, and the bytes need no digest.
  TXmlInputWatcher* Watcher() { return FRead ? this : nullptr; }
  // After the reading: fills AState, the state to keep the yield by, and answers true, when
  // the bytes stood still while they were read: the reader read the file to its end, and
  // the bytes it took are the file's. AReopened: the file opened again after the reading.
  bool End(const TOpenedFile& AReopened, TReadFileState& AState);

 private:
  void Took(std::string_view ABytes) override { FRead->Add(ABytes); }
  void TookAll() override { FTookAll = true; }

  const TKeptFileRule& FRule;
  TFileIdentity FIdentity;
  bool FTrusted = false;
  std::unique_ptr<TContentDigester> FRead;  // of the bytes the reader took
  bool FTookAll = false;
};
