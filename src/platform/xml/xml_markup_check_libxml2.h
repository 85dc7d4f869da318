// Internal to the XML layer: what is checked on a file's raw bytes before the parser sees
// them. libxml2 2.9 spends time that grows with the square of the count on an element's
// attributes (the duplicate check and the attribute list) and on the namespaces in scope of
// every element, so those counts are bounded here, where the cost is one pass over the
// bytes. A document type declaration is refused: its internal subset would bring entities
// and defaulted attributes, which the production files never use.
//
// A file that breaks a limit or holds a document type declaration counts as not
// well-formed. So does a file in an encoding in which the markup characters cannot be told
// from the bytes alone (UCS-4, EBCDIC, stateful or 7-bit encodings); the production files
// come in UTF-8, UTF-16 or a Windows or ISO single-byte code page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class TXmlMarkupCheck {
 public:
  static constexpr int MaxAttributesPerElement = 256;
  static constexpr int MaxNamespaceDeclarations = 64;

  // Takes the next bytes of the file; false once the file so far breaks a limit or holds a
  // document type declaration (and for every call after that).
  bool Feed(const char* AData, size_t ASize);
  // After Feed answered false: whether for a document type declaration.
  bool MetDocumentType() const { return FMetDocumentType; }

 private:
  // Where the check stands: the markup it is in, found by the characters that open and
  // close each kind.
  enum class TState {
    Text, TagOpen, StartTag, AttributeValue, EndTag, ProcessingInstruction, MarkupDeclarationOpen, Comment, CData,
    OtherDeclaration
  };

  bool Start(const char* AData, size_t ASize, size_t& AConsumed);
  size_t PassPlainMarkup(const unsigned char* ABytes, size_t ASize, size_t AAt);
  bool Unit(uint32_t AChar);
  bool InTagOpen(uint32_t AChar);
  bool InStartTag(uint32_t AChar);
  bool InMarkupDeclarationOpen(uint32_t AChar);
  bool DeclarationEnds();
  bool Ends(uint32_t AChar, const char* ATerminator) const;

  bool FStarted = false, FFailed = false, FMetDocumentType = false;
  int FUnitBytes = 1;  // 1, or 2 for UTF-16
  bool FBigEndian = false;
  std::string FPendingBytes;  // a unit split between two calls, or the first bytes

  TState FState = TState::Text;
  uint32_t FPrev1 = 0, FPrev2 = 0;  // the two units before the current one
  uint32_t FQuote = 0;
  bool FAtStart = true;         // nothing but a byte order mark so far
  bool FInDeclaration = false;  // the processing instruction at the start (maybe <?xml ...?>)
  std::string FDeclaration;
  std::string FWord;            // the markup word after "<!"
  // In a start tag: the attribute name being read, up to its first characters, which tell
  // a namespace declaration; and whether the next name character begins a new name.
  std::string FName;
  bool FNameEnded = true;
  int FAttributes = 0, FNamespaces = 0;
};
