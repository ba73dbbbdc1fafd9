#pragma once
// Ctrl-C (and SIGTERM on Linux; on Windows also Ctrl-Break and the console window being closed)
// asks a tool to stop: it ends at its next step and still writes what it has to say.

namespace tool {

void CatchStopRequests();
bool StopRequested();
// How often the user asked: a second Ctrl-C skips what a tool still does after the first.
int StopRequests();

// The tool has written its last words. Windows ends a process whose console window is closed
// as soon as the handler returns, so the handler waits for this (a few seconds at most).
void Stopped();

#ifdef _WIN32
// The console's control handler, for tests: what it returns to Windows.
int HandleConsoleEvent(unsigned long event);
#endif

} // namespace tool
