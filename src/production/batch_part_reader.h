// Reads one part of a production batch file: what the part scheme picture needs to draw it.
#pragma once

#include <string>
#include <string_view>

#include "platform/param_list.h"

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
