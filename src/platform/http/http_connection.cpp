#include "platform/http/http_connection.h"

#include <boost/asio/post.hpp>

#include <algorithm>

#include "platform/http/http_worker_pool.h"
#include "platform/network/host_port.h"
#include "platform/process/heap_reuse.h"
#include "platform/tls/tls_context.h"
#include "platform/text/unicode_text.h"

namespace asio = boost::asio;

namespace {

bool IsHandledMethod(const std::string& ACommand) {
  return ACommand == "GET" || ACommand == "HEAD" || ACommand == "POST";
}

// An answer of the server's own, with the error's text when there is one.
void SetStatusAnswer(TIdHTTPResponseInfo& AResponse, int AStatus, const std::string& AText = {}) {
  AResponse = TIdHTTPResponseInfo();
  AResponse.ResponseNo = AStatus;
  if (!AText.empty()) {
    AResponse.ContentText = AText;
    AResponse.SetContentType("text/plain");
  }
}

// Runs a handler; an error that escapes it becomes status 500 with its message.
template <class THandler>
bool RunGuarded(THandler&& AHandler, TIdHTTPResponseInfo& AResponse) {
  try {
    return AHandler();
  } catch (const std::exception& AError) {
    SetStatusAnswer(AResponse, 500, AError.what());
  } catch (...) {
    SetStatusAnswer(AResponse, 500, "Unknown error");
  }
  return true;
}

// A request or an answer in memory of this size leaves megabytes behind in the heap: its
// copies, the parameters decoded from it, the page that shows it back.
constexpr uint64_t LargeMemory = 256 * 1024;

}  // namespace

void TFreedMemoryReturn::Note(uint64_t ABytes) { FLarge = FLarge || ABytes >= LargeMemory; }

// The connection may end on a worker while the loop runs; the loop hands the return to a
// worker, and a loop that never runs again drops it.
TFreedMemoryReturn::~TFreedMemoryReturn() {
  if (!FLarge || FShared.FreedMemoryReturnDue.exchange(true)) return;
  TServerShared* Shared = &FShared;
  asio::post(FShared.Loop, [Shared] {
    Shared->FreedMemoryReturnDue = false;
    Shared->Workers->Post(ReturnFreedMemory);
  });
}

TConnection::TConnection(std::shared_ptr<TServerShared> AShared, TNativeSocket ASocket, const TPeerAddress& APeer,
                         asio::ip::tcp AProtocol, const TTlsServerContext* ASecure)
    : FShared(std::move(AShared)),
      FFreedMemory(*FShared),
      FNative(ASocket),
      FPeer(APeer),
      FSecureContext(ASecure),
      FProtocol(AProtocol),
      FSocket(FShared->Loop) {}

TConnection::~TConnection() = default;

template <class TThen>
void TConnection::WaitFor(asio::socket_base::wait_type AWait, TThen AThen) {
  if (!FSocket.is_open()) {
    boost::system::error_code Error;
    FSocket.assign(FProtocol, FNative, Error);
    if (Error) {
      Close();
      return;
    }
  }
  FSocket.async_wait(AWait, [Self = shared_from_this(), AThen](const boost::system::error_code& AError) {
    if (AError) {
      Self->Close();
    } else {
      AThen(*Self);
    }
  });
}

void TConnection::Start() {
  FShared->Open.push_back(this);
  FAccepted = TClock::now();
  FDeadline = FAccepted + FShared->Limits.RequestTimeout;
  if (!FSecureContext) {
    Read();
    return;
  }
  FTls = FSecureContext->NewSession(FNative);
  if (!FTls) {
    Close();
    return;
  }
  // The session tickets and a "100 Continue" leave as records of their own, each of which
  // would otherwise wait for the client's (delayed) acknowledgement of the one before.
  SendEachWriteAtOnce(FNative);
  Handshake();
}

// ---------------------------------------------------------------------------------------
// The TLS handshake: within the request deadline, like the request it comes before

void TConnection::Handshake() {
  switch (FTls->Handshake()) {
    case TTlsHandshake::Done:
      FAcknowledgementDue = FTls->ClientSpokeLast();
      Read();
      return;
    case TTlsHandshake::WantRead:
      WaitFor(asio::socket_base::wait_read, [](TConnection& AThis) { AThis.Handshake(); });
      return;
    case TTlsHandshake::WantWrite:
      WaitFor(asio::socket_base::wait_write, [](TConnection& AThis) { AThis.Handshake(); });
      return;
    case TTlsHandshake::PlainHttp: AnswerPlainOnSecurePort(); return;
    case TTlsHandshake::Failed: Close(); return;
  }
}

