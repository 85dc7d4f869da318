/*
 * Reads one request with Beast's parser as its bytes arrive, and writes the head of a response.
 * Put takes each batch received and PutEnd the end of the input; both return early once the state
 * has left NeedMore, so Complete and Failed are final. What the parser cannot take yet is kept in
 * Pending and offered again with the next bytes. FillRequestInfo then hands the parsed fields and
 * body to the request record.
 */
#include "platform/http/http_wire.h"

#include <utility>  // before Beast, which needs std::exchange
#include <boost/beast/core/string.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/status.hpp>
#include <boost/beast/http/string_body.hpp>
#include <charconv>

#include "platform/http/http_request_info_parse.h"
#include "platform/text/text_trimming.h"

namespace beast = boost::beast;
namespace http = beast::http;

namespace {

// Bytes waiting for the parser beyond a whole head are a chunk line that never ends.
constexpr size_t PendingLimit = RequestHeadLimit + 4096;

std::string_view ToStd(beast::string_view AText) { return {AText.data(), AText.size()}; }

// A client that went away gets no answer (0); a malformed request does.
int ParseErrorStatus(const beast::error_code& AError) {
  if (AError == http::error::end_of_stream) return 0;
  if (AError == http::error::header_limit) return 431;
  if (AError == http::error::body_limit) return 413;
  return 400;
}

// Only "chunked", alone and once, is a transfer coding the server reads.
bool TransferCodingIsAcceptable(const http::request_parser<http::string_body>& AParser) {
  const auto& Fields = AParser.get();
  const auto Range = Fields.equal_range(http::field::transfer_encoding);
  if (Range.first == Range.second) return true;
  // A second field is refused even when both say "chunked"; a single "gzip, chunked" fails the
  // comparison below.
  if (std::next(Range.first) != Range.second) return false;
  const std::string_view Value = TrimSpacesAndTabs(ToStd(Range.first->value()));
  return beast::iequals(beast::string_view(Value.data(), Value.size()), "chunked");
}

// The parser waits for the CR LF that ends a chunk line; a line ended by a bare LF would
// keep it waiting until the deadline.
bool HoldsBareLineFeed(std::string_view ABytes) {
  for (size_t At = ABytes.find('\n'); At != std::string_view::npos; At = ABytes.find('\n', At + 1)) {
    if (At == 0 || ABytes[At - 1] != '\r') return true;
  }
  return false;
}

}  // namespace

struct TRequestReader::TImpl {
  http::request_parser<http::string_body> Parser;
  std::string Pending;  // received, not yet taken by the parser
  TState State = TState::NeedMore;
  int ErrorStatus = 0;
  bool HeadDone = false;
  bool ContinueDue = false;
  bool Unread = false;

  TImpl() {
    Parser.header_limit(RequestHeadLimit);
    Parser.body_limit(FormBodyLimit);
  }

  TState Fail(int AStatus) {
    State = TState::Failed;
    ErrorStatus = AStatus;
    return State;
  }

  TState Finish(std::string_view ALeft) {
    State = TState::Complete;
    // Unread also covers a body that was announced but not wanted, of which no byte may have come
    // yet.
    Unread = !ALeft.empty() || !Parser.is_done();
    return State;
  }

  bool WantsBody() const {
    return !Parser.is_done() && IsFormContentType(ToStd(Parser.get()[http::field::content_type]));
  }

  // Feeds AData to the parser as far as it takes it; answers the state and leaves in
  // AData what it did not take.
  TState Parse(std::string_view& AData) {
    // One put can stop at the end of the head although body bytes follow, so the loop offers the
    // rest again until the parser takes nothing or nothing is left.
    for (;;) {
      beast::error_code Error;
      const size_t Used = AData.empty() ? 0 : Parser.put(boost::asio::buffer(AData.data(), AData.size()), Error);
      AData.remove_prefix(Used);
      if (Error && Error != http::error::need_more) return Fail(ParseErrorStatus(Error));
      if (!HeadDone && Parser.is_header_done()) {
        HeadDone = true;
        if (!TransferCodingIsAcceptable(Parser)) return Fail(400);
        // Only a form's body is waited for; a JSON post is complete at its head, and its body
        // stays unread.
        if (!WantsBody()) return Finish(AData);
        // Set only while no body byte has come: a client that is already sending does not wait for
        // the interim reply.
        ContinueDue = AData.empty() && beast::iequals(Parser.get()[http::field::expect], "100-continue");
      }
      if (Parser.is_done()) return Finish(AData);
      if (Used == 0 || AData.empty()) break;
    }
    // Checked only after the head, where the bytes left over belong to the chunk framing: "5\n"
    // fails at once, "5\r" goes on waiting.
    if (HeadDone && Parser.chunked() && HoldsBareLineFeed(AData)) return Fail(400);
    if (AData.size() > PendingLimit) return Fail(400);
    return TState::NeedMore;
  }
};

