// Runs the model stand-in from a script file for probing an agent by hand: prints the port, then appends
// every request it answered to the log file given (one JSON object a line) until it is interrupted.
//
//   model_standin SCRIPT.json [REQUESTS.jsonl]
#include "ModelStandIn.h"

#include <QCoreApplication>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>

using nlohmann::json;

namespace {

// Set by SIGINT or SIGTERM; the log is written up to date before the program ends.
volatile std::sig_atomic_t g_stop = 0;

json requestJson(const e2e::RecordedRequest& request)
{
    json headers = json::object();
    for (const auto& [name, value] : request.headers)
        headers[name] = value;
    json body = request.json();
    json out = { { "agent",
                     !request.agent                             ? "none"
                         : *request.agent == e2e::Agent::Claude ? "claude"
                                                                : "codex" },
        { "method", request.method }, { "target", request.target }, { "status", request.status },
        { "conversation", request.conversation }, { "script_index", request.scriptIndex }, { "model", request.model },
        { "headers", headers }, { "body", body.is_discarded() ? json(request.body) : body } };
    if (request.reported)
        out["reported"] = { { "input", request.reported->input }, { "output", request.reported->output },
            { "cache_creation", request.reported->cacheCreation }, { "cache_read", request.reported->cacheRead },
            { "reasoning", request.reported->reasoning } };
    return out;
}

}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::cerr << "usage: model_standin SCRIPT.json [REQUESTS.jsonl]\n";
        return 2;
    }
    std::ifstream scriptFile(argv[1]);
    json script = json::parse(scriptFile, nullptr, false);
    std::string error;
    e2e::ModelStandIn standIn;
    if (script.is_discarded() || !standIn.loadScript(script, error)) {
        std::cerr << "model_standin: " << argv[1] << ": " << (error.empty() ? "not JSON" : error) << "\n";
        return 1;
    }
    if (!standIn.start()) {
        std::cerr << "model_standin: cannot listen on 127.0.0.1\n";
        return 1;
    }
    std::cout << standIn.port() << std::endl;

    std::signal(SIGINT, [](int) { g_stop = 1; });
    std::signal(SIGTERM, [](int) { g_stop = 1; });
    std::string logPath = argc > 2 ? argv[2] : "";
    std::size_t written = 0;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        std::vector<e2e::RecordedRequest> requests = standIn.requests();
        if (!logPath.empty() && requests.size() != written) {
            std::ofstream log(logPath, std::ios::app);
            for (; written < requests.size(); ++written)
                log << requestJson(requests[written]).dump() << "\n";
        }
        if (g_stop)
            QCoreApplication::quit();
    });
    poll.start(100);
    return app.exec();
}
