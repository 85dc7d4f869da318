#include "platform/xml/xml_markup_check_libxml2.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

#include <bit>
#include <cstring>
#include <initializer_list>
#include <string_view>
#include <utility>

#include "platform/text/ascii_case.h"

namespace {

constexpr size_t MaxDeclarationLength = 512;

constexpr bool IsBlank(uint32_t AChar) { return AChar == ' ' || AChar == '\t' || AChar == '\r' || AChar == '\n'; }
// The bytes in a start tag that are not markup of the tag itself, by byte value.
struct TNameBytes {
  bool Of[256];
  constexpr TNameBytes() : Of() {
    for (int Byte = 0; Byte < 256; ++Byte) {
      Of[Byte] = Byte != '"' && Byte != '\'' && Byte != '>' && Byte != '=' && Byte != '/' && !IsBlank(Byte);
    }
  }
};
constexpr TNameBytes NameBytes;
char AsciiOf(uint32_t AChar) { return AChar < 0x80 ? static_cast<char>(AChar) : '?'; }


bool StartsWithAny(const std::string& AName, std::initializer_list<std::string_view> APrefixes) {
  for (std::string_view Prefix : APrefixes) {
    if (AName.starts_with(Prefix)) return true;
  }
  return false;
}

// The encodings in which every markup character is the byte (or UTF-16 unit) of its ASCII
// code and no such byte is ever part of another character.
bool EncodingFollowable(const std::string& AName, int AUnitBytes) {
  const std::string Name = AsciiUpperCase(AName);
  if (AUnitBytes == 2) return StartsWithAny(Name, {"UTF-16", "UTF16", "ISO-10646-UCS-2", "UCS-2"});
  return Name == "UTF-8" || Name == "UTF8" || Name == "US-ASCII" || Name == "ASCII" ||
         StartsWithAny(Name, {"ISO-8859-", "ISO8859-", "ISO_8859-", "WINDOWS-125", "CP125"});
}

// The value of the encoding in an XML declaration's text (after "<?", before "?>"); empty
// when the declaration names none. False when it is not readable.
bool DeclaredEncoding(const std::string& ADeclaration, std::string& AName) {
  AName.clear();
  const size_t Key = ADeclaration.find("encoding");
  if (Key == std::string::npos) return true;
  size_t I = Key + 8;
  while (I < ADeclaration.size() && IsBlank(static_cast<unsigned char>(ADeclaration[I]))) ++I;
  if (I >= ADeclaration.size() || ADeclaration[I] != '=') return false;
  ++I;
  while (I < ADeclaration.size() && IsBlank(static_cast<unsigned char>(ADeclaration[I]))) ++I;
  if (I >= ADeclaration.size() || (ADeclaration[I] != '"' && ADeclaration[I] != '\'')) return false;
  const size_t End = ADeclaration.find(ADeclaration[I], I + 1);
  if (End == std::string::npos) return false;
  AName = ADeclaration.substr(I + 1, End - I - 1);
  return true;
}

// The bytes of ABytes[0, ACount) (at most 16) that can open, end, count or reopen
// something in text and tags: "<", quotes, "=", ">", and "x", with which a namespace
// declaration begins; bit N stands for byte N.
inline uint32_t MarkupMarks(const unsigned char* ABytes, size_t ACount) {
#if defined(__SSE2__) || defined(_M_X64)
  if (ACount == 16) {
    const __m128i Block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ABytes));
    const auto Is = [&](char AChar) { return _mm_cmpeq_epi8(Block, _mm_set1_epi8(AChar)); };
    const __m128i Marks = _mm_or_si128(_mm_or_si128(_mm_or_si128(Is('"'), Is('\'')), _mm_or_si128(Is('='), Is('>'))),
                                       _mm_or_si128(Is('x'), Is('<')));
    return static_cast<uint32_t>(_mm_movemask_epi8(Marks));
  }
#endif
  uint32_t Marks = 0;
  for (size_t I = 0; I < ACount; ++I) {
    const unsigned char Char = ABytes[I];
    if (Char == '"' || Char == '\'' || Char == '=' || Char == '>' || Char == 'x' || Char == '<') Marks |= 1u << I;
  }
  return Marks;
}

}  // namespace

