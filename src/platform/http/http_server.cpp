#include "platform/http/http_server.h"

#include "platform/http/http_connection.h"  // first: it brings Asio in the order it needs

#include <algorithm>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/post.hpp>
#include <system_error>
#include <thread>

#include "platform/http/http_worker_pool.h"
#include "platform/files/file_open.h"
#include "platform/network/error_condition.h"
#include "platform/network/host_port.h"
#include "platform/network/socket_calls.h"
#include "platform/text/text_trimming.h"
#include "platform/tls/tls_context.h"

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {

constexpr int AttemptsForSharedFreePort = 10;
// Without a connection limit, this many handlers run at once.
constexpr int WorkersWithoutLimit = 16;
// How often the deadlines of open connections are checked.
constexpr std::chrono::milliseconds SweepInterval{100};
// After the system refused a connection (out of descriptors), the next try.
constexpr std::chrono::milliseconds AcceptRetryDelay{20};
// What the system may hold unsent per connection: enough to keep a fast client's line
// full between two sends, small enough that five slow ones hold little.
constexpr int UnsentBytesPerConnection = 128 * 1024;

[[noreturn]] void ThrowBindError(const boost::system::error_code& AError, const std::string& AIP, uint16_t APort) {
  // Asio reports the system's own codes: they keep their meaning as std::error_code.
  throw std::system_error(SocketError(AError.value()), "Could not bind socket to " + HostAndPort(AIP, APort));
}

}  // namespace

// ---------------------------------------------------------------------------------------
// The listeners, admission in arrival order, and the deadlines of open connections

class TIdHTTPServer::TImpl {
 public:
  explicit TImpl(TIdHTTPServer& AOwner) : FOwner(AOwner) {}
  ~TImpl() { Stop(); }

  bool Active() const { return FShared != nullptr; }
  bool LeftHandlersRunning() const { return FLeftHandlersRunning; }
  void Start();
  void Stop();

 private:
  // A listening socket, and the TLS context of its connections (none: plain HTTP). Each
  // has its own retry after a refused accept: one shared timer re-armed by another
  // listener would cancel this one's wait, and it would never take a connection again.
  struct TListener {
    std::unique_ptr<tcp::acceptor> Acceptor;
    tcp Protocol = tcp::v4();  // of its connections; kept, as asking the socket costs a system call
    const TTlsServerContext* Secure = nullptr;
    std::unique_ptr<asio::steady_timer> Retry;
  };

  void OpenListeners();
  void OpenDefaultListeners();
  void OpenSecureListeners();
  boost::system::error_code OpenListener(const tcp::endpoint& AEndpoint, const TTlsServerContext* ASecure = nullptr);
  std::vector<TIdSocketHandle> BoundAddresses(bool ASecure) const;

  void WaitForConnections(TListener& AListener);
  void AcceptWaiting(TListener& AListener);
  void Admit(const TAcceptStep& AAccepted, tcp AProtocol, const TTlsServerContext* ASecure);
  void Sweep();

  TIdHTTPServer& FOwner;
  std::shared_ptr<TServerShared> FShared;
  std::unique_ptr<THTTPWorkerPool> FWorkers;
  std::shared_ptr<const TTlsServerContext> FSecureContext;  // kept while the server runs
  std::vector<TListener> FListeners;
  std::unique_ptr<asio::steady_timer> FSweepTimer;
  bool FSweeping = false;
  int FMaxConnections = 0;
  std::thread FLoopThread;
  std::vector<TIdSocketHandle> FConfiguredBindings;
  bool FLeftHandlersRunning = false;
};

