// An optional function of a loaded library: one that some implementations of a library export and others
// do not, looked up by name in the very library that holds a function the program is bound to.
#pragma once

namespace platform {

using AnyFunction = void (*)();

// The exported function `name` of the loaded library (or program) that holds `beside`, or null where that
// library exports none by that name (another library's function of that name does not count).
AnyFunction ExportedFunctionBeside(const void* beside, const char* name);

}  // namespace platform
