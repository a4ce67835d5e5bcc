// A precondition or invariant that the code relies on, checked where it is stated: on in the
// test, sanitizer and fuzzing builds (MMLIFY_CHECKED, or any build without NDEBUG) and
// compiled out of a release, whose speed it must not cost.
#pragma once

#if defined(MMLIFY_CHECKED) || !defined(NDEBUG)
#include <cstdio>
#include <cstdlib>

namespace mmlify::contract {

[[noreturn]] inline void broken(const char* condition, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: broken contract: %s\n", file, line, condition);
    std::abort();
}

}  // namespace mmlify::contract

#define MMLIFY_EXPECT(condition) \
    ((condition) ? static_cast<void>(0) : ::mmlify::contract::broken(#condition, __FILE__, __LINE__))
#define MMLIFY_CONTRACTS_CHECKED 1
#else
// Not evaluated, but still compiled: what it names stays in use.
#define MMLIFY_EXPECT(condition) static_cast<void>(sizeof((condition) ? 1 : 0))
#define MMLIFY_CONTRACTS_CHECKED 0
#endif
