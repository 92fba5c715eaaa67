#pragma once
// Threads of the protocol library: started detached and named, so that a debugger or `top -H`
// shows "zeb-worker" rather than the program's name. Callable from any thread.
#include <functional>
#include <thread>

namespace platform::thread {

// Starts `body` on a new detached thread named `name` (at most 15 characters are kept).
// False when the system refused the thread.
bool startDetached(const char* name, std::function<void()> body);

// The calling thread's id.
inline std::thread::id currentId() { return std::this_thread::get_id(); }

}  // namespace platform::thread
