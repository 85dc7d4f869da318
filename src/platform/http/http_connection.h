// One client connection of the HTTP server, from the accepted socket to its close: read
// the request, have it answered, send the answer, close. Everything here runs on the
// server's one connection loop; only a long handler runs on a worker thread. The socket
// is read and written directly and handed to the loop's reactor only when it has to wait:
// most requests arrive whole and are answered without a wait. Internal to the server
// (http_server.cpp); it includes Asio, so nothing else includes it.
#pragma once

#include <utility>  // before Asio, which needs std::exchange
#include <array>
#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/http/http_answer_reader.h"
#include "platform/http/http_message_info.h"
#include "platform/http/http_server.h"
#include "platform/http/http_wire.h"
#include "platform/http/request_log.h"
#include "platform/network/socket_calls.h"

class THTTPWorkerPool;
class TConnection;
class TTlsServerContext;
class TTlsSession;

using TClock = std::chrono::steady_clock;

// Every limit and deadline of a connection.
struct TConnectionLimits {
  std::chrono::milliseconds RequestTimeout = DefaultRequestTimeout;  // the head and a form body must arrive within it
  std::chrono::milliseconds WriteTimeout{60000};    // a client that takes no byte for this long is given up
  std::chrono::milliseconds LingerTimeout{1000};    // how long a closing connection drains unread input
  // An answer that leaves slower than MinSendRate bytes a second, taken over each window of
  // SendRateWindow after the first, gives its place back. 0: no floor.
  uint64_t MinSendRate = DefaultMinSendRate;
  std::chrono::milliseconds SendRateWindow = DefaultSendRateWindow;
};

// What the connections of one running server share. Set before the loop starts and
// constant afterwards, except the fields marked "loop", which only the loop thread touches.
struct TServerShared {
  boost::asio::io_context Loop{1};
  std::function<TWorkerStep(TIdHTTPRequestInfo&, TIdHTTPResponseInfo&)> Route;  // on the loop
  TRequestLogHook OnRequestDone;
  std::function<void()> OnRequestsDone;  // on the loop, after a turn that called OnRequestDone
  std::function<void(const std::string&)> OnWarning;  // on the loop
  std::string ServerSoftware;  // trimmed; empty: no Server header
  TConnectionLimits Limits;
  THTTPWorkerPool* Workers = nullptr;

  std::vector<TConnection*> Open;  // loop: the admitted connections, in no order
  bool Stopping = false;           // loop
  bool RequestsDoneDue = false;    // loop: OnRequestsDone is queued to run
  std::optional<std::promise<void>> AllClosed;  // loop: kept when the last connection closes while stopping
  // Set once the stopped server has run the loop for the last time. A handler left running
  // past the stop then posts nothing: a handler queued on a loop that never runs again
  // would keep its connection, and with it this shared state, alive for good.
  std::mutex LoopMutex;
  bool LoopGone = false;  // under LoopMutex
  // A return of freed memory is on its way to a worker: large requests that end together
  // share it.
  std::atomic<bool> FreedMemoryReturnDue{false};
};

// Once a connection held a large request or answer, the memory it freed is handed back to
// the system when the connection is gone: on a worker, as it takes milliseconds, and only
// then, as it would cost every small request as much.
class TFreedMemoryReturn {
 public:
  explicit TFreedMemoryReturn(TServerShared& AShared) : FShared(AShared) {}
  ~TFreedMemoryReturn();
  TFreedMemoryReturn(const TFreedMemoryReturn&) = delete;
  TFreedMemoryReturn& operator=(const TFreedMemoryReturn&) = delete;
  // A request or answer of ABytes was held in memory.
  void Note(uint64_t ABytes);

 private:
  TServerShared& FShared;
  bool FLarge = false;
};

