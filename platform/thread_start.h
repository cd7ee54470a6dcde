// Starting a thread of ours. It carries a name, so that a look at the process's threads (top -H, /proc, a
// debugger) tells it apart, and it never takes an asynchronous signal: those belong to the front end's own
// threads (the CLI's main thread, the interpreter's), while one delivered to the streaming thread could
// cut a real driver's interrupt wait short with a result other than an abort.
#pragma once

#include <cstddef>
#include <functional>
#include <thread>

namespace platform {

// The longest thread name that every system shows in full (Linux keeps 15 characters).
inline constexpr std::size_t kThreadNameLength = 15;

// Starts body on a new thread named name (cut to kThreadNameLength characters) that has every
// asynchronous signal blocked from its first instruction: on POSIX all of them but those a thread raises
// on itself (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT), which must stay deliverable for
// a crash to be reported; Windows has none to block. The calling thread's own mask is left as it was.
// Throws std::system_error if no thread can be started.
std::thread StartNamedThread(const char* name, std::function<void()> body);

}  // namespace platform
