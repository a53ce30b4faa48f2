#pragma once

// Whether the test runs under AddressSanitizer, whose quarantine keeps freed
// memory: resident memory then says nothing about what the program holds.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool addressSanitized = true;
#else
inline constexpr bool addressSanitized = false;
#endif
