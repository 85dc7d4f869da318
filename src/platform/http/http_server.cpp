#include "platform/http/http_server.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <utility>  // before Asio, which needs std::exchange
#include <array>
#include <atomic>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <stdexcept>
#include <thread>

#include "platform/http/http_request_info_parse.h"
#include "platform/text/unicode_text.h"

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

constexpr size_t RequestHeadLimit = 16 * 1024;
constexpr uint64_t FormBodyLimit = 1024 * 1024;
constexpr size_t FileChunkSize = 256 * 1024;
// A client that accepts no bytes for this long is given up.
constexpr std::chrono::seconds WriteTimeout{60};
// How long a closing connection waits for the client to stop sending.
constexpr std::chrono::seconds LingerTimeout{1};
constexpr int AttemptsForSharedFreePort = 10;
// Without a connection limit, this many connections are served at once.
constexpr int WorkersWithoutLimit = 16;

// ---------------------------------------------------------------------------------------
// The response as sent

std::string_view ToStd(beast::string_view AText) { return {AText.data(), AText.size()}; }

std::string ReasonPhrase(int ACode) {
  const http::status Status = http::int_to_status(static_cast<unsigned>(ACode));
  if (Status == http::status::unknown) return "Unknown";
  return std::string(ToStd(http::obsolete_reason(Status)));
}

std::string Trimmed(std::string_view AText) {
  const size_t First = AText.find_first_not_of(" \t");
  if (First == std::string_view::npos) return {};
  const size_t Last = AText.find_last_not_of(" \t");
  return std::string(AText.substr(First, Last - First + 1));
}

// The response reduced to what goes on the wire: the head and where the body comes from.
struct TOutgoing {
  std::string Head;
  std::string TextBody;                    // ContentText in ISO-8859-1
  const TContentStream* Stream = nullptr;  // the body when there is no text
};

TOutgoing PrepareResponse(const TIdHTTPResponseInfo& AResponse, const std::string& AServerSoftware) {
  TOutgoing Result;
  uint64_t ContentLength = 0;
  if (!AResponse.ContentText.empty()) {
    Result.TextBody = Utf8ToLatin1(AResponse.ContentText);
    ContentLength = Result.TextBody.size();
  } else if (AResponse.ContentStream) {
    Result.Stream = AResponse.ContentStream.get();
    ContentLength = Result.Stream->Size();
  }
  std::string& Head = Result.Head;
  Head = "HTTP/1.1 " + std::to_string(AResponse.ResponseNo) + " " + ReasonPhrase(AResponse.ResponseNo) + "\r\n";
  Head += "Connection: close\r\n";
  if (const std::string ContentType = AResponse.ContentTypeHeader(); !ContentType.empty()) {
    Head += "Content-Type: " + ContentType + "\r\n";
  }
  Head += "Content-Length: " + std::to_string(ContentLength) + "\r\n";
  if (const std::string Server = Trimmed(AServerSoftware); !Server.empty()) Head += "Server: " + Server + "\r\n";
  Head += "\r\n";
  return Result;
}

// What the server itself answers when no handler is asked.
TIdHTTPResponseInfo StatusResponse(int ACode, const std::string& AText = {}) {
  TIdHTTPResponseInfo Response;
  Response.ResponseNo = ACode;
  if (!AText.empty()) {
    Response.ContentText = AText;
    Response.SetContentType("text/plain");
  }
  return Response;
}

void SetCloseOnExec(int AFd) { fcntl(AFd, F_SETFD, fcntl(AFd, F_GETFD) | FD_CLOEXEC); }

// ---------------------------------------------------------------------------------------
// Reading a request: what a connection and ReadRequestFromBytes share

using TRequestParser = http::request_parser<http::string_body>;

void LimitRequestParser(TRequestParser& AParser) {
  AParser.header_limit(RequestHeadLimit);
  AParser.body_limit(FormBodyLimit);
}

// Only form bodies are used; any other body is left unread.
bool WantsBody(const TRequestParser& AParser) {
  return !AParser.is_done() && IsFormContentType(ToStd(AParser.get()[http::field::content_type]));
}