class TConnection : public std::enable_shared_from_this<TConnection> {
 public:
  // Takes over ASocket, a non-blocking socket of the protocol AProtocol, accepted from
  // APeer; with ASecure, the connection speaks TLS with that context (which outlives it).
  TConnection(std::shared_ptr<TServerShared> AShared, TNativeSocket ASocket, const TPeerAddress& APeer,
              boost::asio::ip::tcp AProtocol, const TTlsServerContext* ASecure = nullptr);
  ~TConnection();

  void Start();
  // Closes the socket and leaves the server's list; the pending operations end on their own.
  void Close();
  TClock::time_point Deadline() const { return FDeadline; }
  // Closes the connection when its answer leaves slower than the floor of the limits;
  // called on the loop now and then.
  void CheckSendRate(TClock::time_point ANow);
  // No request has come in whole yet: nothing is being answered.
  bool Reading() const { return FPhase == TPhase::Reading; }

 private:
  enum class TPhase { Reading, Answering, Sending, Lingering, Closed };

  void Handshake();
  void AnswerPlainOnSecurePort();
  void Read();
  // Answers false when the connection has to wait or is done with reading.
  // AWaitWritable: a wait is for the socket to become writable (a TLS read that must write).
  bool OnReceived(const TReceiveStep& AStep, bool AWaitWritable = false);
  // Waits on the reactor until the socket can be read (or written), then calls AThen.
  template <class TThen>
  void WaitFor(boost::asio::socket_base::wait_type AWait, TThen AThen);
  void Dispatch();
  void AnswerOnWorker();
  void AnswerStatus(int AStatus);
  void Send();
  void SendSome();
  void SendSomePlain();
  // Over TLS: the answer goes through the session, a record's worth at a time.
  void SendSomeSecure();
  // Waits until the socket lets the answer go on: until it is writable, or, for a TLS
  // session that must read first, readable.
  void WaitToSend(boost::asio::socket_base::wait_type AWait);
  // The answer is out: closes, or first lingers while the client sends what it still had.
  void CloseOrLinger();
  void Linger();
  void Log();
  std::string ClientText() const;

  std::shared_ptr<TServerShared> FShared;
  // Before every buffer below, so destroyed after them.
  TFreedMemoryReturn FFreedMemory;
  TNativeSocket FNative;
  TPeerAddress FPeer;  // named in the log and in warnings
  // The transport seam: null for plain HTTP, whose reads and sends go straight to the
  // socket; otherwise every byte after the accept passes through the session.
  const TTlsServerContext* FSecureContext;
  std::unique_ptr<TTlsSession> FTls;
  std::string_view FSecureRecord;  // the plain bytes of the record being written, in FBuffer
  bool FDrainBeforeClose = false;  // input was left unread outside the request reader
  boost::asio::ip::tcp FProtocol;
  boost::asio::ip::tcp::socket FSocket;  // holds FNative once the connection has waited
  TPhase FPhase = TPhase::Reading;
  TClock::time_point FAccepted;
  TClock::time_point FDeadline;
  TRequestReader FReader;
  bool FAcknowledgementDue = false;  // the client's last bytes came after the server's last
  TIdHTTPRequestInfo FRequest;
  TIdHTTPResponseInfo FResponse;
  TWorkerStep FWorkerStep;  // what the route left to a worker
  bool FHeadOnly = false;

  // The answer on its way: its head and its text, read out by FAnswer with the body.
  std::string FHead;
  std::string FLatin1Text;  // the response's text in ISO-8859-1
  TAnswerReader FAnswer;
  uint64_t FBytesSent = 0;
  int FStatus = 0;
  // The window in which the answer's rate is taken: it ends at FRateWindowEnd, and
  // FRateWindowBytes had left when it began. The first window is a grace: nothing is taken.
  TClock::time_point FRateWindowEnd;
  uint64_t FRateWindowBytes = 0;
  bool FRateGraceOver = false;

  // What arrives; on the way out, a stream's piece or the TLS record being written.
  std::array<char, 16384> FBuffer;
};
