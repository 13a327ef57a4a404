// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>

namespace lanxing::server {

// Writes `count` simulated draws as a history file for the backtest: one draw
// a line, newest first, tag|+|period|+|drawTime|+|numbers|+|seed. The draws
// are made as the service makes its own (a uniformly random order of 01 to 10
// and a non-zero random seed each), one every `interval` seconds up to the
// newest interval boundary before `now`, their periods running on by one from
// the first draw's date and 001; dates and times are those of the zone
// `utcOffset` seconds east of UTC. False when the stream fails.
bool writeSimulatedHistory(std::ostream& out, std::size_t count, std::int64_t now, std::int64_t interval,
                           std::int64_t utcOffset);

} // namespace lanxing::server
