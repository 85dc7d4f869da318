// The event log's lines as events of the Windows event log: the journal's priorities
// become the event types (information, warning, error), each type with an event id of its
// own, so the event viewer can filter either way; the text is the line itself.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "app/headless/event_log.h"
#include "platform/service/event_source.h"

// The ids of the executable's message table (src/platform/service/zivazu_events.mc).
inline constexpr uint32_t EventIdInformation = 1, EventIdWarning = 2, EventIdError = 3;

struct TSystemEvent {
  TSystemEventType Type = TSystemEventType::Information;
  uint32_t Id = EventIdInformation;
  std::string Text;
  bool operator==(const TSystemEvent&) const = default;
};

TSystemEvent SystemEventOf(TEventLevel ALevel, std::string_view ALine);

// A sink of TEventLog that hands each line as an event to AReport (on Windows, the event
// source's Report).
class TSystemEventSink : public TEventSink {
 public:
  explicit TSystemEventSink(std::function<void(const TSystemEvent&)> AReport) : FReport(std::move(AReport)) {}
  void Put(TEventLevel ALevel, std::string_view ALine) override { FReport(SystemEventOf(ALevel, ALine)); }

 private:
  std::function<void(const TSystemEvent&)> FReport;
};
