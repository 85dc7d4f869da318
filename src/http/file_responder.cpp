#include "http/file_responder.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "http/file_responder_testing.h"
#include "http/prepared_pages.h"
#include "http/page_template.h"
#include "http/station_page.h"
#include "platform/files/file_identity.h"
#include "platform/files/file_open.h"
#include "platform/text/ascii_case.h"
#include "platform/text/unicode_text.h"

namespace {

// Lists of extension keys: every member stands between two "|".
constexpr std::string_view PageExtensions = "|HTM|";
constexpr std::string_view ImageExtensions = "|JPG|PNG|ICO|";
constexpr std::string_view StyleSheetExtensions = "|CSS|";
constexpr std::string_view PlaceholderOpening = "<%brnr=";
// A page up to this size is read on the connection loop when it needs no expansion.
constexpr uint64_t QuickPageLimit = 256 * 1024;

bool InList(std::string_view AList, const std::string& AKey) { return AList.find(AKey) != std::string_view::npos; }

std::string ContentTypeOfKey(const std::string& AKey) {
  // "image" without a subtype is deliberate: the pictures have always gone out so, and
  // browsers take the picture's kind from its bytes.
  if (InList(ImageExtensions, AKey)) return "image";
  if (InList(StyleSheetExtensions, AKey)) return "text/css";
  return {};
}

// Pages in a single-byte encoding or UTF-8 hold the opening of a placeholder as the same
// ASCII bytes, so a page without them has nothing to expand. The opening is looked for by
// its "%", which pages hold rarely, rather than by its "<", which begins every tag.
bool MayHoldPlaceholders(std::string_view ABytes) {
  const bool Utf16 = ABytes.substr(0, 2) == "\xFF\xFE" || ABytes.substr(0, 2) == "\xFE\xFF";
  if (Utf16) return true;
  for (size_t At = ABytes.find('%', 1); At != std::string_view::npos; At = ABytes.find('%', At + 1)) {
    if (ABytes.substr(At - 1, PlaceholderOpening.size()) == PlaceholderOpening) return true;
  }
  return false;
}

// Rewrites the page when at least one placeholder was replaced: the same encoding and
// mark, CR LF after every line. Otherwise, or when anything fails, the bytes stay.
void ExpandPage(std::string& ABytes, TIdHTTPRequestInfo& ARequestInfo, const TPageServing& APage) {
  if (!MayHoldPlaceholders(ABytes)) return;
  try {
    // Filled in like the ids a look-up finds: a request parameter of that name comes first.
    if (!APage.HTTPSPort.empty() && ARequestInfo.Params.Value("HTTPSPort").empty())
      ARequestInfo.Params.SetValue("HTTPSPort", APage.HTTPSPort);
    // Look-up takes the first line of a name, so every line the request brought goes first.
    while (ARequestInfo.Params.IndexOfName("AuthorityFingerprint") >= 0)
      ARequestInfo.Params.SetValue("AuthorityFingerprint", "");
    ARequestInfo.Params.SetValue("AuthorityFingerprint", APage.AuthorityFingerprint);
    const std::shared_ptr<const TPreparedPage> Page = APage.PreparedPages
                                                          ? APage.PreparedPages->PageOf(ARequestInfo.Document, ABytes)
                                                          : std::make_shared<const TPreparedPage>(ABytes);
    if (Page->Template.PlaceholderCount() <= 0) return;
    TPageLookups Lookups(APage.XMLDataDir, APage.IndexReadObserver, APage.BatchReadObserver);
    std::optional<TStationPage> Stations;
    if (APage.Stations) Lookups.Extension = &Stations.emplace(*APage.Stations, ARequestInfo);
    ABytes = EncodeWithByteOrderMark(Page->Template.ExpandedText(ARequestInfo, Lookups), Page->Encoding);
  } catch (const std::exception& AError) {
    // The page goes out as far as it was rewritten: here, as it was read.
    if (APage.Warn) APage.Warn("page " + ARequestInfo.Document + " sent unexpanded: " + AError.what());
  } catch (...) {
    if (APage.Warn) APage.Warn("page " + ARequestInfo.Document + " sent unexpanded: unknown error");
  }
}

// A file sent as it stands, straight from the descriptor opened below its root, so the
// length announced stays the length of what was opened.
class TOpenedFileStream : public TContentStream {
 public:
  explicit TOpenedFileStream(TOpenedFile AFile) : FFile(std::move(AFile)) {}
  uint64_t Size() const override { return FFile.Size(); }
  size_t ReadAt(uint64_t AOffset, char* ABuffer, size_t ACapacity) const override {
    const int64_t Count = FFile.ReadAt(AOffset, ABuffer, ACapacity);
    if (Count < 0) throw std::runtime_error("Cannot read file");
    return static_cast<size_t>(Count);
  }
  int FileDescriptor() const override { return static_cast<int>(FFile.NativeHandle()); }

