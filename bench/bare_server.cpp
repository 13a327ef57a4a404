// SPDX-License-Identifier: MIT
// The anchor for the service's load figure: the same HTTP server (the
// service's own accept loop and limits over cpp-httplib) with one route that
// answers every POST to /data.php with a fixed 300-byte body, and nothing
// else. What it serves a second is the most the service's socket layer can
// give; the service's full calls are measured against it in the same run.
// It serves until it is killed.
#include "server/guarded_http.h"

#include <iostream>
#include <string>

int main()
{
    lanxing::server::GuardedHttpServer server{lanxing::server::GuardedHttpServer::Limits{}};
    const std::string body(300, 'x');
    server.Post("/data.php", [&](const httplib::Request&, httplib::Response& response) {
        response.set_content(body, "application/json; charset=utf-8");
    });
    const int port = server.bindAndListen("127.0.0.1", 0);
    if (port < 0) {
        std::cerr << "bare_server: cannot listen on 127.0.0.1\n";
        return 1;
    }
    std::cout << "listening on http://127.0.0.1:" << port << std::endl;
    server.run();
    return 0;
}
