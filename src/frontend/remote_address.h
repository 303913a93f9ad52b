// Normalisation of the client address (REMOTE_ADDR) as the engine stores it.
#pragma once

#include <cstddef>

// Size of the output buffer of NormaliseRemoteAddress; longer addresses are cut.
constexpr std::size_t kAddressBufferSize = 96;

// An IPv4 address (four dot-separated decimal numbers of 1 to 3 digits) is
// written with every number zero-padded to three digits: 10.0.0.7 becomes
// 010.000.000.007, so addresses sort and compare as text. Anything else (IPv6,
// host names, malformed text) is kept as it is. A null `address` gives "".
void NormaliseRemoteAddress(const char* address, char* out);
