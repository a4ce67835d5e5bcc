// The one way the converter's own arrays report that memory ran out.
#pragma once

#include <cstdlib>
#include <new>

namespace mmlify {

// Throws std::bad_alloc, which the command line turns into its message. Where the
// language runs without exceptions (the page's WebAssembly build) it aborts, and the host
// reports the abort as running out of memory, as it does for a failed operator new.
[[noreturn]] inline void outOfMemory() {
#if defined(__cpp_exceptions)
    throw std::bad_alloc();
#else
    std::abort();
#endif
}

}  // namespace mmlify
