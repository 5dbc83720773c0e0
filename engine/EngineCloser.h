// Ends an engine's connection and frees it on a thread of its own. Saying
// QUIT waits for the server's reply, a running command must wind down first,
// and an engine's destructor disconnects too: none of that may happen on the
// thread that lets go of the engine (a window's, the pool's sweep, a queue
// task's), so every such place hands the engine here.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>

class ZIziClient;

namespace engineclose {

// How often a closing looks whether the engine's command has ended.
inline constexpr unsigned long kIdlePollMicros = 20000;

// Disconnects the engine, waits until its command (and an abort another
// thread runs, while `aborting` is set) has ended, then drops this reference
// to it and afterwards `keep` (what the engine points at, such as its name
// converters). Returns at once.
void CloseAndFree(std::shared_ptr<ZIziClient> engine, std::shared_ptr<const void> keep = {},
                  std::shared_ptr<std::atomic<bool>> aborting = {});

// Only ends the connection; the engine stays with its owners, which it
// outlives here no longer than the disconnect takes. Closings of one engine
// run one after another.
void Disconnect(std::shared_ptr<ZIziClient> engine, std::shared_ptr<const void> keep = {});

// A closing of this engine is under way: no command may start on it now.
bool IsClosing(const ZIziClient* engine);
// Closings begun and not yet ended.
int Pending();
// Waits at most `limit` for every closing begun so far (at the program's
// end, when no window is left to freeze). True when none is left.
bool WaitForAll(std::chrono::milliseconds limit);

}  // namespace engineclose
