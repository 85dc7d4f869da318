// For the tests: how long a page's change time must lie in the past, when its reading
// begins, before the page is kept in memory between requests (file_responder.cpp).
#pragma once

#include <chrono>

extern std::chrono::nanoseconds PageTrustMargin;