 private:
  TOpenedFile FFile;
};

// A page without placeholders, kept in memory between requests, answers while its file is
// provably the bytes that were read: the same record (device, file number, size, write
// and change time) at every request, and a change time that was already PageTrustMargin
// old, on the file system's clock, when the reading began. A write after that moment
// stamps a later change time (which no program can set), so it is seen at the next
// request; a page changed within the margin is read anew until it has stood still that
// long. Only where the change time can be trusted (a local Linux file system) and the file
// was opened below its root with its record (see TOpenedFile::Identity); a file the system
// writes through a shared memory mapping, without moving its times, is not told apart.
// The margin covers the coarse steps in which the system stamps times and file systems
// that keep whole seconds only.
}  // namespace

std::chrono::nanoseconds PageTrustMargin = std::chrono::seconds(3);

namespace {

class TKeptPages {
 public:
  using TBytes = std::shared_ptr<const std::string>;

  TBytes Find(const std::string& ARoot, const std::string& APath, const TFileIdentity& AIdentity) {
    std::lock_guard Lock(FMutex);
    for (const TEntry& Entry : FEntries) {
      if (Entry.Identity == AIdentity && Entry.Path == APath && Entry.Root == ARoot) return Entry.Bytes;
    }
    return nullptr;
  }

  void Keep(const std::string& ARoot, const std::string& APath, const TFileIdentity& AIdentity, TBytes ABytes) {
    std::vector<TEntry> Dropped;  // freed after the lock is let go
    std::lock_guard Lock(FMutex);
    for (size_t I = 0; I < FEntries.size();) {
      if (FEntries[I].Path == APath && FEntries[I].Root == ARoot) {
        Forget(I, Dropped);
      } else {
        ++I;
      }
    }
    while (!FEntries.empty() && (FEntries.size() == MaxPages || FBytes + ABytes->size() > MaxBytes)) Forget(0, Dropped);
    FBytes += ABytes->size();
    FEntries.push_back({ARoot, APath, AIdentity, std::move(ABytes)});
  }

 private:
  struct TEntry {
    std::string Root, Path;
    TFileIdentity Identity;
    TBytes Bytes;
  };
  static constexpr size_t MaxPages = 64;
  static constexpr size_t MaxBytes = 4 * 1024 * 1024;

  void Forget(size_t AIndex, std::vector<TEntry>& ADropped) {
    FBytes -= FEntries[AIndex].Bytes->size();
    ADropped.push_back(std::move(FEntries[AIndex]));
    FEntries.erase(FEntries.begin() + static_cast<std::ptrdiff_t>(AIndex));
  }

  std::mutex FMutex;
  std::vector<TEntry> FEntries;  // the oldest first
  size_t FBytes = 0;
};

TKeptPages& KeptPages() {
  static TKeptPages* const Pages = new TKeptPages;  // never destroyed: a worker may still serve
  return *Pages;
}

int64_t RealTimeNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Whether the bytes of AFile, read from AReadStartNs on, may be kept (see above).
bool MayKeepPage(const TOpenedFile& AFile, int64_t AReadStartNs) {
  const TFileIdentity& Identity = AFile.Identity();
  return Identity.Inode != 0 && Identity.ChangedNs < AReadStartNs - PageTrustMargin.count() && ChangeTimeTrusted(AFile);
}

// A kept page as the body of one answer, shared with the next ones.
class TKeptPageStream : public TContentStream {
 public:
  explicit TKeptPageStream(TKeptPages::TBytes ABytes) : FBytes(std::move(ABytes)) {}
  uint64_t Size() const override { return FBytes->size(); }
  size_t ReadAt(uint64_t AOffset, char* ABuffer, size_t ACapacity) const override {
    if (AOffset >= FBytes->size()) return 0;
    const size_t Count = std::min<uint64_t>(ACapacity, FBytes->size() - AOffset);
    std::memcpy(ABuffer, FBytes->data() + AOffset, Count);
    return Count;
  }
  const std::string* Bytes() const override { return FBytes.get(); }

