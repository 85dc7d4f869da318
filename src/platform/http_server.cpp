#include "platform/http_server.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <utility>  // before Asio, which needs std::exchange
#include <array>
#include <atomic>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include "platform/http_request_info_parse.h"
#include "platform/unicode_text.h"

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
// Connections in progress: how many hold a slot, which sockets are open, and the worker
// threads that serve them. A worker serves one connection from start to end, then waits
// for the next; a new worker starts whenever none is waiting.

class TConnectionPool {
 public:
  explicit TConnectionPool(const TIdHTTPServer& AConfig) : FConfig(AConfig) {}

  // Takes an accepted socket over unless the connection limit is reached.
  bool Admit(tcp::socket& ASocket);
  void ReleaseSlot();
  // False once the server is stopping: the connection is then closed at once.
  bool RegisterLiveSocket(int AFd);
  void UnregisterLiveSocket(int AFd);
  // Ends every open connection and waits for the workers.
  void StopAll();
  const TIdHTTPServer& Config() const { return FConfig; }

 private:
  struct TAcceptedSocket {
    int Fd;
    tcp Protocol;
  };
  void WorkerLoop();

  const TIdHTTPServer& FConfig;
  std::mutex FMutex;
  std::condition_variable FWakeup;
  std::deque<TAcceptedSocket> FPending;
  std::vector<std::thread> FWorkers;
  std::set<int> FLiveSockets;
  size_t FWaitingWorkers = 0;
  int FBusyConnections = 0;
  bool FStopping = false;
};

// ---------------------------------------------------------------------------------------
// One connection: read one request, answer it, close. Runs on one worker thread, driving
// the asynchronous operations on that thread's own io_context so that every read and
// write has a deadline.

class TConnection {
 public:
  TConnection(asio::io_context& AContext, TConnectionPool& APool, std::vector<char>& AChunk)
      : FContext(AContext), FPool(APool), FSocket(AContext), FTimer(AContext), FChunk(AChunk) {}

  void Serve(int AFd, const tcp& AProtocol);

 private:
  // Runs one asynchronous operation on this thread until it ends or ATimeout passes.
  template <class TStart>
  beast::error_code Await(std::chrono::milliseconds ATimeout, TStart&& AStart) {
    beast::error_code Result = asio::error::operation_aborted;
    bool TimedOut = false;
    FTimer.expires_after(ATimeout);
    FTimer.async_wait([this, &TimedOut](beast::error_code AError) {
      if (AError) return;
      TimedOut = true;
      beast::error_code Ignored;
      FSocket.cancel(Ignored);
    });
    AStart([this, &Result](beast::error_code AError, std::size_t) {
      Result = AError;
      FTimer.cancel();
    });
    FContext.restart();
    FContext.run();
    return TimedOut ? beast::error::timeout : Result;
  }

  template <class TBuffers>
  bool Write(const TBuffers& ABuffers) {
    return !Await(WriteTimeout, [&](auto AHandler) { asio::async_write(FSocket, ABuffers, std::move(AHandler)); });
  }

  beast::error_code ReadRequest();
  void Answer(TIdHTTPRequestInfo& ARequest, TIdHTTPResponseInfo& AResponse) const;
  void AnswerReadError(const beast::error_code& AError);
  void Send(const TIdHTTPResponseInfo& AResponse, bool AHeadOnly);
  void SendStream(const std::string& AHead, const TContentStream& AStream);
  void SendLast(std::string_view AHead, std::string_view ABody);
  void Close(int AFd);

  asio::io_context& FContext;
  TConnectionPool& FPool;
  tcp::socket FSocket;
  asio::steady_timer FTimer;
  std::vector<char>& FChunk;
  beast::flat_buffer FBuffer;
  TRequestParser FParser;
  bool FSlotHeld = true;
};

void TConnection::Serve(int AFd, const tcp& AProtocol) {
  beast::error_code Error;
  FSocket.assign(AProtocol, AFd, Error);
  if (Error) ::close(AFd);
  if (Error || !FPool.RegisterLiveSocket(AFd)) {
    FPool.ReleaseSlot();
    return;
  }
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
  Close(AFd);
}