// A browser sent to the HTTPS port with "http://" gets a short answer it can show,
// in plain text, rather than a closed connection.
void TConnection::AnswerPlainOnSecurePort() {
  FTls.reset();
  FDrainBeforeClose = true;
  FPhase = TPhase::Answering;
  SetStatusAnswer(FResponse, 400, "This port speaks HTTPS: open the address with https:// instead.");
  Send();
}

// ---------------------------------------------------------------------------------------
// Reading the request

void TConnection::Read() {
  while (FPhase == TPhase::Reading) {
    if (!FTls) {
      if (!OnReceived(ReceiveSome(FNative, FBuffer.data(), FBuffer.size()))) return;
      continue;
    }
    const TTlsStep Secure = FTls->Receive(FBuffer.data(), FBuffer.size());
    TReceiveStep Step;
    Step.Received = Secure.Count;
    Step.WouldBlock = Secure.WantRead || Secure.WantWrite;
    Step.Ended = Secure.Ended;
    if (Secure.Failed) Step.Error = std::make_error_code(std::errc::protocol_error);
    if (!OnReceived(Step, Secure.WantWrite)) return;
  }
}

bool TConnection::OnReceived(const TReceiveStep& AStep, bool AWaitWritable) {
  if (AStep.WouldBlock) {
    // The client may be holding the rest back until what it sent is acknowledged.
    if (FAcknowledgementDue) AcknowledgeNow(FNative);
    FAcknowledgementDue = false;
    WaitFor(AWaitWritable ? asio::socket_base::wait_write : asio::socket_base::wait_read,
            [](TConnection& AThis) { AThis.Read(); });
    return false;
  }
  if (AStep.Error) {
    Close();
    return false;
  }
  FAcknowledgementDue = AStep.Received > 0;
  using TState = TRequestReader::TState;
  const TState State = AStep.Ended ? FReader.PutEnd() : FReader.Put({FBuffer.data(), AStep.Received});
  if (State == TState::NeedMore) {
    if (FReader.TakeContinueRequest()) {
      constexpr std::string_view Continue = "HTTP/1.1 100 Continue\r\n\r\n";
      if (FTls) {
        FTls->Send(Continue);
      } else {
        SendBytes(FNative, Continue, {}, false);
      }
      FAcknowledgementDue = false;  // the interim answer carried it
    }
    return true;
  }
  if (State == TState::Failed) {
    if (FReader.ErrorStatus() == 0) {
      Close();
    } else {
      AnswerStatus(FReader.ErrorStatus());
    }
  } else {
    FReader.FillRequestInfo(FRequest);
    uint16_t PeerPort = 0;
    PeerAddress(FPeer, FRequest.PeerIP, PeerPort);
    FFreedMemory.Note(FRequest.FormParams.size());
    Dispatch();
  }
  return false;
}

// ---------------------------------------------------------------------------------------
// Answering: the request is routed once, on the loop; what the route leaves runs on a worker

void TConnection::Dispatch() {
  FPhase = TPhase::Answering;
  FDeadline = TClock::time_point::max();
  FHeadOnly = FRequest.Command == "HEAD";
  if (!IsHandledMethod(FRequest.Command)) {
    Send();
    return;
  }
  if (const auto& Route = FShared->Route) {
    const bool Answered = RunGuarded(
        [&] {
          FWorkerStep = Route(FRequest, FResponse);
          return !FWorkerStep;
        },
        FResponse);
    if (Answered) {
      Send();
      return;
    }
  }
  FShared->Workers->Post([Self = shared_from_this()] { Self->AnswerOnWorker(); });
}

void TConnection::AnswerOnWorker() {
  RunGuarded(
      [&] {
        if (FWorkerStep) FWorkerStep(FResponse);
        return true;
      },
      FResponse);
  FWorkerStep = nullptr;
  std::lock_guard Lock(FShared->LoopMutex);
  if (FShared->LoopGone) return;  // the server stopped without this answer; its socket is closed
  asio::post(FShared->Loop, [Self = shared_from_this()] { Self->Send(); });
}