 private:
  TKeptPages::TBytes FBytes;
};

}  // namespace

std::string UpperFileExt(const std::string& APath) {
  const size_t Delimiter = APath.find_last_of("./:");
  if (Delimiter == std::string::npos || APath[Delimiter] != '.') return {};
  const std::string_view Extension = std::string_view(APath).substr(Delimiter + 1);
  // ASCII upper-cases alike with the full case mapping, and without it much faster.
  if (std::all_of(Extension.begin(), Extension.end(), [](char C) { return static_cast<unsigned char>(C) < 0x80; })) {
    return AsciiUpperCase(Extension);
  }
  return UpperCase(Extension);
}

namespace {

// Deliberately no Content-Type for pages, as the shop floor's browsers have always had
// them: they take the page for HTML by its content.
void AnswerWithPage(TIdHTTPResponseInfo& AResponseInfo, std::string ABytes) {
  AResponseInfo.ContentStream = std::make_unique<TMemoryContentStream>(std::move(ABytes));
  AResponseInfo.SetContentType({});
}

void AnswerWithPage(TIdHTTPResponseInfo& AResponseInfo, TKeptPages::TBytes ABytes) {
  AResponseInfo.ContentStream = std::make_unique<TKeptPageStream>(std::move(ABytes));
  AResponseInfo.SetContentType({});
}

// A large page is read on the worker; a page that cannot be read after all is not found.
TWorkerStep PageStep(TIdHTTPRequestInfo& ARequestInfo, std::shared_ptr<TOpenedFile> AFile, std::string ABytes,
                     const TPageServing& APage) {
  return [&ARequestInfo, File = std::move(AFile), Bytes = std::move(ABytes), &APage](
             TIdHTTPResponseInfo& AResponse) mutable {
    std::string Page = std::move(Bytes);
    if (File && !File->ReadAll(Page)) {
      if (APage.NotFound) APage.NotFound(ARequestInfo, AResponse);
      return;
    }
    ExpandPage(Page, ARequestInfo, APage);
    AnswerWithPage(AResponse, std::move(Page));
  };
}

}  // namespace

TFileServing ServeFile(TIdHTTPRequestInfo& ARequestInfo, TIdHTTPResponseInfo& AResponseInfo, const std::string& ARoot,
                       const std::string& APath, const TPageServing& APage) {
  const std::string Key = "|" + UpperFileExt(APath) + "|";
  TOpenedFile File = OpenFileBeneath(ARoot, APath);
  if (!File) return {};
  if (!InList(PageExtensions, Key)) {
    AResponseInfo.ContentStream = std::make_unique<TOpenedFileStream>(std::move(File));
    AResponseInfo.SetContentType(ContentTypeOfKey(Key));
    return {true, {}};
  }
  if (File.Size() > QuickPageLimit) {
    return {true, PageStep(ARequestInfo, std::make_shared<TOpenedFile>(std::move(File)), {}, APage)};
  }
  if (TKeptPages::TBytes Kept = KeptPages().Find(ARoot, APath, File.Identity())) {
    AnswerWithPage(AResponseInfo, std::move(Kept));
    return {true, {}};
  }
  const int64_t ReadStart = RealTimeNs();
  std::string Bytes;
  if (!File.ReadAll(Bytes)) return {};
  if (MayHoldPlaceholders(Bytes)) return {true, PageStep(ARequestInfo, nullptr, std::move(Bytes), APage)};
  if (MayKeepPage(File, ReadStart)) {
    auto Shared = std::make_shared<const std::string>(std::move(Bytes));
    KeptPages().Keep(ARoot, APath, File.Identity(), Shared);
    AnswerWithPage(AResponseInfo, std::move(Shared));
    return {true, {}};
  }
  AnswerWithPage(AResponseInfo, std::move(Bytes));
  return {true, {}};
}
