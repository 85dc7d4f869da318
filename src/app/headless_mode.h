// The server without window, tray or single-instance check, and the check of its settings.
// Both tell what they do on standard error, one line per event (see TEventLog).
#pragma once

// Serves until asked to end (see TStopRequest); answers the process exit code.
int RunHeadless();
// Reads the settings exactly as a start does and tells the same, then binds the listening
// sockets and closes them again before anything is accepted. Answers 0 when the server
// could start with these settings, 1 (with the reason) when it could not.
int CheckSettings();