boost::system::error_code TIdHTTPServer::TImpl::OpenListener(const tcp::endpoint& AEndpoint,
                                                              const TTlsServerContext* ASecure) {
  auto Listener = std::make_unique<tcp::acceptor>(FShared->Loop);
  boost::system::error_code Error;
  Listener->open(AEndpoint.protocol(), Error);
  if (Error) return Error;
#ifdef _WIN32
  // On Windows SO_REUSEADDR would let the socket bind a port that another program listens
  // on and share it silently; exclusive use makes a taken port an error, as on Linux, and
  // keeps other programs off the server's port.
  Listener->set_option(asio::detail::socket_option::boolean<SOL_SOCKET, SO_EXCLUSIVEADDRUSE>(true), Error);
#else
  Listener->set_option(asio::socket_base::reuse_address(true), Error);
#endif
  if (AEndpoint.address().is_v6()) Listener->set_option(asio::ip::v6_only(true), Error);
  Listener->bind(AEndpoint, Error);
  if (!Error) Listener->listen(asio::socket_base::max_listen_connections, Error);
  if (!Error) Listener->non_blocking(true, Error);
  if (!Error) AcceptOnceDataArrived(Listener->native_handle());
  if (!Error) LimitUnsentBytesOfConnections(Listener->native_handle(), UnsentBytesPerConnection);
  if (!Error) {
    FListeners.push_back(
        {std::move(Listener), AEndpoint.protocol(), ASecure, std::make_unique<asio::steady_timer>(FShared->Loop)});
  }
  return Error;
}

void TIdHTTPServer::TImpl::OpenDefaultListeners() {
  for (int Attempt = 1;; ++Attempt) {
    if (const auto Error = OpenListener({asio::ip::address_v4::any(), FOwner.DefaultPort})) {
      ThrowBindError(Error, "0.0.0.0", FOwner.DefaultPort);
    }
    const uint16_t Port = FListeners.back().Acceptor->local_endpoint().port();
    const auto Error = OpenListener({asio::ip::address_v6::any(), Port});
    // No IPv6 on this machine: IPv4 alone.
    if (!Error || Error == asio::error::address_family_not_supported ||
        Error == boost::system::errc::address_not_available) {
      return;
    }
    // The port the system chose for IPv4 may be taken on IPv6: choose again.
    if (Error != asio::error::address_in_use || FOwner.DefaultPort != 0 || Attempt == AttemptsForSharedFreePort) {
      ThrowBindError(Error, "::", Port);
    }
    FListeners.clear();
  }
}

void TIdHTTPServer::TImpl::OpenListeners() {
  if (FConfiguredBindings.empty()) {
    OpenDefaultListeners();
    return;
  }
  for (const TIdSocketHandle& Binding : FConfiguredBindings) {
    const std::string IP = Binding.IP.empty() ? "0.0.0.0" : Binding.IP;
    boost::system::error_code Error;
    const auto Address = asio::ip::make_address(IP, Error);
    if (Error) {
      throw std::system_error(std::make_error_code(std::errc::invalid_argument),
                              "Could not bind socket to " + HostAndPort(IP, Binding.Port) + ", no IP address");
    }
    if ((Error = OpenListener({Address, Binding.Port}))) ThrowBindError(Error, IP, Binding.Port);
  }
}

// The HTTPS listeners take the addresses of the plain ones, at the HTTPS port. A failure
// closes them all again: HTTP serves without them.
void TIdHTTPServer::TImpl::OpenSecureListeners() {
  FOwner.SecureBindError.clear();
  if (!FSecureContext) return;
  const size_t PlainCount = FListeners.size();
  uint16_t Port = FOwner.SecurePort;
  for (size_t I = 0; I < PlainCount; ++I) {
    const tcp::endpoint Plain = FListeners[I].Acceptor->local_endpoint();
    if (const auto Error = OpenListener({Plain.address(), Port}, FSecureContext.get())) {
      FListeners.resize(PlainCount);
      FOwner.SecureBindError = std::system_error(SocketError(Error.value()),
                                                 "Could not bind socket to " + HostAndPort(Plain.address().to_string(), Port))
                                   .what();
      return;
    }
    Port = FListeners.back().Acceptor->local_endpoint().port();
  }
}

