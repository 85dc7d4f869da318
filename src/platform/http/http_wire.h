// The server's side of the wire: a request read from the bytes a client sends, and the
// head of the response that goes back. Works on bytes alone, without sockets.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/http/http_message_info.h"

inline constexpr size_t RequestHeadLimit = 16 * 1024;
inline constexpr uint64_t FormBodyLimit = 1024 * 1024;

// Reads one request as its bytes arrive: the head, then the body of a form post; any other
// body is left unread. Framing is strict: a Transfer-Encoding other than exactly "chunked",
// and a chunked body with bare line feeds for line ends, fail at once.
class TRequestReader {
 public:
  enum class TState { NeedMore, Complete, Failed };

  TRequestReader();
  ~TRequestReader();
  TRequestReader(const TRequestReader&) = delete;
  TRequestReader& operator=(const TRequestReader&) = delete;

  // Parses ABytes, the next bytes the client sent. Bytes after the request stay unread.
  TState Put(std::string_view ABytes);
  // The client stopped sending.
  TState PutEnd();
  TState State() const;
  // When Failed: the status to answer with; 0 for no answer at all (nothing was sent).
  int ErrorStatus() const;
  // True once, when the head is read and the client waits for "100 Continue" before it
  // sends the form body.
  bool TakeContinueRequest();
  // Whether the client sent or announced bytes that were not read: closing at once could
  // then reset the connection before the answer arrives.
  bool LeftInputUnread() const;
  // When Complete: the request record as the handler sees it. The form body moves into it.
  void FillRequestInfo(TIdHTTPRequestInfo& ARequestInfo);
  // The request line as received, for the log; empty before the head is complete.
  std::string_view Method() const;
  std::string_view Target() const;

 private:
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
};

// Appends to AHead the status line and headers of an answer: HTTP/1.1 with the standard
// reason phrase, "Connection: close", the Content-Type when AContentType is not empty,
// Content-Length, and Server when AServerSoftware is not empty.
void AppendResponseHead(int AStatus, std::string_view AContentType, uint64_t AContentLength,
                        std::string_view AServerSoftware, std::string& AHead);

// The status line's reason phrase, "Unknown" for a code without one.
std::string_view ReasonPhrase(int AStatus);