beast::error_code TConnection::ReadRequest() {
  LimitRequestParser(FParser);
  const auto Timeout = FPool.Config().RequestTimeout;
  beast::error_code Error = Await(
      Timeout, [&](auto AHandler) { http::async_read_header(FSocket, FBuffer, FParser, std::move(AHandler)); });
  if (Error || !WantsBody(FParser)) return Error;
  if (beast::iequals(FParser.get()[http::field::expect], "100-continue")) {
    static constexpr std::string_view Continue = "HTTP/1.1 100 Continue\r\n\r\n";
    if (!Write(asio::buffer(Continue.data(), Continue.size()))) return asio::error::broken_pipe;
  }
  return Await(Timeout, [&](auto AHandler) { http::async_read(FSocket, FBuffer, FParser, std::move(AHandler)); });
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
  if (AHeadOnly) {
    SendLast(Outgoing.Head, {});
  } else if (!Outgoing.TextBody.empty()) {
    SendLast(Outgoing.Head, Outgoing.TextBody);
  } else if (Outgoing.Stream && Outgoing.Stream->Bytes()) {
    SendLast(Outgoing.Head, *Outgoing.Stream->Bytes());
  } else if (Outgoing.Stream && Outgoing.Stream->Size() > 0) {
    SendStream(Outgoing.Head, *Outgoing.Stream);
  } else {
    SendLast(Outgoing.Head, {});
  }
}

// A file body goes out in chunks through one buffer; the head travels with the first.
void TConnection::SendStream(const std::string& AHead, const TContentStream& AStream) {
  const uint64_t Size = AStream.Size();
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
      Offset += Count;
      const std::string_view Chunk(FChunk.data(), Count);
      if (Offset == Size) {
        SendLast(Head, Chunk);
      } else if (!Write(std::array{asio::buffer(Head.data(), Head.size()), asio::buffer(Chunk.data(), Chunk.size())})) {
        return;
      }
      Head = {};
    }
  } catch (const std::exception&) {
    // A failing read ends the connection; the client sees a short body.
  }
}

// The slot is given back before the last bytes leave, so a client that connects again as
// soon as it has its answer always finds one free.
void TConnection::SendLast(std::string_view AHead, std::string_view ABody) {
  FPool.ReleaseSlot();
  FSlotHeld = false;
  Write(std::array{asio::buffer(AHead.data(), AHead.size()), asio::buffer(ABody.data(), ABody.size())});
}

void TConnection::Close(int AFd) {
  if (FSlotHeld) FPool.ReleaseSlot();
  beast::error_code Ignored;
  FSocket.shutdown(tcp::socket::shutdown_send, Ignored);
  // Unread request bytes would turn the close into a reset that can destroy the answer
  // on its way: let the client finish sending first.
  if (FSocket.available(Ignored) > 0) {
    if (FChunk.size() < FileChunkSize) FChunk.resize(FileChunkSize);
    const auto Deadline = std::chrono::steady_clock::now() + LingerTimeout;
    for (auto Now = std::chrono::steady_clock::now(); Now < Deadline; Now = std::chrono::steady_clock::now()) {
      const auto Left = std::chrono::duration_cast<std::chrono::milliseconds>(Deadline - Now);
      const beast::error_code Error = Await(Left, [&](auto AHandler) {
        FSocket.async_read_some(asio::buffer(FChunk.data(), FChunk.size()), std::move(AHandler));
      });
      if (Error) break;
    }
  }
  FPool.UnregisterLiveSocket(AFd);
  FSocket.close(Ignored);
}

// ---------------------------------------------------------------------------------------
// The pool

bool TConnectionPool::Admit(tcp::socket& ASocket) {
  beast::error_code Ignored;
  const tcp Protocol = ASocket.local_endpoint(Ignored).protocol();
  std::lock_guard Lock(FMutex);
  const int Limit = FConfig.MaxConnections;
  if (FStopping || (Limit > 0 && FBusyConnections >= Limit)) return false;
  const int Fd = ASocket.release(Ignored);
  if (Ignored) return false;
  ++FBusyConnections;
  FPending.push_back({Fd, Protocol});
  if (FPending.size() > FWaitingWorkers) {
    FWorkers.emplace_back(&TConnectionPool::WorkerLoop, this);
  } else {
    FWakeup.notify_one();
  }
  return true;
}

