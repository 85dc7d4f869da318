// The request parameters that name a part, for the part picture and the page look-ups.
#pragma once

#include "platform/text/param_list.h"
#include "production/batch_part_reader.h"

// BatchNumber, MatID, PartID and PartBC of AParams, each "" where the request has none.
TPartRef PartRefOf(const TParamList& AParams);
