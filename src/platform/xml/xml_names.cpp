// Element names as the production files compare them, the same on every system.
#include "platform/xml/xml_document.h"

#include "platform/text/ascii_case.h"
#include "platform/text/unicode_text.h"

bool XmlNameIs(std::string_view AName, std::string_view AUpperName) {
  if (AName == AUpperName) return true;
  bool Ascii = true;
  for (const char Ch : AName) Ascii = Ascii && static_cast<unsigned char>(Ch) < 0x80;
  // Most names are ASCII: compare them without a round trip through the case mapping.
  if (!Ascii) return UpperCase(AName) == AUpperName;
  if (AName.size() != AUpperName.size()) return false;
  for (size_t I = 0; I < AName.size(); ++I) {
    if (AsciiUpper(AName[I]) != AUpperName[I]) return false;
  }
  return true;
}