std::vector<TIdSocketHandle> TIdHTTPServer::TImpl::BoundAddresses(bool ASecure) const {
  std::vector<TIdSocketHandle> Result;
  for (const TListener& Listener : FListeners) {
    if ((Listener.Secure != nullptr) != ASecure) continue;
    const tcp::endpoint Endpoint = Listener.Acceptor->local_endpoint();
    Result.push_back({Endpoint.address().to_string(), Endpoint.port()});
  }
  std::stable_partition(Result.begin(), Result.end(),
                        [](const TIdSocketHandle& AHandle) { return AHandle.IP.find(':') == std::string::npos; });
  return Result;
}

// One wake-up of the loop takes every connection waiting, oldest first.
void TIdHTTPServer::TImpl::WaitForConnections(TListener& AListener) {
  AListener.Acceptor->async_wait(tcp::acceptor::wait_read, [this, &AListener](const boost::system::error_code& AError) {
    if (AError || FShared->Stopping) return;
    AcceptWaiting(AListener);
  });
}

void TIdHTTPServer::TImpl::AcceptWaiting(TListener& AListener) {
  for (;;) {
    const TAcceptStep Step = AcceptConnection(AListener.Acceptor->native_handle());
    if (Step.Accepted) {
      Admit(Step, AListener.Protocol, AListener.Secure);
      continue;
    }
    if (Step.WouldBlock) break;
    // Out of descriptors or memory: the connections wait in the queue a moment, and the
    // files kept open for the next requests give their descriptors back.
    CloseKeptFiles();
    AListener.Retry->expires_after(AcceptRetryDelay);
    AListener.Retry->async_wait([this, &AListener](const boost::system::error_code& AError) {
      if (!AError && !FShared->Stopping) AcceptWaiting(AListener);
    });
    return;
  }
  WaitForConnections(AListener);
}

// A connection is served as far as it can be at once; most end before this returns.
void TIdHTTPServer::TImpl::Admit(const TAcceptStep& AAccepted, tcp AProtocol, const TTlsServerContext* ASecure) {
  const bool Full = FMaxConnections > 0 && static_cast<int>(FShared->Open.size()) >= FMaxConnections;
  if (Full || FShared->Stopping) {
    CloseNativeSocket(AAccepted.Socket);  // closed at once, without an answer
    return;
  }
  std::make_shared<TConnection>(FShared, AAccepted.Socket, AAccepted.Peer, AProtocol, ASecure)->Start();
  if (!FSweeping && !FShared->Open.empty()) Sweep();
}

void TIdHTTPServer::TImpl::Sweep() {
  FSweeping = !FShared->Open.empty();
  if (!FSweeping) return;
  const auto Now = TClock::now();
  const std::vector<TConnection*> Open = FShared->Open;
  for (TConnection* Connection : Open) {
    if (Connection->Deadline() <= Now) {
      Connection->Close();
    } else {
      Connection->CheckSendRate(Now);
    }
  }
  FSweepTimer->expires_after(SweepInterval);
  FSweepTimer->async_wait([this](const boost::system::error_code& AError) {
    if (!AError) Sweep();
  });
}

// ---------------------------------------------------------------------------------------
// Starting and stopping

