#include "http/part_params.h"

TPartRef PartRefOf(const TParamList& AParams) {
  return {AParams.Value("BatchNumber"), AParams.Value("MatID"), AParams.Value("PartID"), AParams.Value("PartBC")};
}
