// SPDX-License-Identifier: MIT
#pragma once

#include "app/shell/app_state.h"
#include "app/shell/draw_watch.h"
#include "app/shell/shell_interfaces.h"
#include "engine/plan_manager.h"
#include "update/self_update.h"

#include <optional>
#include <string>

namespace lanxing {

// The start-up endpoints: the service host's /appinit.php on port 19300, and
// the local reference service as the fallback.
struct Endpoints {
    std::string initUrl;
    std::string fallbackUrl;

    // From the data service's host as given on the command line: HOST,
    // HOST:PORT or [IPv6]:PORT (the port defaults to kInitPort); nothing
    // for anything else.
    static std::optional<Endpoints> forHost(const std::string& host);
};

// Everything the start-up steps work on.
struct StartupContext {
    AppState& state;
    MainWindowView& view;
    SplashController& splash;
    DrawService& service;
    ForecastEngine& engine;
    PlanManager& plans;
    DrawWatch& watch;
    PlanBox& planBox;
    Endpoints endpoints;
    // The front end's update facility; without one a newer version is not
    // acted on and start-up goes on.
    SelfUpdate* selfUpdate = nullptr;
};

constexpr const char* kLoadingDrawsMessage = "正在获取开奖数据……";

// The splash's text while `init` runs its attempts against the primary
// endpoint or the fallback.
std::string connectingMessage(bool fallback, int attempt);

// The second line under a failed connect: the addresses tried and how to
// start the data service that comes with the program.
std::string unreachableServiceHint(const Endpoints& endpoints);

// Connects to the data service (primary endpoint, then the fallback), takes
// the start-up data and binds the plan manager to the plan box.
class ConnectStep {
public:
    explicit ConnectStep(StartupContext& context) : m_context(context) {}
    bool run();
    bool connect();
    // True when start-up may go on: no newer version, or a run that never
    // updates. A newer one closes the splash and asks; declining, starting the
    // updater and failing to start it all end start-up.
    bool updateCheck(const std::string& version, const std::string& updateUrl);

private:
    StartupContext& m_context;
};

// Adopts the plan, points the start-up page, takes the newest draw, loads
// the 50 recent draws and builds the first plan.
class DrawLoadStep {
public:
    explicit DrawLoadStep(StartupContext& context) : m_context(context) {}
    bool run();
    bool loadRecentDraws(std::size_t count);

private:
    StartupContext& m_context;
};

class StartupSteps {
public:
    explicit StartupSteps(StartupContext& context) : m_context(context) {}
    bool runConnectStep() { return ConnectStep(m_context).run(); }
    bool runDrawLoadStep() { return DrawLoadStep(m_context).run(); }

private:
    StartupContext& m_context;
};

} // namespace lanxing
