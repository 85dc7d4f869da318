// The desktop program: hands over to a running copy, or runs the window and the server.
#pragma once

// Answers the process exit code.
int RunDesktop(int& argc, char** argv);