void TConnection::AnswerStatus(int AStatus) {
  FPhase = TPhase::Answering;
  SetStatusAnswer(FResponse, AStatus);
  Send();
}

// ---------------------------------------------------------------------------------------
// Sending the answer

void TConnection::Send() {
  if (FPhase != TPhase::Answering) return;  // closed while the handler ran
  FPhase = TPhase::Sending;
  const TClock::time_point Now = TClock::now();
  FDeadline = Now + FShared->Limits.WriteTimeout;
  FRateWindowEnd = Now + FShared->Limits.SendRateWindow;
  // The body is the text when there is one, else the stream when there is one.
  const TContentStream* Stream = FResponse.ContentText.empty() ? FResponse.ContentStream.get() : nullptr;
  if (!FResponse.ContentText.empty()) {
    // Deliberately ISO-8859-1, as the answers' character set says: a character outside it
    // goes out as "?", as it always has (the not-found page shows the request back).
    FLatin1Text = Utf8ToLatin1(FResponse.ContentText);
    FFreedMemory.Note(FLatin1Text.size());
  } else if (Stream && Stream->Bytes()) {
    FFreedMemory.Note(Stream->Size());
  }
  const uint64_t Length = Stream ? Stream->Size() : FLatin1Text.size();
  FStatus = FResponse.ResponseNo;
  AppendResponseHead(FStatus, FResponse.ContentTypeHeader(), Length, FShared->ServerSoftware, FHead);
  if (FHeadOnly) {
    FAnswer.Start(FHead, {});  // the head promises the body it leaves out
  } else if (Stream) {
    FAnswer.Start(FHead, *Stream, /*ASendFromFile=*/!FTls);
  } else {
    FAnswer.Start(FHead, FLatin1Text);
  }
  // The connection closes as soon as the answer is out: its last bytes and the end of the
  // connection leave in one packet, and the client has one packet less to take and answer.
  // Over TLS too: the answer's last record and the close_notify leave with the end.
  if (FAnswer.FileLeft() > 0 || FTls) HoldPacketsUntilClose(FNative);
  SendSome();
}

void TConnection::SendSome() {
  if (FTls) {
    SendSomeSecure();
  } else {
    SendSomePlain();
  }
}

void TConnection::SendSomePlain() {
  for (;;) {
    const std::string_view Head = FAnswer.Head();
    const std::string_view Body = FAnswer.BodyInMemory(FBuffer);
    TSendStep Step;
    if (!Head.empty() || !Body.empty()) {
      Step = SendBytes(FNative, Head, Body, /*AMoreFollows=*/true);  // a file, or the close
    } else if (FAnswer.FileLeft() > 0) {
      Step = SendFilePart(FNative, FAnswer.File(), FAnswer.FileOffset(), FAnswer.FileLeft());
      if (Step.Sent == 0 && !Step.WouldBlock && !Step.Error) break;  // the file shrank
    } else {
      break;  // all sent, or the stream gave out
    }
    FAnswer.Take(Step.Sent);
    FBytesSent += Step.Sent;
    if (Step.Error) {
      Close();
      return;
    }
    if (Step.WouldBlock) {
      WaitToSend(asio::socket_base::wait_write);
      return;
    }
  }
  if (FAnswer.Done()) {
    CloseOrLinger();
  } else {
    Close();  // the promised length cannot be kept
  }
}

void TConnection::SendSomeSecure() {
  for (;;) {
    if (FSecureRecord.empty()) {
      FSecureRecord = {FBuffer.data(), FAnswer.CopyNext(FBuffer)};
      if (FSecureRecord.empty()) break;
    }
    const TTlsStep Step = FTls->Send(FSecureRecord);
    FSecureRecord.remove_prefix(Step.Count);
    FBytesSent += Step.Count;
    if (Step.Failed) {
      Close();
      return;
    }
    if (Step.WantRead || Step.WantWrite) {
      WaitToSend(Step.WantRead ? asio::socket_base::wait_read : asio::socket_base::wait_write);
      return;
    }
  }
  if (!FAnswer.Done()) {
    Close();  // the promised length cannot be kept
    return;
  }
  FTls->Shutdown();
  CloseOrLinger();
}

void TConnection::WaitToSend(asio::socket_base::wait_type AWait) {
  FDeadline = TClock::now() + FShared->Limits.WriteTimeout;
  WaitFor(AWait, [](TConnection& AThis) {
    if (AThis.FPhase == TPhase::Sending) AThis.SendSome();
  });
}