void FillFromParsedRequest(const TRequestParser& AParser, TIdHTTPRequestInfo& ARequestInfo) {
  const auto& Message = AParser.get();
  const TRequestHead Head{ToStd(Message.method_string()), ToStd(Message.target()),
                          ToStd(Message[http::field::host]), ToStd(Message[http::field::user_agent]),
                          ToStd(Message[http::field::content_type])};
  FillRequestInfo(Head, Message.body(), ARequestInfo);
}

// A client that went away or kept silent gets no answer (0); a malformed request does.
int ReadErrorStatus(const beast::error_code& AError) {
  const bool Malformed = AError.category() == http::make_error_code(http::error::end_of_stream).category() &&
                         AError != http::error::end_of_stream;
  if (!Malformed) return 0;
  if (AError == http::error::header_limit) return 431;
  if (AError == http::error::body_limit) return 413;
  return 400;
}

// Feeds ABytes to the parser until ADone holds, as Beast's reads feed it from a socket;
// where the bytes end, the client has stopped sending.
template <class TDone>
beast::error_code FeedParser(TRequestParser& AParser, std::string_view& ABytes, TDone ADone) {
  beast::error_code Error;
  while (!ADone()) {
    const size_t Used = ABytes.empty() ? 0 : AParser.put(asio::buffer(ABytes.data(), ABytes.size()), Error);
    ABytes.remove_prefix(Used);
    if (Error && Error != http::error::need_more) return Error;
    Error = {};
    if (Used > 0) continue;
    if (!AParser.got_some()) return http::error::end_of_stream;
    AParser.put_eof(Error);
    return Error;
  }
  return Error;
}

// ---------------------------------------------------------------------------------------
// Socket input and output with deadlines. A connection is served from start to end by one
// worker thread with plain blocking-style calls on a non-blocking socket: every wait goes
// through poll(), bounded by a deadline and ended early when the server stops.

using TClock = std::chrono::steady_clock;

class TSocketStream {
 public:
  TSocketStream(int AFd, int AStopFd) : FFd(AFd), FStopFd(AStopFd) {}

  int Fd() const { return FFd; }
  void SetDeadline(TClock::time_point ADeadline) { FDeadline = ADeadline; }

  // Beast's synchronous read interface: some bytes, or an error (timeout, end of stream).
  template <class TBuffers>
  size_t read_some(const TBuffers& ABuffers, beast::error_code& AError) {
    const asio::mutable_buffer Buffer = beast::buffers_front(ABuffers);
    for (;;) {
      const ssize_t Count = ::recv(FFd, Buffer.data(), Buffer.size(), 0);
      if (Count > 0) return static_cast<size_t>(Count);
      if (Count == 0) {
        AError = asio::error::eof;
        return 0;
      }
      if (errno == EINTR) continue;
      if (errno != EAGAIN || !WaitReady(POLLIN)) {
        AError = errno == EAGAIN ? beast::error::timeout : beast::error_code(errno, boost::system::system_category());
        return 0;
      }
    }
  }
  template <class TBuffers>
  size_t read_some(const TBuffers& ABuffers) {
    beast::error_code Error;
    const size_t Count = read_some(ABuffers, Error);
    if (Error) throw beast::system_error(Error);
    return Count;
  }

  // Sends both pieces; false when the client takes nothing for WriteTimeout or goes away.
  bool SendAll(std::string_view AHead, std::string_view ABody, int AFlags = 0);
  // Sends ACount bytes of the file from AOffset; false as above, or when the file ends early.
  bool SendFile(int AFileFd, uint64_t AOffset, uint64_t ACount);
  // Bytes the client sent that nobody read yet.
  bool HasUnreadInput() const;

 private:
  // Waits until the socket is ready for AEvents; false on deadline, stop or error.
  bool WaitReady(short AEvents) const;

  int FFd;
  int FStopFd;
  TClock::time_point FDeadline = TClock::now();
};

