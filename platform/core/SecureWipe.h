#pragma once

#include <cstddef>

// Overwrites memory with zeros in a way the optimiser may not drop, for buffers that held
// passwords, keys or digests of them.
void WipeMemory(void* data, std::size_t size) noexcept;
