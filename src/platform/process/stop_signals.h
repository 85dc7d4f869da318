// The signals that ask a program to end (SIGINT, SIGTERM, and SIGHUP when the terminal or
// the desktop session goes), turned into something an event loop can watch.
#pragma once

// From now on each of those signals writes one byte to a pipe instead of ending the
// process; answers the pipe's read end (non-blocking), or -1 when it cannot be made.
// Call once.
int CatchStopSignals();
