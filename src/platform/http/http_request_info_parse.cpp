/*
 * Turns the raw target, header values and body of one request into the record that the handler
 * reads. FillRequestInfo splits the target first, stores the raw query and form texts, and derives
 * the parameter lines from those stored texts. Splitting comes before decoding throughout, so an
 * escaped separator stays part of its value instead of cutting it. Paths and parameters share one
 * decoder, whose builder gathers bytes and UTF-16 units and yields valid UTF-8.
 */
#include "platform/http/http_request_info_parse.h"

#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cctype>
#include <charconv>

#include "platform/text/ascii_case.h"
#include "platform/text/text_trimming.h"
#include "platform/text/unicode_text.h"

namespace {

constexpr UChar32 ReplacementCharacter = 0xFFFD;

// The value of ACount hexadecimal digits at AText[AStart], or -1 when they are not there.
int HexValue(std::string_view AText, size_t AStart, size_t ACount) {
  if (AStart + ACount > AText.size()) return -1;
  const std::string_view Digits = AText.substr(AStart, ACount);
  // The digits are checked first because from_chars stops at the first character it cannot use:
  // "4G" would pass as 4, and "-1" as a negative number.
  if (!std::all_of(Digits.begin(), Digits.end(), [](unsigned char C) { return std::isxdigit(C); })) return -1;
  int Value = 0;
  std::from_chars(Digits.data(), Digits.data() + Digits.size(), Value, 16);
  return Value;
}

// Collects decoded bytes and UTF-16 code units in order and yields UTF-8.
class TDecodedTextBuilder {
 public:
  // Bytes wait in FBytes instead of being converted one by one, as a character may span several
  // escapes: "%C3%A9" is one letter. A waiting high surrogate can no longer find its partner once
  // a byte comes, so it goes out first as U+FFFD. At most one of the two stores is therefore
  // filled at a time.
  void AddByte(char AByte) {
    FlushHighSurrogate();
    FBytes += AByte;
  }

  void AddCodeUnit(char16_t AUnit) {
    FlushBytes();
    if (U16_IS_LEAD(AUnit)) {
      // Two high surrogates in a row: the earlier one is lone and must be written before it is
      // overwritten.
      FlushHighSurrogate();
      FHighSurrogate = AUnit;
    } else if (U16_IS_TRAIL(AUnit)) {
      if (FHighSurrogate != 0) {
        AppendCodePoint(U16_GET_SUPPLEMENTARY(FHighSurrogate, AUnit));
        FHighSurrogate = 0;
      } else {
        AppendCodePoint(ReplacementCharacter);
      }
    } else {
      FlushHighSurrogate();
      AppendCodePoint(AUnit);
    }
  }

  std::string Finish() {
    FlushBytes();
    FlushHighSurrogate();
    return std::move(FResult);
  }

 private:
  void FlushBytes() {
    if (FBytes.empty()) return;
    FResult += SanitizeUtf8(FBytes);
    FBytes.clear();
  }

  void FlushHighSurrogate() {
    if (FHighSurrogate == 0) return;
    AppendCodePoint(ReplacementCharacter);
    FHighSurrogate = 0;
  }

  void AppendCodePoint(UChar32 ACodePoint) {
    char Buffer[U8_MAX_LENGTH];
    int32_t Length = 0;
    // The macro checks nothing; the callers pass a joined pair, a unit outside the surrogate range
    // or U+FFFD, so the buffer is large enough.
    U8_APPEND_UNSAFE(Buffer, Length, ACodePoint);
    FResult.append(Buffer, static_cast<size_t>(Length));
  }

  std::string FResult;
  std::string FBytes;
  char16_t FHighSurrogate = 0;
};

bool StartsWithScheme(std::string_view ATarget) {
  const size_t Separator = ATarget.find("://");
  if (Separator == std::string_view::npos || Separator == 0) return false;
  if (!std::isalpha(static_cast<unsigned char>(ATarget[0]))) return false;
  return std::all_of(ATarget.begin(), ATarget.begin() + static_cast<std::ptrdiff_t>(Separator), [](unsigned char C) {
    return std::isalnum(C) || C == '+' || C == '-' || C == '.';
  });
}

std::string DocumentOfPath(std::string_view APath) {
  const size_t Fragment = APath.find('#');
  // The fragment is cut at a raw "#" before decoding: "/a%23b#c" gives "/a#b".
  std::string Path(APath.substr(0, Fragment));
  std::replace(Path.begin(), Path.end(), '\\', '/');
  return DecodeRequestText(Path);
}


}  // namespace

