#include "platform/core/SecureWipe.h"

#include <cstring>

void WipeMemory(void* data, std::size_t size) noexcept
{
    if (data == nullptr || size == 0)
        return;
    // glibc's explicit_bzero is documented to survive dead-store elimination.
    explicit_bzero(data, size);
}
