#pragma once

// What the fuzz targets share: a failed check prints what was expected and
// ends the process at once, so that libFuzzer keeps the input that did it
// and the corpus run fails.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

// The details a failed check gives, printf-style; none is fine.
inline std::string fuzzDetail()
{
    return std::string();
}
__attribute__((format(printf, 1, 2))) inline std::string fuzzDetail(const char *format, ...)
{
    char buffer[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

#define FUZZ_CHECK(condition, ...)                                                                               \
    do {                                                                                                         \
        if (!(condition)) {                                                                                      \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition);                   \
            std::fprintf(stderr, "%s\n", ::fuzzDetail(__VA_ARGS__).c_str());                                     \
            std::abort();                                                                                        \
        }                                                                                                        \
    } while (false)
