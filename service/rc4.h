// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

namespace lanxing {

// RC4 as published: the key schedule over the key bytes, then the keystream
// XORed over the data. Encryption and decryption are the same operation; the
// output is as long as the input. An empty key leaves the data unchanged.
std::string rc4(std::string_view key, std::string_view data);

} // namespace lanxing