std::string DecodeRequestText(std::string_view AText) {
  TDecodedTextBuilder Builder;
  size_t I = 0;
  while (I < AText.size()) {
    if (AText[I] == '%') {
      if (const int Byte = HexValue(AText, I + 1, 2); Byte >= 0) {
        Builder.AddByte(static_cast<char>(Byte));
        I += 3;
        continue;
      }
      if (I + 1 < AText.size() && AText[I + 1] == 'u') {
        if (const int Unit = HexValue(AText, I + 2, 4); Unit >= 0) {
          Builder.AddCodeUnit(static_cast<char16_t>(Unit));
          I += 6;
          continue;
        }
      }
    }
    // A "%" without its digits lands here as itself, and just that one character is passed over:
    // "%%41" gives "%A".
    Builder.AddByte(AText[I]);
    ++I;
  }
  return Builder.Finish();
}

TRequestTarget SplitRequestTarget(std::string_view ATarget) {
  TRequestTarget Result;
  const size_t Question = ATarget.find('?');
  const std::string_view BeforeQuery = ATarget.substr(0, Question);
  Result.URI = BeforeQuery;
  if (Question != std::string_view::npos) Result.QueryParams = ATarget.substr(Question + 1);
  if (ATarget == "*") {
    Result.Document = "*";
    return Result;
  }
  std::string_view Path = BeforeQuery;
  if (StartsWithScheme(ATarget)) {
    const size_t AuthorityStart = ATarget.find("://") + 3;
    const size_t AuthorityEnd = std::min(ATarget.find_first_of("/?#", AuthorityStart), BeforeQuery.size());
    std::string_view Authority = ATarget.substr(AuthorityStart, AuthorityEnd - AuthorityStart);
    if (const size_t At = Authority.rfind('@'); At != std::string_view::npos) Authority.remove_prefix(At + 1);
    Result.Host = Authority;
    Path = BeforeQuery.substr(AuthorityEnd);
  }
  Result.Document = DocumentOfPath(Path);
  return Result;
}

std::vector<std::string> DecodeParamLines(std::string_view AText) {
  std::vector<std::string> Lines;
  size_t Start = 0;
  while (Start <= AText.size()) {
    const size_t End = std::min(AText.find('&', Start), AText.size());
    std::string Piece(AText.substr(Start, End - Start));
    if (!Piece.empty()) {
      // Done before decoding, so that "%2B" still yields a plus sign: "a=1+2%2B3" becomes "a=1
      // 2+3".
      std::replace(Piece.begin(), Piece.end(), '+', ' ');
      Lines.push_back(DecodeRequestText(Piece));
    }
    Start = End + 1;
  }
  return Lines;
}

bool IsFormContentType(std::string_view AContentType) {
  const std::string_view MediaType = TrimSpacesAndTabs(AContentType.substr(0, AContentType.find(';')));
  return AsciiUpperCase(MediaType) == "APPLICATION/X-WWW-FORM-URLENCODED";
}

// The views in AHead must stay valid throughout the call. A body that is no form is dropped.
// PeerIP and Purpose are not touched here; TRequestReader::FillRequestInfo sets Purpose
// afterwards.
void FillRequestInfo(const TRequestHead& AHead, std::string ABody, TIdHTTPRequestInfo& ARequestInfo) {
  TRequestTarget Target = SplitRequestTarget(AHead.Target);
  ARequestInfo.Command = AsciiUpperCase(AHead.Method);
  ARequestInfo.URI = std::move(Target.URI);
  ARequestInfo.QueryParams = std::move(Target.QueryParams);
  ARequestInfo.Document = std::move(Target.Document);
  ARequestInfo.Host = AHead.HostHeader.empty() ? std::move(Target.Host) : std::string(AHead.HostHeader);
  ARequestInfo.UserAgent = AHead.UserAgent;
  const bool IsForm = IsFormContentType(AHead.ContentType);
  ARequestInfo.FormParams = IsForm ? std::move(ABody) : std::string();
  // The form's parameters, then the query's: the lines of the two joined by "&", without
  // a copy of a form that may be a megabyte.
  std::vector<std::string>& Lines = ARequestInfo.Params.Lines;
  Lines = DecodeParamLines(ARequestInfo.FormParams);
  for (std::string& Line : DecodeParamLines(ARequestInfo.QueryParams)) Lines.push_back(std::move(Line));
}
