// The request and response records that the HTTP server component hands to the request
// handler. The server fills the request (see http_request_info_parse.h) and sends the
// response as the handler leaves it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/text/param_list.h"

struct TIdHTTPRequestInfo {
  std::string Command;      // the method, upper-cased: "GET", "HEAD", "POST"
  std::string Document;     // the decoded path of the request target
  std::string URI;          // the target up to the first "?", not decoded
  std::string QueryParams;  // the raw text after the first "?"
  std::string FormParams;   // the raw body of a form post
  std::string Host;
  std::string UserAgent;
  TParamList Params;
  std::string PeerIP = std::string();   // the client's address, as text
  std::string Purpose = std::string();  // the Sec-Purpose or Purpose header: "prefetch" for a browser's guess
};

// A response body: either bytes held in memory or a file sent from disk as it stands.
class TContentStream {
 public:
  virtual ~TContentStream() = default;
  virtual uint64_t Size() const = 0;
  // Copies up to ACapacity bytes from AOffset into ABuffer; answers how many were copied,
  // 0 at the end. May throw when the underlying file fails.
  virtual size_t ReadAt(uint64_t AOffset, char* ABuffer, size_t ACapacity) const = 0;
  // The bytes when they are held in memory, else nullptr.
  virtual const std::string* Bytes() const { return nullptr; }
  // The open file behind the stream, for sending straight from the page cache; else -1.
  virtual int FileDescriptor() const { return -1; }
};

class TMemoryContentStream : public TContentStream {
 public:
  explicit TMemoryContentStream(std::string AData) : FData(std::move(AData)) {}
  uint64_t Size() const override { return FData.size(); }
  size_t ReadAt(uint64_t AOffset, char* ABuffer, size_t ACapacity) const override;
  const std::string* Bytes() const override { return &FData; }

 private:
  std::string FData;
};

class TIdHTTPResponseInfo {
 public:
  int ResponseNo = 200;
  // A non-empty ContentText is the body (sent in ISO-8859-1); otherwise ContentStream.
  std::string ContentText;
  std::unique_ptr<TContentStream> ContentStream;

  // A new response has "text/html" with the character set "ISO-8859-1". Setting the
  // empty type clears both (no Content-Type header is sent); a "text/..." type sets the
  // character set to "ISO-8859-1"; any other type keeps the character set as it was. A
  // type that names a character set itself is sent as written.
  void SetContentType(std::string_view AContentType);
  const std::string& ContentType() const { return FContentType; }
  const std::string& CharSet() const { return FCharSet; }
  // The Content-Type header value, empty when no header is to be sent.
  std::string ContentTypeHeader() const;

 private:
  std::string FContentType = "text/html";
  std::string FCharSet = "ISO-8859-1";
};

// What a request leaves to a worker thread, which completes the response with it. Empty:
// the response was complete at once.
using TWorkerStep = std::function<void(TIdHTTPResponseInfo&)>;
