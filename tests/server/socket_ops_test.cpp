// SPDX-License-Identifier: MIT
// The service's socket calls (server/socket_ops.h) mean the same on every
// system: run on Linux, and as a Windows program under Wine.
#include "server/socket_ops.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#  include <winsock2.h>
#  include <ws2tcpip.h>
#else
#  include <arpa/inet.h>
#  include <netinet/in.h>
#  include <sys/socket.h>
#endif

namespace {

namespace sockets = lanxing::server::sockets;
using namespace std::chrono_literals;

// A client of the test's own: a plain connect to 127.0.0.1:port.
sockets::Socket connectTo(int port)
{
    const auto client = static_cast<sockets::Socket>(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<unsigned short>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(client, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        sockets::closeSocket(client);
        return sockets::kNoSocket;
    }
    return client;
}

// A listener on a free loopback port and one connection accepted from it.
struct Pair {
    sockets::Socket listener = sockets::kNoSocket;
    sockets::Socket client = sockets::kNoSocket;
    sockets::Socket served = sockets::kNoSocket;
    int port = 0;
    std::string peer;
    int peerPort = 0;

    Pair()
    {
        listener = sockets::openListener("127.0.0.1", 0, 16, port);
        if (listener == sockets::kNoSocket)
            return;
        client = connectTo(port);
        if (client != sockets::kNoSocket
            && sockets::waitFor(listener, sockets::Ready::Read, sockets::Clock::now() + 5s))
            served = sockets::acceptConnection(listener, peer, peerPort);
    }
    ~Pair()
    {
        for (const sockets::Socket socket : {served, client, listener})
            if (socket != sockets::kNoSocket)
                sockets::closeSocket(socket);
    }
    Pair(const Pair&) = delete;
    Pair& operator=(const Pair&) = delete;
};

TEST(SocketOps, ListensAcceptsAndNamesBothEnds)
{
    Pair pair;
    ASSERT_NE(pair.served, sockets::kNoSocket);
    EXPECT_GT(pair.port, 0);
    EXPECT_EQ(pair.peer, "127.0.0.1");
    EXPECT_GT(pair.peerPort, 0);
    std::string local;
    int localPort = 0;
    ASSERT_TRUE(sockets::localName(pair.served, local, localPort));
    EXPECT_EQ(local, "127.0.0.1");
    EXPECT_EQ(localPort, pair.port);

    // Bytes both ways, and the end of the stream once the client closes.
    ASSERT_EQ(sockets::sendNow(pair.client, "ping", 4), 4);
    ASSERT_TRUE(sockets::waitFor(pair.served, sockets::Ready::Read, sockets::Clock::now() + 5s));
    char buffer[16];
    ASSERT_EQ(sockets::receive(pair.served, buffer, sizeof buffer), 4);
    EXPECT_EQ(std::string(buffer, 4), "ping");
    sockets::closeSocket(pair.client);
    pair.client = sockets::kNoSocket;
    ASSERT_TRUE(sockets::waitFor(pair.served, sockets::Ready::Read, sockets::Clock::now() + 5s));
    EXPECT_EQ(sockets::receive(pair.served, buffer, sizeof buffer), 0);
}

TEST(SocketOps, APortHeldByAListenerIsRefusedToASecond)
{
    // Two services on one port would split its clients between them.
    Pair pair;
    ASSERT_NE(pair.listener, sockets::kNoSocket);
    int port = 0;
    const sockets::Socket second = sockets::openListener("127.0.0.1", pair.port, 16, port);
    if (second != sockets::kNoSocket)
        sockets::closeSocket(second);
    EXPECT_EQ(second, sockets::kNoSocket);
}

TEST(SocketOps, NothingArrivingTimesOutAndShutDownWakesTheWaiter)
{
    Pair pair;
    ASSERT_NE(pair.served, sockets::kNoSocket);
    EXPECT_FALSE(sockets::waitFor(pair.served, sockets::Ready::Read, sockets::Clock::now() + 50ms));

    // A connection the service ends (to make room, or to stop) must not
    // keep its thread waiting for the client until the deadline.
    auto woken = std::async(std::launch::async, [&pair] {
        return sockets::waitFor(pair.served, sockets::Ready::Read, sockets::Clock::now() + 60s);
    });
    std::this_thread::sleep_for(100ms);
    sockets::shutDown(pair.served);
    ASSERT_EQ(woken.wait_for(10s), std::future_status::ready) << "the wait went on after shutDown()";
    EXPECT_TRUE(woken.get());
    char buffer[16];
    EXPECT_LE(sockets::receive(pair.served, buffer, sizeof buffer), 0);
}

TEST(SocketOps, SendNowStopsAtAFullBufferWithoutWaiting)
{
    Pair pair;
    ASSERT_NE(pair.served, sockets::kNoSocket);
    sockets::prepareConnection(pair.served, 64 * 1024);
    // The client reads nothing: the buffers fill, and then a send takes
    // nothing rather than waiting for room.
    const std::vector<char> chunk(64 * 1024, 'x');
    long long last = 1;
    long long total = 0;
    for (int i = 0; i < 4096 && last > 0; ++i) {
        last = sockets::sendNow(pair.served, chunk.data(), chunk.size());
        total += last > 0 ? last : 0;
    }
    EXPECT_EQ(last, 0);
    EXPECT_GT(total, 0);
    // Room, once the client takes some, is reported.
    std::vector<char> sink(1 << 20);
    while (sockets::waitFor(pair.client, sockets::Ready::Read, sockets::Clock::now() + 200ms)
           && sockets::receive(pair.client, sink.data(), sink.size()) > 0) {
    }
    EXPECT_TRUE(sockets::waitFor(pair.served, sockets::Ready::Write, sockets::Clock::now() + 5s));
}

} // namespace
