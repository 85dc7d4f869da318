/*
 * Makes an event that holds its own copy of the line, so it may outlive the text passed in; a
 * level other than error or warning counts as information.
 */
#include "app/headless/system_event_log.h"

TSystemEvent SystemEventOf(TEventLevel ALevel, std::string_view ALine) {
  switch (ALevel) {
    case TEventLevel::Error: return {TSystemEventType::Error, EventIdError, std::string(ALine)};
    case TEventLevel::Warning: return {TSystemEventType::Warning, EventIdWarning, std::string(ALine)};
    case TEventLevel::Info: break;
  }
  return {TSystemEventType::Information, EventIdInformation, std::string(ALine)};
}
