#pragma once

namespace orvelle::app {

// SIGTERM and SIGINT end the event loop as Quit does (a session ending, a terminal's Ctrl+C), so the
// application shuts down through its normal path instead of dying mid-write.
void quitOnTerminationSignals();

}  // namespace orvelle::app
