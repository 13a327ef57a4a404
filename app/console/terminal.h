// SPDX-License-Identifier: MIT
#pragma once

namespace lanxing {

// True when standard input is a terminal someone can answer from.
bool standardInputIsTerminal();

} // namespace lanxing