// The fast path. Text, end tags and most start tags, which hold no namespace declaration
// and far fewer attributes than allowed, need only their "<", quotes, "=" and ">"; these
// are found 16 bytes at a time. From AAt in text: where the plain markup ends, with FState
// set as the state machine (Unit) would have it there. A start tag that may declare a
// namespace ("x" outside its values), holds too many attributes or is cut at the end of
// ABytes is left from the first byte of its name (FState TagOpen), for the state machine to
// read byte by byte; so is "<!" and "<?".
size_t TXmlMarkupCheck::PassPlainMarkup(const unsigned char* ABytes, size_t ASize, size_t AAt) {
  enum class TMode { Text, StartTag, EndTag } Mode = TMode::Text;
  size_t TagStart = 0;
  unsigned char Quote = 0;
  int Attributes = 0;
  FAtStart = false;
  const auto Leave = [&](TState AState, size_t AAtNext) {
    FState = AState;
    return AAtNext;
  };
  for (size_t Block = AAt; Block < ASize; Block += 16) {
    const size_t Count = ASize - Block < 16 ? ASize - Block : 16;
    for (uint32_t Marks = MarkupMarks(ABytes + Block, Count); Marks != 0; Marks &= Marks - 1) {
      const size_t At = Block + static_cast<size_t>(std::countr_zero(Marks));
      const unsigned char Char = ABytes[At];
      if (Mode == TMode::Text) {
        if (Char != '<') continue;
        if (At + 1 == ASize) return Leave(TState::TagOpen, ASize);
        const unsigned char First = ABytes[At + 1];
        if (First == '/') {
          Mode = TMode::EndTag;
        } else if (NameBytes.Of[First] && First != '!' && First != '?') {
          Mode = TMode::StartTag;
          TagStart = At + 1;
          Quote = 0;
          Attributes = 0;
        } else {
          return Leave(TState::TagOpen, At + 1);
        }
      } else if (Mode == TMode::EndTag) {
        if (Char == '>') Mode = TMode::Text;
      } else if (Quote != 0) {
        if (Char == Quote) Quote = 0;
      } else if (Char == '"' || Char == '\'') {
        Quote = Char;
      } else if (Char == '=') {
        if (++Attributes > MaxAttributesPerElement) return Leave(TState::TagOpen, TagStart);
      } else if (Char == '>') {
        Mode = TMode::Text;
      } else if (Char == 'x') {
        return Leave(TState::TagOpen, TagStart);  // maybe "xmlns"
      }  // "<" in a start tag is a byte of a name or a value
    }
  }
  switch (Mode) {
    case TMode::Text: return Leave(TState::Text, ASize);
    case TMode::EndTag: return Leave(TState::EndTag, ASize);
    case TMode::StartTag: break;
  }
  return Leave(TState::TagOpen, TagStart);
}