void TConnectionPool::WorkerLoop() {
  asio::io_context Context(1);
  std::vector<char> Chunk;
  for (;;) {
    TAcceptedSocket Accepted{-1, tcp::v4()};
    {
      std::unique_lock Lock(FMutex);
      ++FWaitingWorkers;
      FWakeup.wait(Lock, [this] { return FStopping || !FPending.empty(); });
      --FWaitingWorkers;
      if (FStopping) return;
      Accepted = FPending.front();
      FPending.pop_front();
    }
    TConnection Connection(Context, *this, Chunk);
    Connection.Serve(Accepted.Fd, Accepted.Protocol);
  }
}

void TConnectionPool::ReleaseSlot() {
  std::lock_guard Lock(FMutex);
  --FBusyConnections;
}

bool TConnectionPool::RegisterLiveSocket(int AFd) {
  std::lock_guard Lock(FMutex);
  if (FStopping) return false;
  FLiveSockets.insert(AFd);
  return true;
}

void TConnectionPool::UnregisterLiveSocket(int AFd) {
  std::lock_guard Lock(FMutex);
  FLiveSockets.erase(AFd);
}

void TConnectionPool::StopAll() {
  {
    std::lock_guard Lock(FMutex);
    FStopping = true;
    // A registered socket stays open until its connection unregisters it, so these
    // descriptors are still the connections' own. Their waiting reads end at once.
    for (const int Fd : FLiveSockets) ::shutdown(Fd, SHUT_RDWR);
    for (const TAcceptedSocket& Accepted : FPending) ::close(Accepted.Fd);
    FPending.clear();
  }
  FWakeup.notify_all();
  for (std::thread& Worker : FWorkers) Worker.join();
  std::lock_guard Lock(FMutex);
  FWorkers.clear();
  FBusyConnections = 0;
  FStopping = false;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// The listeners and the thread that accepts on them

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
  void AcceptNext(tcp::acceptor& AAcceptor);
  void OnAccepted(tcp::socket ASocket);

  TIdHTTPServer& FOwner;
  TConnectionPool FPool;
  std::atomic<bool> FActive{false};
  std::vector<TIdSocketHandle> FConfiguredBindings;
  asio::io_context FAcceptContext{1};
  std::vector<std::unique_ptr<tcp::acceptor>> FAcceptors;
  std::thread FAcceptThread;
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
  auto Acceptor = std::make_unique<tcp::acceptor>(FAcceptContext);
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
// Accepting and handing connections to worker threads

void TIdHTTPServer::TImpl::AcceptNext(tcp::acceptor& AAcceptor) {
  AAcceptor.async_accept([this, &AAcceptor](beast::error_code AError, tcp::socket ASocket) {
    if (AError == asio::error::operation_aborted) return;
    if (!AError) OnAccepted(std::move(ASocket));
    if (AError) {
      // Out of descriptors or a similar passing trouble: breathe before the next try.
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    AcceptNext(AAcceptor);
  });
}

void TIdHTTPServer::TImpl::OnAccepted(tcp::socket ASocket) {
  beast::error_code Ignored;
  SetCloseOnExec(ASocket.native_handle());
  ASocket.set_option(tcp::no_delay(true), Ignored);
  // Over the limit the socket is closed here, without an answer.
  FPool.Admit(ASocket);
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
  for (const auto& Acceptor : FAcceptors) AcceptNext(*Acceptor);
  FAcceptContext.restart();
  FAcceptThread = std::thread([this] { FAcceptContext.run(); });
  FActive = true;
}

void TIdHTTPServer::TImpl::Stop() {
  asio::post(FAcceptContext, [this] {
    for (const auto& Acceptor : FAcceptors) Acceptor->close();
  });
  FAcceptThread.join();
  FAcceptors.clear();
  FPool.StopAll();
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
