// For the tests and fuzz targets of the routing: a request answered whole on the calling
// thread. The server runs the step a route leaves on a worker instead.
#pragma once

#include "http/request_router.h"

// ARouter.Route, and the step it leaves run at once.
inline void AnswerAtOnce(const TRequestRouter& ARouter, TIdHTTPRequestInfo& ARequestInfo,
                         TIdHTTPResponseInfo& AResponseInfo) {
  if (const TWorkerStep Rest = ARouter.Route(ARequestInfo, AResponseInfo)) Rest(AResponseInfo);
}
