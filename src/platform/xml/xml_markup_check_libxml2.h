// Internal to the XML layer: limits checked on a file's raw bytes before the parser sees
// them. libxml2 2.9 spends time that grows with the square of the count on an element's
// attributes (the duplicate check and the attribute list), on the namespaces in scope of
// every element and on defaulted attributes, so those counts are bounded here, where the
// cost is one pass over the bytes. Entity values must hold text only: an element inside an
// entity would be parsed where these checks do not see it.
//
// A file that breaks a limit counts as not well-formed. So does a file in an encoding in
// which the markup characters cannot be told from the bytes alone (UCS-4, EBCDIC, stateful
// or 7-bit encodings); the production files come in UTF-8, UTF-16 or a Windows or ISO
// single-byte code page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class TXmlMarkupCheck {
 public:
  static constexpr int MaxAttributesPerElement = 256;
  static constexpr int MaxNamespaceDeclarations = 64;
  static constexpr int MaxDefaultedAttributes = 16;

  // Takes the next bytes of the file; false once the file so far breaks a limit (and for
  // every call after that).
  bool Feed(const char* AData, size_t ASize);

 private:
  enum class TState {
    Text, TagOpen, StartTag, AttributeValue, EndTag, ProcessingInstruction, MarkupDeclarationOpen,
    Comment, CData, Doctype, DoctypeLiteral, Subset, SubsetLiteral, SubsetComment, SubsetProcessingInstruction
  };

  bool Start(const char* AData, size_t ASize, size_t& AConsumed);
  bool Unit(uint32_t AChar);
  bool InText(uint32_t AChar);
  bool InStartTag(uint32_t AChar);
  void MatchName(uint32_t AChar);
  bool PassStartTag(const unsigned char* ABytes, size_t ASize, size_t& AAt);
  size_t PassPlainMarkup(const unsigned char* ABytes, size_t ASize, size_t AAt);
  bool InMarkupDeclarationOpen(uint32_t AChar);
  bool InSubset(uint32_t AChar);
  bool InSubsetLiteral(uint32_t AChar);
  bool DeclarationEnds();
  bool Ends(uint32_t AChar, const char* ATerminator) const;

  bool FStarted = false, FFailed = false;
  int FUnitBytes = 1;  // 1, or 2 for UTF-16
  bool FBigEndian = false;
  std::string FPendingBytes;  // a unit split between two calls, or the first bytes

  TState FState = TState::Text;
  uint32_t FPrev1 = 0, FPrev2 = 0;  // the two units before the current one
  uint32_t FQuote = 0;
  bool FAtStart = true;       // nothing but a byte order mark so far
  bool FInDeclaration = false;  // the processing instruction at the start (maybe <?xml ...?>)
  std::string FDeclaration;
  std::string FWord;  // the markup word after "<!"
  int FNameMatch = -1;  // how far an attribute name matches "xmlns:" (-1: not at all)
  bool FWordEnded = false;
  int FAttributes = 0, FNamespaces = 0, FDefaulted = 0;
  bool FInAttlist = false;
  // A character reference inside an entity value: 0 outside one, else how far it is read.
  int FReference = 0;
  uint32_t FReferenceValue = 0;
  bool FReferenceHex = false;
};
