// A server handler for the tests of the server component: every request is answered on a
// worker thread by AAnswer, as the server runs the step a route leaves.
#pragma once

#include <functional>
#include <memory>
#include <utility>

#include "platform/http/http_message_info.h"

using TTestAnswer = std::function<void(TIdHTTPRequestInfo&, TIdHTTPResponseInfo&)>;

inline std::function<TWorkerStep(TIdHTTPRequestInfo&, TIdHTTPResponseInfo&)> AnswerOnWorker(TTestAnswer AAnswer) {
  return [Answer = std::make_shared<const TTestAnswer>(std::move(AAnswer))](TIdHTTPRequestInfo& ARequest,
                                                                            TIdHTTPResponseInfo&) -> TWorkerStep {
    return [Answer, &ARequest](TIdHTTPResponseInfo& AResponse) { (*Answer)(ARequest, AResponse); };
  };
}