// Most of a file in a single-byte encoding goes through the fast path; the state machine
// takes the rest a unit at a time, passing over the insides of attribute values and the
// text before the first tag at once.
bool TXmlMarkupCheck::Feed(const char* AData, size_t ASize) {
  if (FFailed) return false;
  if (!FStarted) {
    FPendingBytes.append(AData, ASize);
    if (FPendingBytes.size() < 4) return true;
    const std::string Head = std::move(FPendingBytes);
    FPendingBytes.clear();
    size_t Consumed = 0;
    if (!Start(Head.data(), Head.size(), Consumed)) return !(FFailed = true);
    FStarted = true;
    return Feed(Head.data() + Consumed, Head.size() - Consumed);
  }
  if (FUnitBytes == 1) {
    const unsigned char* Bytes = reinterpret_cast<const unsigned char*>(AData);
    size_t I = 0;
    while (I < ASize) {
      if (FState == TState::Text && !FAtStart) {
        I = PassPlainMarkup(Bytes, ASize, I);
        continue;
      }
      const unsigned char Wanted = FState == TState::AttributeValue ? static_cast<unsigned char>(FQuote)
                                   : FState == TState::Text         ? '<'
                                                                    : 0;
      if (Wanted != 0) {
        const void* Found = std::memchr(Bytes + I, Wanted, ASize - I);
        const size_t Next = Found ? static_cast<size_t>(static_cast<const unsigned char*>(Found) - Bytes) : ASize;
        if (Next > I && FState == TState::Text) FAtStart = false;
        I = Next;
        if (I == ASize) break;
      }
      if (!Unit(Bytes[I++])) return !(FFailed = true);
    }
    return true;
  }
  auto Byte = [&](size_t AIndex) -> uint32_t {
    return static_cast<unsigned char>(AIndex < FPendingBytes.size() ? FPendingBytes[AIndex]
                                                                    : AData[AIndex - FPendingBytes.size()]);
  };
  const size_t Total = FPendingBytes.size() + ASize;
  size_t At = 0;
  for (; At + 1 < Total; At += 2) {
    const uint32_t Unit16 = FBigEndian ? (Byte(At) << 8 | Byte(At + 1)) : (Byte(At + 1) << 8 | Byte(At));
    if (!Unit(Unit16)) return !(FFailed = true);
  }
  std::string Rest;
  if (At < Total) Rest.push_back(static_cast<char>(Byte(At)));
  FPendingBytes = std::move(Rest);
  return true;
}

// Chooses the unit width as libxml2 detects it from the first four bytes, and skips a byte
// order mark.
bool TXmlMarkupCheck::Start(const char* AData, size_t ASize, size_t& AConsumed) {
  const std::string_view Head(AData, ASize < 4 ? ASize : 4);
  auto Is = [&](std::string_view AStart) { return Head.substr(0, AStart.size()) == AStart; };
  using namespace std::string_view_literals;
  if (Is("\x00\x00\x00\x3C"sv) || Is("\x3C\x00\x00\x00"sv) || Is("\x00\x00\x3C\x00"sv) || Is("\x00\x3C\x00\x00"sv) ||
      Is("\x00\x00\xFE\xFF"sv) || Is("\xFF\xFE\x00\x00"sv) || Is("\x4C\x6F\xA7\x94"sv)) {
    return false;  // UCS-4 or EBCDIC
  }
  AConsumed = 0;
  if (Is("\xEF\xBB\xBF"sv)) {
    AConsumed = 3;
  } else if (Is("\xFF\xFE"sv) || Is("\x3C\x00\x3F\x00"sv)) {
    FUnitBytes = 2;
    AConsumed = Is("\xFF\xFE"sv) ? 2 : 0;
  } else if (Is("\xFE\xFF"sv) || Is("\x00\x3C\x00\x3F"sv)) {
    FUnitBytes = 2;
    FBigEndian = true;
    AConsumed = Is("\xFE\xFF"sv) ? 2 : 0;
  }
  return true;
}

bool TXmlMarkupCheck::Ends(uint32_t AChar, const char* ATerminator) const {
  const std::string_view Terminator(ATerminator);
  if (AChar != static_cast<unsigned char>(Terminator.back())) return false;
  if (FPrev1 != static_cast<unsigned char>(Terminator[Terminator.size() - 2])) return false;
  return Terminator.size() < 3 || FPrev2 == static_cast<unsigned char>(Terminator[0]);
}

// The state machine: one unit (a byte, or a UTF-16 unit) at a time.
bool TXmlMarkupCheck::Unit(uint32_t AChar) {
  bool Ok = true;
  switch (FState) {
    case TState::Text:
      if (AChar == '<') {
        FState = TState::TagOpen;
      } else {
        FAtStart = false;
      }
      break;
    case TState::TagOpen: Ok = InTagOpen(AChar); break;
    case TState::StartTag: Ok = InStartTag(AChar); break;
    case TState::AttributeValue:
      if (AChar == FQuote) {
        FState = TState::StartTag;
        FNameEnded = true;
      }
      break;
    case TState::EndTag:
    case TState::OtherDeclaration:
      if (AChar == '>') FState = TState::Text;
      break;
    case TState::ProcessingInstruction:
      if (Ends(AChar, "?>")) {
        FState = TState::Text;
        if (FInDeclaration) Ok = DeclarationEnds();
      } else if (FInDeclaration) {
        FDeclaration.push_back(AsciiOf(AChar));
        Ok = FDeclaration.size() <= MaxDeclarationLength;
      }
      break;
    case TState::MarkupDeclarationOpen: Ok = InMarkupDeclarationOpen(AChar); break;
    case TState::Comment:
      if (Ends(AChar, "-->")) FState = TState::Text;
      break;
    case TState::CData:
      if (Ends(AChar, "]]>")) FState = TState::Text;
      break;
  }
  FPrev2 = FPrev1;
  FPrev1 = AChar;
  return Ok;
}

