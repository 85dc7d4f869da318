// Reads one part of a production batch file: what the part scheme picture needs to draw it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/http/param_list.h"

struct TPartSchemeParams {
  float X = 0;  // dimension along X
  float Y = 0;  // dimension along Y
  std::string EdgeLeft, EdgeRight, EdgeTop, EdgeBottom;
  std::string EdgeThLeft, EdgeThRight, EdgeThTop, EdgeThBottom;
  bool MatHaveOrientation = false;
  // One character as read ("X", "Y", "N" or any other), UTF-8; empty stands for code 0.
  std::string PaternOrientation;
};

// Fills ARecord from the batch file of the part named by AParams (BatchNumber, MatID,
// PartID, or PartBC through the parts finder index). True when a part with both
// dimensions greater than 0 was found.
bool ReadPartSchemeParams(const std::string& AXMLDataDir, const TParamList* AParams, TPartSchemeParams& ARecord);

// A looked-up XML value as text: the value itself when there is one, ADefault when it is
// absent or null (nullopt).
std::string VariantToText(const std::optional<std::string>& AValue, const std::string& ADefault);

// A dimension text as a number, "." as the decimal point whatever the locale: leading spaces,
// a sign, digits with an optional fraction and an optional exponent. A text of another form
// yields the digits read before the first character that does not fit, run together as one
// whole number ("600,5" gives 600, "12.5x" 125, "-5;" 5). A value single precision cannot
// hold gives 0.
float DimensionToNumber(std::string_view AText);
