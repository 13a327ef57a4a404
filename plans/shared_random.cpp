// SPDX-License-Identifier: MIT
#include "plans/shared_random.h"

namespace lanxing {

std::uint32_t SharedRandom::s_state = 0;

} // namespace lanxing
