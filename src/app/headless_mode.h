// The server without window, tray or single-instance check.
#pragma once

// Serves until SIGINT or SIGTERM; answers the process exit code.
int RunHeadless();
