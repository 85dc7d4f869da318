/*
 * Reads the four codes that name a part from a request's parameters and finds the part even when a
 * barcode reader added characters around them. FindScannedPart asks with the codes as given first
 * and turns to the cleaned ones only when that finds nothing and cleaning changed something.
 */
#include "http/part_params.h"

namespace {

bool IsBlankOrControl(char AChar) {
  // Where char is signed, a UTF-8 byte such as 0xC5 would be negative and count as a blank without
  // this cast.
  const unsigned char Byte = static_cast<unsigned char>(AChar);
  return Byte <= ' ' || Byte == 0x7F;
}

bool IsAsciiLetter(char AChar) { return (AChar >= 'A' && AChar <= 'Z') || (AChar >= 'a' && AChar <= 'z'); }

bool IsAsciiDigit(char AChar) { return AChar >= '0' && AChar <= '9'; }

}  // namespace

TPartRef PartRefOf(const TParamList& AParams) {
  return {AParams.Value("BatchNumber"), AParams.Value("MatID"), AParams.Value("PartID"), AParams.Value("PartBC")};
}

std::string CleanScannedCode(std::string_view ACode) {
  while (!ACode.empty() && IsBlankOrControl(ACode.front())) ACode.remove_prefix(1);
  while (!ACode.empty() && IsBlankOrControl(ACode.back())) ACode.remove_suffix(1);
  // The prefix stands outside the stars, so it goes first: "]A0*AB12*" becomes "*AB12*" here and
  // "AB12" on the next line.
  if (ACode.size() >= 3 && ACode[0] == ']' && IsAsciiLetter(ACode[1]) && IsAsciiDigit(ACode[2])) ACode.remove_prefix(3);
  // The size test keeps a lone "*" from counting as both ends.
  if (ACode.size() >= 2 && ACode.front() == '*' && ACode.back() == '*') ACode = ACode.substr(1, ACode.size() - 2);
  return std::string(ACode);
}

TPartRef CleanedRef(const TPartRef& ARef) {
  return {CleanScannedCode(ARef.BatchNumber), CleanScannedCode(ARef.MatID), CleanScannedCode(ARef.PartID),
          CleanScannedCode(ARef.PartBC)};
}

std::optional<TPartRef> FindScannedPart(TPartsFinderLookups& AIndex, TBatchPart& APart, const TPartRef& ARef) {
  if (APart.Find(AIndex, ARef)) return ARef;
  const TPartRef Cleaned = CleanedRef(ARef);
  if (Cleaned != ARef && APart.Find(AIndex, Cleaned)) return Cleaned;
  return std::nullopt;
}
