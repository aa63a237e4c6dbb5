// Forced into clang 16 runs (clang-tidy, the fuzz build): clang 16 to 18
// implement what libstdc++'s <expected> needs but still report an older
// concepts level, which hides std::expected from them.
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wbuiltin-macro-redefined"
#undef __cpp_concepts
#define __cpp_concepts 202002L
#pragma clang diagnostic pop
