// Forced into clang 16 runs (clang-tidy, the fuzz build), which compile the
// GCC-built tree against libstdc++ 12:
// - clang 16 to 18 implement what <expected> needs but still report an older
//   concepts level, which hides std::expected from them;
// - Boost 1.74 does not recognise clang's C++20 coroutines with libstdc++,
//   which hides the asio coroutine support the WebSocket client uses.
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wbuiltin-macro-redefined"
#undef __cpp_concepts
#define __cpp_concepts 202002L
#pragma clang diagnostic pop
#define BOOST_ASIO_HAS_CO_AWAIT 1
#define BOOST_ASIO_HAS_STD_COROUTINE 1