void TIdHTTPServer::TImpl::Start() {
  IgnoreBrokenConnectionSignal();
  if (FOwner.OnStarting) FOwner.OnStarting();
  FConfiguredBindings = FOwner.Bindings;
  FShared = std::make_shared<TServerShared>();
  FSecureContext = FOwner.SecureContext;
  try {
    OpenListeners();
    OpenSecureListeners();
    FOwner.Bindings = BoundAddresses(false);
    FOwner.SecureBindings = BoundAddresses(true);
    if (FOwner.OnAfterBind) FOwner.OnAfterBind();
  } catch (...) {
    FListeners.clear();
    FShared.reset();
    FSecureContext.reset();
    FOwner.Bindings = FConfiguredBindings;
    FOwner.SecureBindings.clear();
    throw;
  }
  FMaxConnections = FOwner.MaxConnections;
  FWorkers = std::make_unique<THTTPWorkerPool>(FMaxConnections > 0 ? FMaxConnections : WorkersWithoutLimit);
  TServerShared& Shared = *FShared;
  Shared.Route = FOwner.OnRoute;
  Shared.OnRequestDone = FOwner.OnRequestDone;
  Shared.OnRequestsDone = FOwner.OnRequestsDone;
  Shared.OnWarning = FOwner.OnWarning;
  Shared.ServerSoftware = TrimSpacesAndTabs(FOwner.ServerSoftware);
  Shared.Limits.RequestTimeout = FOwner.RequestTimeout;
  Shared.Limits.MinSendRate = FOwner.MinSendRate;
  Shared.Limits.SendRateWindow = FOwner.SendRateWindow;
  Shared.Workers = FWorkers.get();
  FSweepTimer = std::make_unique<asio::steady_timer>(Shared.Loop);
  FLeftHandlersRunning = false;
  for (TListener& Listener : FListeners) WaitForConnections(Listener);
  FLoopThread = std::thread([Shared = FShared] { Shared->Loop.run(); });
}

void TIdHTTPServer::TImpl::Stop() {
  if (!FShared) return;
  const auto Deadline = TClock::now() + FOwner.StopGrace;
  std::promise<void> AllClosed;
  std::future<void> Closed = AllClosed.get_future();
  // The listeners close at once, and so do connections with no request yet; the others
  // may finish their answers until the deadline.
  asio::post(FShared->Loop, [this, &AllClosed] {
    FShared->Stopping = true;
    for (const TListener& Listener : FListeners) {
      Listener.Acceptor->close();
      Listener.Retry->cancel();
    }
    const std::vector<TConnection*> Open = FShared->Open;
    for (TConnection* Connection : Open) {
      if (Connection->Reading()) Connection->Close();
    }
    if (FShared->Open.empty()) {
      AllClosed.set_value();
    } else {
      FShared->AllClosed = std::move(AllClosed);
    }
  });
  Closed.wait_until(Deadline);
  asio::post(FShared->Loop, [this] {
    const std::vector<TConnection*> Open = FShared->Open;
    for (TConnection* Connection : Open) Connection->Close();
    FShared->AllClosed.reset();
    FSweepTimer->cancel();
    FShared->Loop.stop();
  });
  FLoopThread.join();
  FLeftHandlersRunning = !FWorkers->Stop(Deadline);
  // What the closed connections still had pending ends now, so that nothing keeps the
  // shared state alive but a handler left running.
  {
    std::lock_guard Lock(FShared->LoopMutex);
    FShared->LoopGone = true;
  }
  FShared->Loop.restart();
  FShared->Loop.run();
  if (FShared->OnRequestsDone) FShared->OnRequestsDone();
  FSweepTimer.reset();
  FListeners.clear();
  FWorkers.reset();
  FShared.reset();
  FSecureContext.reset();
  FSweeping = false;
  FOwner.Bindings = FConfiguredBindings;
  FOwner.SecureBindings.clear();
}

// ---------------------------------------------------------------------------------------
// The component

TIdHTTPServer::TIdHTTPServer() : FImpl(std::make_unique<TImpl>(*this)) {}

TIdHTTPServer::~TIdHTTPServer() { SetActive(false); }

bool TIdHTTPServer::Active() const { return FImpl->Active(); }

bool TIdHTTPServer::LeftHandlersRunning() const { return FImpl->LeftHandlersRunning(); }

void TIdHTTPServer::SetActive(bool AValue) {
  if (AValue == FImpl->Active()) return;
  if (AValue) {
    FImpl->Start();
  } else {
    FImpl->Stop();
  }
}
