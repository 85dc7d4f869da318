// Reads an XML file node by node without building the tree (libxml2's text reader), for
// files too large to hold. Same encodings and the same safe parsing as TXmlDocument: a
// file beyond its limits, or with a document type declaration, reads as Error where the
// limit or the declaration is met.
//
// Nodes come in document order, each with its depth (the document element is at depth 0).
// An element that is not empty is followed by its children and then by its end tag at the
// element's own depth; an empty element has no end tag.
#pragma once

#include <memory>
#include <string>
#include <string_view>

class TOpenedFile;
class TXmlInputWatcher;
struct _xmlTextReader;

// Whether the first bytes of a file begin as an XML document: after a byte-order mark and
// blanks, a "<" (in UTF-16 its zero bytes are passed over like those of the blanks).
inline bool BeginsAsXml(std::string_view AFirstBytes) {
  for (const char Char : AFirstBytes) {
    switch (static_cast<unsigned char>(Char)) {
      case 0: case ' ': case '\t': case '\r': case '\n': case 0xEF: case 0xBB: case 0xBF: case 0xFE: case 0xFF:
        continue;
      default:
        return Char == '<';
    }
  }
  return false;
}

enum class TXmlReadResult { Node, End, Error };

// The fault of a document with a document type declaration, which neither system reads.
inline constexpr const char* XmlDocumentTypeRefused = "a document type declaration (DTD), which is not read";

class TXmlStreamReader {
 public:
  TXmlStreamReader();
  ~TXmlStreamReader();
  TXmlStreamReader(const TXmlStreamReader&) = delete;
  TXmlStreamReader& operator=(const TXmlStreamReader&) = delete;

  // Reads from the open file, which the reader keeps. False when there is no file.
  // AWatcher, when given, sees every byte taken from the file (xml_input_watcher.h); it
  // must outlive the reading.
  bool Open(TOpenedFile AFile, TXmlInputWatcher* AWatcher = nullptr);
  // Moves to the next node. Error for a document that is not well-formed (or unreadable);
  // End once the whole document has been read.
  TXmlReadResult Read();
  // After Read answered Error: what the reader met there, in words for a warning, such as
  // "line 3: Premature end of data in tag MAT" or "the file could not be read to its end".
  const std::string& Fault() const { return FFault; }
  // Whether the file began as an XML document does: a "<" after a byte-order mark and
  // blanks. One that did not (text, zeros, nothing) is no XML document at all, while a fault
  // in one that did is a document gone wrong.
  bool BeganAsXml() const;

  int Depth() const;
  // Whether the current node stands as a node of its own in the tree seen by TXmlDocument:
  // an element, a comment, a processing instruction, a CDATA section or text. Not an end
  // tag, and not text holding only white space.
  bool StartsNode() const;
  bool IsElement() const;
  // Whether the current node is text or a CDATA section (not white space that only
  // separates elements).
  bool IsText() const;
  // The text of the current text or CDATA node; valid until the next Read.
  std::string_view Text() const;
  // The qualified name of the current element; valid until the next Read.
  std::string_view Name() const;
  // Writes the attribute of the current element with exactly the qualified name AName,
  // entities decoded, into AValue; false, AValue emptied, when there is none.
  bool Attribute(std::string_view AName, std::string& AValue) const;
  // Whether the current element has the attribute AName with exactly the value AValue.
  bool AttributeIs(std::string_view AName, std::string_view AValue) const;

 private:
  struct TFree {
    void operator()(_xmlTextReader* AReader) const;
  };
  struct TInput;
  std::unique_ptr<TInput> FInput;  // read by FReader, so released after it
  std::unique_ptr<_xmlTextReader, TFree> FReader;
  int FType = 0;
  std::string FFault;
};
