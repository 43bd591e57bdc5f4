// The single-instance request parser against its plain definition: a
// request is the line "activate" ended by LF within the first 256 bytes.
#include "FuzzCheck.h"
#include "app/SingleInstance.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    const QByteArrayView view(bytes.data(), qsizetype(bytes.size()));
    using R = SingleInstance::Request;
    const std::size_t max = std::size_t(SingleInstance::MaxRequestBytes);
    const std::size_t lf = bytes.substr(0, max).find('\n');
    R expected;
    if (lf == std::string_view::npos)
        expected = bytes.size() < max ? R::Incomplete : R::Invalid;
    else
        expected = bytes.substr(0, lf) == "activate" ? R::Activate : R::Invalid;
    FUZZ_CHECK(SingleInstance::parseRequest(view) == expected, "size %zu", size);
    // However it arrives, in parts, it comes to the same.
    for (std::size_t part = 0; part <= bytes.size() && part < 300; part += 37) {
        const R early = SingleInstance::parseRequest(view.first(qsizetype(part)));
        FUZZ_CHECK(early == R::Incomplete || early == expected, "part %zu", part);
    }
    return 0;
}
