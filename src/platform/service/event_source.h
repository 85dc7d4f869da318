// The Windows event log: a source of events registered under the Application log, and the
// events reported under it. The registration names the message file that the event
// viewer formats the events with (the executable itself, whose message table turns every
// event id into its one text). Windows only.
#pragma once

#include <cstdint>
#include <string>

// The event types of the event log, with its own values.
enum class TSystemEventType : uint16_t { Error = 1, Warning = 2, Information = 4 };

#ifdef _WIN32

// Registers AName with AMessageFile; an earlier registration is overwritten. False when the
// registry refused (not an administrator), with the system's text in AError.
bool InstallEventSource(const std::string& AName, const std::string& AMessageFile, std::string& AError);
// Removes the registration; one that is not there is no failure.
void RemoveEventSource(const std::string& AName);

class TEventSource {
 public:
  explicit TEventSource(const std::string& AName);
  ~TEventSource();
  TEventSource(const TEventSource&) = delete;
  TEventSource& operator=(const TEventSource&) = delete;

  // One event with one text; false when it could not be written.
  bool Report(TSystemEventType AType, uint32_t AEventId, const std::string& AText);

 private:
  void* FHandle;
};

#endif