TRequestReader::TRequestReader() : FImpl(std::make_unique<TImpl>()) {}
TRequestReader::~TRequestReader() = default;

TRequestReader::TState TRequestReader::Put(std::string_view ABytes) {
  TImpl& I = *FImpl;
  if (I.State != TState::NeedMore) {
    if (!ABytes.empty()) I.Unread = true;
    return I.State;
  }
  // Most requests arrive whole: parse them where they lie and keep only what is left.
  if (I.Pending.empty()) {
    std::string_view Data = ABytes;
    const TState State = I.Parse(Data);
    if (State == TState::NeedMore) I.Pending.assign(Data);
    return State;
  }
  I.Pending.append(ABytes);
  std::string_view Data = I.Pending;
  const TState State = I.Parse(Data);
  // Data is a view into Pending, so Pending must not change before Parse returns. With 100 bytes
  // held and 30 not taken, the first 70 go.
  I.Pending.erase(0, I.Pending.size() - Data.size());
  return State;
}

TRequestReader::TState TRequestReader::PutEnd() {
  TImpl& I = *FImpl;
  if (I.State != TState::NeedMore) return I.State;
  // Pending counts too, as bytes may be held of which the parser has taken none. With nothing
  // received at all there is no request to answer.
  if (!I.Parser.got_some() && I.Pending.empty()) return I.Fail(0);
  beast::error_code Error;
  I.Parser.put_eof(Error);
  if (Error || !I.Parser.is_done()) return I.Fail(Error ? ParseErrorStatus(Error) : 400);
  return I.Finish({});
}

TRequestReader::TState TRequestReader::State() const { return FImpl->State; }
int TRequestReader::ErrorStatus() const { return FImpl->ErrorStatus; }
bool TRequestReader::LeftInputUnread() const { return FImpl->Unread || !FImpl->Pending.empty(); }

// Answers true at most once per reader, so the interim reply is not asked for twice.
bool TRequestReader::TakeContinueRequest() { return std::exchange(FImpl->ContinueDue, false); }

std::string_view TRequestReader::Method() const {
  return FImpl->HeadDone ? ToStd(FImpl->Parser.get().method_string()) : std::string_view();
}

std::string_view TRequestReader::Target() const {
  return FImpl->HeadDone ? ToStd(FImpl->Parser.get().target()) : std::string_view();
}

// Moves the body out of the parser, so a form can be taken only once. The views in Head point at
// the header fields, which that move leaves alone. The "::" is needed because this method hides
// the free function of the same name.
void TRequestReader::FillRequestInfo(TIdHTTPRequestInfo& ARequestInfo) {
  auto& Message = FImpl->Parser.get();
  const TRequestHead Head{ToStd(Message.method_string()), ToStd(Message.target()),
                          ToStd(Message[http::field::host]), ToStd(Message[http::field::user_agent]),
                          ToStd(Message[http::field::content_type])};
  ::FillRequestInfo(Head, std::move(Message.body()), ARequestInfo);
  const auto SecPurpose = Message["Sec-Purpose"];
  ARequestInfo.Purpose = ToStd(SecPurpose.empty() ? Message["Purpose"] : SecPurpose);
}

std::string_view ReasonPhrase(int AStatus) {
  const http::status Status = http::int_to_status(static_cast<unsigned>(AStatus));
  if (Status == http::status::unknown) return "Unknown";
  return ToStd(http::obsolete_reason(Status));
}

namespace {

void AppendNumber(uint64_t AValue, std::string& AText) {
  // 24 characters hold the 20 digits of the largest uint64_t, so to_chars cannot run out of room.
  char Digits[24];
  const auto Result = std::to_chars(Digits, Digits + sizeof Digits, AValue);
  AText.append(Digits, Result.ptr);
}

}  // namespace

// Appends to AHead without clearing it. The empty line written last ends the head, so the body's
// AContentLength bytes must follow directly.
void AppendResponseHead(int AStatus, std::string_view AContentType, uint64_t AContentLength,
                        std::string_view AServerSoftware, std::string& AHead) {
  AHead += "HTTP/1.1 ";
  AppendNumber(static_cast<uint64_t>(AStatus), AHead);
  AHead += ' ';
  AHead += ReasonPhrase(AStatus);
  AHead += "\r\nConnection: close\r\n";
  if (!AContentType.empty()) AHead.append("Content-Type: ").append(AContentType).append("\r\n");
  AHead += "Content-Length: ";
  AppendNumber(AContentLength, AHead);
  AHead += "\r\n";
  if (!AServerSoftware.empty()) AHead.append("Server: ").append(AServerSoftware).append("\r\n");
  AHead += "\r\n";
}