bool TSocketStream::WaitReady(short AEvents) const {
  for (;;) {
    const auto Left = std::chrono::duration_cast<std::chrono::milliseconds>(FDeadline - TClock::now()).count();
    if (Left <= 0) return false;
    pollfd Watched[2] = {{FFd, AEvents, 0}, {FStopFd, POLLIN, 0}};
    const int Ready = ::poll(Watched, 2, static_cast<int>(std::min<long long>(Left, 60'000)));
    if (Ready < 0 && errno == EINTR) continue;
    if (Ready < 0 || Watched[1].revents != 0) return false;
    if (Watched[0].revents != 0) return true;
  }
}

bool TSocketStream::SendAll(std::string_view AHead, std::string_view ABody, int AFlags) {
  while (!AHead.empty() || !ABody.empty()) {
    iovec Pieces[2] = {{const_cast<char*>(AHead.data()), AHead.size()}, {const_cast<char*>(ABody.data()), ABody.size()}};
    msghdr Message{};
    Message.msg_iov = Pieces;
    Message.msg_iovlen = 2;
    const ssize_t Sent = ::sendmsg(FFd, &Message, MSG_NOSIGNAL | AFlags);
    if (Sent < 0) {
      if (errno == EINTR) continue;
      FDeadline = TClock::now() + WriteTimeout;
      if (errno != EAGAIN || !WaitReady(POLLOUT)) return false;
      continue;
    }
    size_t Count = static_cast<size_t>(Sent);
    const size_t FromHead = std::min(Count, AHead.size());
    AHead.remove_prefix(FromHead);
    ABody.remove_prefix(Count - FromHead);
  }
  return true;
}

bool TSocketStream::SendFile(int AFileFd, uint64_t AOffset, uint64_t ACount) {
  off_t Offset = static_cast<off_t>(AOffset);
  uint64_t Left = ACount;
  while (Left > 0) {
    const ssize_t Sent = ::sendfile(FFd, AFileFd, &Offset, static_cast<size_t>(std::min<uint64_t>(Left, 1u << 30)));
    if (Sent > 0) {
      Left -= static_cast<uint64_t>(Sent);
      continue;
    }
    if (Sent == 0) return false;  // the file shrank: the promised length cannot be kept
    if (errno == EINTR) continue;
    FDeadline = TClock::now() + WriteTimeout;
    if (errno != EAGAIN || !WaitReady(POLLOUT)) return false;
  }
  return true;
}

bool TSocketStream::HasUnreadInput() const {
  int Count = 0;
  return ::ioctl(FFd, FIONREAD, &Count) == 0 && Count > 0;
}

// ---------------------------------------------------------------------------------------
// The workers. Each waits on the listeners for a connection of its own, serves it from
// start to end and waits again; the kernel wakes one idle worker per connection. There is
// one worker more than the connection limit, so a connection beyond the limit is always
// taken at once and closed without an answer.

class TWorkerPool {
 public:
  explicit TWorkerPool(const TIdHTTPServer& AConfig) : FConfig(AConfig) {}
  ~TWorkerPool() { Stop(); }

  // Starts the workers on the listening sockets; throws when the system refuses.
  void Start(const std::vector<int>& AListeners);
  // Ends every open connection at its next wait and joins the workers.
  void Stop();
  const TIdHTTPServer& Config() const { return FConfig; }

  // A slot for one more connection; false at the limit.
  bool TakeSlot();
  void ReleaseSlot() { FBusyConnections.fetch_sub(1); }
  int StopFd() const { return FStopFd; }

 private:
  void WorkerLoop(std::vector<int> AListeners);
  void AcceptAndServe(int AListener, beast::flat_buffer& ABuffer, std::vector<char>& AChunk);

  const TIdHTTPServer& FConfig;
  std::vector<std::thread> FWorkers;
  std::atomic<int> FBusyConnections{0};
  int FStopFd = -1;
};

class TConnection {
 public:
  TConnection(TWorkerPool& APool, int AFd, beast::flat_buffer& ABuffer, std::vector<char>& AChunk)
      : FPool(APool), FStream(AFd, APool.StopFd()), FBuffer(ABuffer), FChunk(AChunk) {}

  void Serve();

 private:
  beast::error_code ReadRequest();
  void Answer(TIdHTTPRequestInfo& ARequest, TIdHTTPResponseInfo& AResponse) const;
  void AnswerReadError(const beast::error_code& AError);
  void Send(const TIdHTTPResponseInfo& AResponse, bool AHeadOnly);
  void SendStream(const std::string& AHead, const TContentStream& AStream);
  void SendLast(std::string_view AHead, std::string_view ABody);
  void GiveBackSlot();
  void Close();

  TWorkerPool& FPool;
  TSocketStream FStream;
  beast::flat_buffer& FBuffer;
  std::vector<char>& FChunk;
  TRequestParser FParser;
  bool FSlotHeld = true;
};

void TConnection::Serve() {
  if (const beast::error_code ReadError = ReadRequest()) {
    AnswerReadError(ReadError);
  } else {
    TIdHTTPRequestInfo Request;
    FillFromParsedRequest(FParser, Request);
    const bool HeadOnly = Request.Command == "HEAD";
    TIdHTTPResponseInfo Response;
    Answer(Request, Response);
    Send(Response, HeadOnly);
  }
  Close();
}

beast::error_code TConnection::ReadRequest() {
  LimitRequestParser(FParser);
  const auto Timeout = FPool.Config().RequestTimeout;
  beast::error_code Error;
  FStream.SetDeadline(TClock::now() + Timeout);
  http::read_header(FStream, FBuffer, FParser, Error);
  if (Error || !WantsBody(FParser)) return Error;
  if (beast::iequals(FParser.get()[http::field::expect], "100-continue")) {
    if (!FStream.SendAll("HTTP/1.1 100 Continue\r\n\r\n", {})) return asio::error::broken_pipe;
  }
  FStream.SetDeadline(TClock::now() + Timeout);
  http::read(FStream, FBuffer, FParser, Error);
  return Error;
}

void TConnection::Answer(TIdHTTPRequestInfo& ARequest, TIdHTTPResponseInfo& AResponse) const {
  const std::string& Command = ARequest.Command;
  if (Command != "GET" && Command != "HEAD" && Command != "POST") return;
  const auto& Handler = FPool.Config().OnCommandGet;
  if (!Handler) return;
  try {
    Handler(ARequest, AResponse);
  } catch (const std::exception& AError) {
    AResponse = StatusResponse(500, AError.what());
  } catch (...) {
    AResponse = StatusResponse(500, "Unknown error");
  }
}

void TConnection::AnswerReadError(const beast::error_code& AError) {
  if (const int Code = ReadErrorStatus(AError)) Send(StatusResponse(Code), false);
}

void TConnection::Send(const TIdHTTPResponseInfo& AResponse, bool AHeadOnly) {
  const TOutgoing Outgoing = PrepareResponse(AResponse, FPool.Config().ServerSoftware);
  const TContentStream* Stream = Outgoing.Stream;
  if (AHeadOnly) {
    SendLast(Outgoing.Head, {});
  } else if (!Outgoing.TextBody.empty()) {
    SendLast(Outgoing.Head, Outgoing.TextBody);
  } else if (!Stream || Stream->Size() == 0) {
    SendLast(Outgoing.Head, {});
  } else if (Stream->Bytes()) {
    SendLast(Outgoing.Head, *Stream->Bytes());
  } else {
    SendStream(Outgoing.Head, *Stream);
  }
}

// A file goes out from the page cache when it has a descriptor, else through one buffer.
// The head travels first, marked to be sent together with the body's first bytes.
void TConnection::SendStream(const std::string& AHead, const TContentStream& AStream) {
  const uint64_t Size = AStream.Size();
  const uint64_t LastPiece = Size > FileChunkSize ? Size - FileChunkSize : 0;
  const int FileFd = AStream.FileDescriptor();
  if (FileFd >= 0) {
    if (!FStream.SendAll(AHead, {}, MSG_MORE)) return;
    if (LastPiece > 0 && !FStream.SendFile(FileFd, 0, LastPiece)) return;
    GiveBackSlot();
    FStream.SendFile(FileFd, LastPiece, Size - LastPiece);
    return;
  }
  if (FChunk.size() < FileChunkSize) FChunk.resize(FileChunkSize);
  std::string_view Head = AHead;
  uint64_t Offset = 0;
  try {
    while (Offset < Size) {
      const size_t Wanted = static_cast<size_t>(std::min<uint64_t>(FChunk.size(), Size - Offset));
      size_t Count = 0;
      while (Count < Wanted) {
        const size_t Read = AStream.ReadAt(Offset + Count, FChunk.data() + Count, Wanted - Count);
        if (Read == 0) return;  // the file shrank: the promised length cannot be kept
        Count += Read;
      }
      if (Offset + Count == Size) GiveBackSlot();
      if (!FStream.SendAll(Head, std::string_view(FChunk.data(), Count))) return;
      Offset += Count;
      Head = {};
    }
  } catch (const std::exception&) {
    // A failing read ends the connection; the client sees a short body.
  }
}

// The slot is given back before the last bytes leave, so a client that connects again as
// soon as it has its answer always finds one free.
void TConnection::SendLast(std::string_view AHead, std::string_view ABody) {
  GiveBackSlot();
  FStream.SendAll(AHead, ABody);
}

void TConnection::GiveBackSlot() {
  if (!FSlotHeld) return;
  FSlotHeld = false;
  FPool.ReleaseSlot();
}

void TConnection::Close() {
  GiveBackSlot();
  const int Fd = FStream.Fd();
  ::shutdown(Fd, SHUT_WR);
  // Unread request bytes would turn the close into a reset that can destroy the answer
  // on its way: let the client finish sending first.
  if (FStream.HasUnreadInput()) {
    if (FChunk.size() < FileChunkSize) FChunk.resize(FileChunkSize);
    FStream.SetDeadline(TClock::now() + LingerTimeout);
    beast::error_code Error;
    while (!Error) FStream.read_some(asio::buffer(FChunk.data(), FChunk.size()), Error);
  }
  ::close(Fd);
}

// ---------------------------------------------------------------------------------------
// The pool

void TWorkerPool::Start(const std::vector<int>& AListeners) {
  FStopFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (FStopFd < 0) throw std::runtime_error("Cannot start the server: " + std::system_category().message(errno));
  const int Limit = FConfig.MaxConnections;
  const int Count = Limit > 0 ? Limit + 1 : WorkersWithoutLimit;
  for (int I = 0; I < Count; ++I) FWorkers.emplace_back(&TWorkerPool::WorkerLoop, this, AListeners);
}

void TWorkerPool::Stop() {
  if (FStopFd < 0) return;
  // The stop descriptor stays readable: every worker sees it, waiting for a connection or
  // inside one.
  const uint64_t One = 1;
  [[maybe_unused]] const ssize_t Written = ::write(FStopFd, &One, sizeof One);
  for (std::thread& Worker : FWorkers) Worker.join();
  FWorkers.clear();
  ::close(FStopFd);
  FStopFd = -1;
  FBusyConnections = 0;
}

bool TWorkerPool::TakeSlot() {
  const int Limit = FConfig.MaxConnections;
  if (Limit <= 0 || FBusyConnections.fetch_add(1) < Limit) return true;
  FBusyConnections.fetch_sub(1);
  return false;
}

// One epoll set per worker, the listeners in it marked exclusive: a new connection wakes
// one idle worker rather than all of them.
void TWorkerPool::WorkerLoop(std::vector<int> AListeners) {
  const int Epoll = ::epoll_create1(EPOLL_CLOEXEC);
  if (Epoll < 0) return;
  for (const int Listener : AListeners) {
    epoll_event Event{};
    Event.events = EPOLLIN | EPOLLEXCLUSIVE;
    Event.data.fd = Listener;
    ::epoll_ctl(Epoll, EPOLL_CTL_ADD, Listener, &Event);
  }
  epoll_event StopEvent{};
  StopEvent.events = EPOLLIN;
  StopEvent.data.fd = FStopFd;
  ::epoll_ctl(Epoll, EPOLL_CTL_ADD, FStopFd, &StopEvent);
  beast::flat_buffer Buffer;
  std::vector<char> Chunk;
  for (bool Running = true; Running;) {
    epoll_event Events[4];
    const int Ready = ::epoll_wait(Epoll, Events, 4, -1);
    for (int I = 0; I < Ready && Running; ++I) {
      Running = Events[I].data.fd != FStopFd;
      if (Running) AcceptAndServe(Events[I].data.fd, Buffer, Chunk);
    }
  }
  ::close(Epoll);
}

void TWorkerPool::AcceptAndServe(int AListener, beast::flat_buffer& ABuffer, std::vector<char>& AChunk) {
  const int Fd = ::accept4(AListener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (Fd < 0) {
    // EAGAIN: another worker took it. Out of descriptors or the like: breathe first.
    if (errno != EAGAIN && errno != EINTR && errno != ECONNABORTED) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return;
  }
  if (!TakeSlot()) {
    ::close(Fd);  // over the limit: closed at once, without an answer
    return;
  }
  const int One = 1;
  ::setsockopt(Fd, IPPROTO_TCP, TCP_NODELAY, &One, sizeof One);
  ABuffer.clear();
  TConnection(*this, Fd, ABuffer, AChunk).Serve();
}

}  // namespace

// ---------------------------------------------------------------------------------------
// The listeners and the workers that accept on them

class TIdHTTPServer::TImpl {
 public:
  explicit TImpl(TIdHTTPServer& AOwner) : FOwner(AOwner), FPool(AOwner) {}

  bool Active() const { return FActive; }
  void Start();
  void Stop();

 private:
  void OpenListeners();
  void OpenDefaultListeners();
  beast::error_code OpenListener(const tcp::endpoint& AEndpoint);
  std::vector<TIdSocketHandle> BoundAddresses() const;

  TIdHTTPServer& FOwner;
  TWorkerPool FPool;
  std::atomic<bool> FActive{false};
  std::vector<TIdSocketHandle> FConfiguredBindings;
  // Asio opens and binds the listeners (and names their errors); it never runs: the
  // workers accept on the listeners' descriptors themselves.
  asio::io_context FListenContext{1};
  std::vector<std::unique_ptr<tcp::acceptor>> FAcceptors;
};

// ---------------------------------------------------------------------------------------
// Listeners

[[noreturn]] void ThrowBindError(const beast::error_code& AError) {
  if (AError == asio::error::address_in_use) {
    throw std::runtime_error("Could not bind socket. Address and port are already in use.");
  }
  throw std::runtime_error("Could not bind socket. " + AError.message());
}

beast::error_code TIdHTTPServer::TImpl::OpenListener(const tcp::endpoint& AEndpoint) {
  auto Acceptor = std::make_unique<tcp::acceptor>(FListenContext);
  beast::error_code Error;
  Acceptor->open(AEndpoint.protocol(), Error);
  if (Error) return Error;
  SetCloseOnExec(Acceptor->native_handle());
  Acceptor->set_option(asio::socket_base::reuse_address(true), Error);
  if (AEndpoint.address().is_v6()) Acceptor->set_option(asio::ip::v6_only(true), Error);
  Acceptor->bind(AEndpoint, Error);
  if (!Error) Acceptor->listen(asio::socket_base::max_listen_connections, Error);
  if (!Error) FAcceptors.push_back(std::move(Acceptor));
  return Error;
}

void TIdHTTPServer::TImpl::OpenDefaultListeners() {
  for (int Attempt = 1;; ++Attempt) {
    if (const beast::error_code Error = OpenListener({asio::ip::address_v4::any(), FOwner.DefaultPort})) {
      ThrowBindError(Error);
    }
    const uint16_t Port = FAcceptors.back()->local_endpoint().port();
    const beast::error_code Error = OpenListener({asio::ip::address_v6::any(), Port});
    // No IPv6 on this machine: IPv4 alone.
    if (!Error || Error == asio::error::address_family_not_supported || Error == boost::system::errc::address_not_available) {
      return;
    }
    // The port the system chose for IPv4 may be taken on IPv6: choose again.
    if (Error != asio::error::address_in_use || FOwner.DefaultPort != 0 || Attempt == AttemptsForSharedFreePort) {
      ThrowBindError(Error);
    }
    FAcceptors.clear();
  }
}

void TIdHTTPServer::TImpl::OpenListeners() {
  if (FConfiguredBindings.empty()) {
    OpenDefaultListeners();
    return;
  }
  for (const TIdSocketHandle& Binding : FConfiguredBindings) {
    beast::error_code Error;
    const auto Address = asio::ip::make_address(Binding.IP.empty() ? "0.0.0.0" : Binding.IP, Error);
    if (Error) throw std::runtime_error("Could not bind socket. Invalid address: " + Binding.IP);
    if ((Error = OpenListener({Address, Binding.Port}))) ThrowBindError(Error);
  }
}

std::vector<TIdSocketHandle> TIdHTTPServer::TImpl::BoundAddresses() const {
  std::vector<TIdSocketHandle> Result;
  for (const auto& Acceptor : FAcceptors) {
    const tcp::endpoint Endpoint = Acceptor->local_endpoint();
    Result.push_back({Endpoint.address().to_string(), Endpoint.port()});
  }
  std::stable_partition(Result.begin(), Result.end(),
                        [](const TIdSocketHandle& AHandle) { return AHandle.IP.find(':') == std::string::npos; });
  return Result;
}

// ---------------------------------------------------------------------------------------
// Starting and stopping

void TIdHTTPServer::TImpl::Start() {
  FConfiguredBindings = FOwner.Bindings;
  try {
    OpenListeners();
    FOwner.Bindings = BoundAddresses();
    if (FOwner.OnAfterBind) FOwner.OnAfterBind();
  } catch (...) {
    FAcceptors.clear();
    FOwner.Bindings = FConfiguredBindings;
    throw;
  }
  std::vector<int> Listeners;
  for (const auto& Acceptor : FAcceptors) {
    const int Fd = Acceptor->native_handle();
    fcntl(Fd, F_SETFL, fcntl(Fd, F_GETFL) | O_NONBLOCK);
    Listeners.push_back(Fd);
  }
  try {
    FPool.Start(Listeners);
  } catch (...) {
    FPool.Stop();
    FAcceptors.clear();
    FOwner.Bindings = FConfiguredBindings;
    throw;
  }
  FActive = true;
}

void TIdHTTPServer::TImpl::Stop() {
  FPool.Stop();
  FAcceptors.clear();
  FOwner.Bindings = FConfiguredBindings;
  FActive = false;
}

// ---------------------------------------------------------------------------------------
// Reading a request from bytes already received

TRequestReadResult ReadRequestFromBytes(std::string_view ABytes, TIdHTTPRequestInfo& ARequestInfo) {
  TRequestParser Parser;
  LimitRequestParser(Parser);
  beast::error_code Error = FeedParser(Parser, ABytes, [&Parser] { return Parser.is_header_done(); });
  if (!Error && WantsBody(Parser)) Error = FeedParser(Parser, ABytes, [&Parser] { return Parser.is_done(); });
  if (Error) return {false, ReadErrorStatus(Error)};
  FillFromParsedRequest(Parser, ARequestInfo);
  return {true, 0};
}

// ---------------------------------------------------------------------------------------
// The component

TIdHTTPServer::TIdHTTPServer() : FImpl(std::make_unique<TImpl>(*this)) {}

TIdHTTPServer::~TIdHTTPServer() { SetActive(false); }

bool TIdHTTPServer::Active() const { return FImpl->Active(); }

void TIdHTTPServer::SetActive(bool AValue) {
  if (AValue == FImpl->Active()) return;
  if (AValue) {
    FImpl->Start();
  } else {
    FImpl->Stop();
  }
}
