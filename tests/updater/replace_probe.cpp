// SPDX-License-Identifier: MIT
// Writes a new program as the updater does (PIECES pieces of 1,000,000
// bytes, piece k all 'A' + k % 26) into TEMPORARY and puts it in place of
// TARGET, counting the moments on the way: each piece written, then each
// step of the replacement. At moment STOP it prints "stopped" and waits to
// be killed.
//   replace_probe TEMPORARY TARGET PIECES STOP
#include "updater/release_file.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>

int main(int argc, char** argv)
{
    using lanxing::updater::ReleaseFile;
    if (argc != 5) {
        std::cerr << "usage: replace_probe TEMPORARY TARGET PIECES STOP\n";
        return 2;
    }
    const int pieces = std::atoi(argv[3]);
    const int stop = std::atoi(argv[4]);
    int moment = 0;
    const auto reached = [&moment, stop] {
        if (++moment != stop)
            return;
        std::cout << "stopped" << std::endl;
        for (;;)
            std::this_thread::sleep_for(std::chrono::seconds(1));
    };

    ReleaseFile file(std::filesystem::u8path(argv[1]));
    std::string error;
    if (!file.create(error)) {
        std::cerr << error << '\n';
        return 1;
    }
    for (int piece = 0; piece < pieces; ++piece) {
        if (!file.append(std::string(1000000, static_cast<char>('A' + piece % 26)), error)) {
            std::cerr << error << '\n';
            return 1;
        }
        reached();
    }
    if (!file.install(std::filesystem::u8path(argv[2]), error, [&reached](ReleaseFile::Step) { reached(); })) {
        std::cerr << error << '\n';
        return 1;
    }
    std::cout << "done" << std::endl;
    return 0;
}
