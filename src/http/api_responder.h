// The read-only interface for other programs under "/api/v1/": JSON, made from the scans'
// database and the parts finder index. Writes nothing.
#pragma once

#include "platform/http/http_message_info.h"
#include "stations/station_service.h"

// Whether ADocument lies under "/api/v1/".
bool IsApiDocument(const std::string& ADocument);
// Answers the request: 200 with the JSON asked for, 400 for a malformed query, 404 for an
// unknown resource, part or batch, 503 when the database cannot be read; errors as JSON
// {"status": ..., "error": "..."}.
void AnswerApi(TStationService& AStations, const std::string& AXMLDataDir, const TIdHTTPRequestInfo& ARequest,
               TIdHTTPResponseInfo& AResponse);