// The unit after "<" says what opens.
bool TXmlMarkupCheck::InTagOpen(uint32_t AChar) {
  const bool AtStart = FAtStart;
  FAtStart = false;
  if (AChar == '!') {
    FState = TState::MarkupDeclarationOpen;
    FWord.clear();
  } else if (AChar == '?') {
    FState = TState::ProcessingInstruction;
    FInDeclaration = AtStart;
    FDeclaration.clear();
  } else if (AChar == '/') {
    FState = TState::EndTag;
  } else {
    FState = TState::StartTag;
    FAttributes = 0;
    // The element's own name, which declares nothing: kept behind a "<".
    FName.assign(1, '<');
    FNameEnded = false;
    return InStartTag(AChar);
  }
  return true;
}

// Counts the attributes by their "=" outside quoted values, and among them the namespace
// declarations ("xmlns" and "xmlns:..."), by the first characters of the name before it.
bool TXmlMarkupCheck::InStartTag(uint32_t AChar) {
  if (AChar == '"' || AChar == '\'') {
    FQuote = AChar;
    FState = TState::AttributeValue;
  } else if (AChar == '>') {
    FState = TState::Text;
  } else if (AChar == '=') {
    if (++FAttributes > MaxAttributesPerElement) return false;
    const bool Namespace = FName == "xmlns" || FName.starts_with("xmlns:");
    if (Namespace && ++FNamespaces > MaxNamespaceDeclarations) return false;
  } else if (IsBlank(AChar) || AChar == '/') {
    FNameEnded = true;
  } else {
    if (FNameEnded) FName.clear();
    FNameEnded = false;
    if (FName.size() < 6) FName.push_back(AsciiOf(AChar));
  }
  return true;
}

// "<!" opens a comment or a CDATA section; a document type declaration is refused, and any
// other word is no markup the parser takes, which it refuses in turn.
bool TXmlMarkupCheck::InMarkupDeclarationOpen(uint32_t AChar) {
  FWord.push_back(AsciiOf(AChar));
  for (const auto& [Word, Next] : {std::pair{std::string_view("--"), TState::Comment},
                                   std::pair{std::string_view("[CDATA["), TState::CData}}) {
    if (FWord == Word) {
      FState = Next;
      return true;
    }
    if (Word.starts_with(FWord)) return true;
  }
  constexpr std::string_view DocumentType = "DOCTYPE";
  if (FWord == DocumentType) {
    FMetDocumentType = true;
    return false;
  }
  if (DocumentType.starts_with(FWord)) return true;
  FState = AChar == '>' ? TState::Text : TState::OtherDeclaration;
  return true;
}

// The processing instruction at the very start: when it is the XML declaration, the
// encoding it names must be one whose markup this check can follow.
bool TXmlMarkupCheck::DeclarationEnds() {
  FInDeclaration = false;
  if (!FDeclaration.empty() && FDeclaration.back() == '?') FDeclaration.pop_back();
  if (FDeclaration.size() < 4 || FDeclaration.compare(0, 3, "xml") != 0 ||
      !IsBlank(static_cast<unsigned char>(FDeclaration[3]))) {
    return true;
  }
  std::string Encoding;
  if (!DeclaredEncoding(FDeclaration, Encoding)) return false;
  return Encoding.empty() || EncodingFollowable(Encoding, FUnitBytes);
}
