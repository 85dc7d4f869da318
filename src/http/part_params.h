// The request parameters that name a part, for the part picture and the page look-ups.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/text/param_list.h"
#include "production/batch_part_reader.h"

// BatchNumber, MatID, PartID and PartBC of AParams, each "" where the request has none.
TPartRef PartRefOf(const TParamList& AParams);

// A code as a barcode reader may have typed it, without what readers add around it:
// blanks and control characters at both ends, then a symbology prefix "]" + letter +
// digit, then a "*" at each end of the code (Code 39's start and stop characters).
std::string CleanScannedCode(std::string_view ACode);
// The four fields of ARef, each cleaned.
TPartRef CleanedRef(const TPartRef& ARef);

// The part ARef names, found in APart; where that finds nothing, the part its cleaned codes
// name (an id is compared exactly, so a code that truly holds such characters is found as
// it is). Answers the reference that found the part, or nullopt.
std::optional<TPartRef> FindScannedPart(TPartsFinderLookups& AIndex, TBatchPart& APart, const TPartRef& ARef);
