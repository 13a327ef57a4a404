// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>

namespace lanxing {

// The secrets that client and data service share. Each has a deployment
// default and can be overridden by the environment, so another deployment or
// a test peer can use its own:
//   LANXING_TRANSPORT_KEY  the transport key (RC4 key of the inner request
//                          layer, the outer reply layer and the exchange key)
//   LANXING_REPLY_FACTOR   the integer factor of the reply key
std::string transportKey();
std::int64_t replyKeyFactor();

// The key of the inner reply layer: the decimal text of the request number
// times the reply-key factor.
std::string replyKey(std::int32_t requestNumber);

} // namespace lanxing
