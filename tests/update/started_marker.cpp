// SPDX-License-Identifier: MIT
// A harmless program for the update tests: it writes its arguments to
// started.txt in the working directory, each followed by a NUL byte.
#include <fstream>

int main(int argc, char** argv)
{
    std::ofstream out("started.txt", std::ios::binary | std::ios::trunc);
    for (int i = 1; i < argc; ++i)
        out << argv[i] << '\0';
    return out ? 0 : 1;
}