// A client that takes a few bytes now and then never meets the write timeout, and would
// hold its place for hours; a phone on a poor network still takes far more than the floor.
void TConnection::CheckSendRate(TClock::time_point ANow) {
  const TConnectionLimits& Limits = FShared->Limits;
  if (FPhase != TPhase::Sending || Limits.MinSendRate == 0 || ANow < FRateWindowEnd) return;
  const uint64_t Sent = FBytesSent - FRateWindowBytes;
  const auto Seconds = std::chrono::duration<double>(Limits.SendRateWindow).count();
  const uint64_t Wanted = static_cast<uint64_t>(Limits.MinSendRate * Seconds);
  if (FRateGraceOver && Sent < Wanted) {
    if (FShared->OnWarning) {
      FShared->OnWarning("client " + ClientText() + " too slow: " + std::to_string(Sent) + " bytes of the answer to " +
                         std::string(FReader.Method()) + " " + std::string(FReader.Target()) + " left in the last " +
                         std::to_string(Limits.SendRateWindow.count()) + " ms, under the floor of " +
                         std::to_string(Limits.MinSendRate) + " bytes/s; connection closed");
    }
    ResetOnClose(FNative);
    Close();
    return;
  }
  FRateGraceOver = true;
  FRateWindowBytes = FBytesSent;
  FRateWindowEnd = ANow + Limits.SendRateWindow;
}

// ---------------------------------------------------------------------------------------
// Closing

// Unread request bytes would turn the close into a reset that can destroy the answer on
// its way: the client may finish sending first.
void TConnection::CloseOrLinger() {
  if (!FReader.LeftInputUnread() && !FDrainBeforeClose) {
    Close();
    return;
  }
  FPhase = TPhase::Lingering;
  ShutdownSending(FNative);
  FDeadline = TClock::now() + FShared->Limits.LingerTimeout;
  Linger();
}

void TConnection::Linger() {
  while (FPhase == TPhase::Lingering) {
    const TReceiveStep Step = ReceiveSome(FNative, FBuffer.data(), FBuffer.size());
    if (Step.WouldBlock) {
      WaitFor(asio::socket_base::wait_read, [](TConnection& AThis) { AThis.Linger(); });
      return;
    }
    if (Step.Ended || Step.Error) Close();
  }
}

void TConnection::Close() {
  if (FPhase == TPhase::Closed) return;
  FPhase = TPhase::Closed;
  if (FShared->OnRequestDone) Log();
  if (FSocket.is_open()) {
    boost::system::error_code Ignored;
    FSocket.close(Ignored);
  } else {
    CloseNativeSocket(FNative);
  }
  auto& Open = FShared->Open;
  for (size_t I = 0; I < Open.size(); ++I) {
    if (Open[I] != this) continue;
    Open[I] = Open.back();
    Open.pop_back();
    break;
  }
  if (FShared->Stopping && Open.empty() && FShared->AllClosed) {
    FShared->AllClosed->set_value();
    FShared->AllClosed.reset();
  }
}

std::string TConnection::ClientText() const {
  std::string Address;
  uint16_t Port = 0;
  if (!PeerAddress(FPeer, Address, Port)) return "(unknown)";
  return HostAndPort(Address, Port);
}

void TConnection::Log() {
  // A connection that never sent a request line is no request.
  if (FReader.Method().empty() && FStatus == 0) return;
  TRequestLogEntry Entry;
  Entry.Method = FReader.Method();
  Entry.Target = FReader.Target();
  Entry.Status = FStatus;
  Entry.BytesSent = FBytesSent;
  Entry.DurationMs = std::chrono::duration<double, std::milli>(TClock::now() - FAccepted).count();
  PeerAddress(FPeer, Entry.ClientAddress, Entry.ClientPort);
  try {
    FShared->OnRequestDone(Entry);
  } catch (...) {
    // The log must not end the server.
  }
  // Queued behind what the loop has to do now, so it runs once this turn is over.
  if (!FShared->OnRequestsDone || FShared->RequestsDoneDue) return;
  FShared->RequestsDoneDue = true;
  asio::post(FShared->Loop, [Shared = FShared] {
    Shared->RequestsDoneDue = false;
    try {
      Shared->OnRequestsDone();
    } catch (...) {
      // As above: the log must not end the server.
    }
  });
}
