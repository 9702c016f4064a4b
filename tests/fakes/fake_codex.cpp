// A stand-in for the Codex command-line tool's app server, for the quota reader's tests. FAKE_CODEX_MODE
// chooses how it behaves; FAKE_CODEX_PIDFILE, when set, receives its process id; FAKE_CODEX_RECORD, when
// set, receives its arguments, working folder and HTTPS_PROXY, one per line.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <unistd.h>

namespace {

void say(const std::string& text)
{
    std::string rest = text;
    while (!rest.empty()) {
        ssize_t n = ::write(STDOUT_FILENO, rest.data(), rest.size());
        if (n <= 0)
            std::_Exit(3);
        rest.erase(0, std::size_t(n));
    }
}

const char* const limits
    = R"({"primary":{"usedPercent":40.5,"windowDurationMins":300,"resetsAt":1900000000},)"
      R"("secondary":{"usedPercent":12,"windowDurationMins":10080,"resetsAt":1900500000},"planType":"plus"})";

std::string answer(const std::string& result)
{
    return R"({"jsonrpc":"2.0","id":1,"result":)" + result + "}\n";
}

}

int main(int argc, char** argv)
{
    std::string mode = std::getenv("FAKE_CODEX_MODE") ? std::getenv("FAKE_CODEX_MODE") : "answer";
    if (const char* pidFile = std::getenv("FAKE_CODEX_PIDFILE"))
        std::ofstream(pidFile) << ::getpid() << "\n";
    if (const char* record = std::getenv("FAKE_CODEX_RECORD")) {
        std::ofstream out(record);
        for (int i = 1; i < argc; ++i)
            out << argv[i] << "\n";
        char cwd[4096] = {};
        out << (::getcwd(cwd, sizeof cwd) ? cwd : "?") << "\n";
        out << (std::getenv("HTTPS_PROXY") ? std::getenv("HTTPS_PROXY") : "-") << "\n";
    }
    if (mode == "ignore-term")
        std::signal(SIGTERM, SIG_IGN);
    if (mode == "exit") {
        // Gone before the reader's next write: that write meets a pipe without a reader.
        ::close(STDIN_FILENO);
        say(R"({"id":0,"result":{}})"
            "\n");
        return 0;
    }
    if (mode == "flood") {
        std::string junk(65536, 'x');
        for (;;)
            say(junk);
    }

    std::string line;
    while (std::getline(std::cin, line)) {
        bool initialize = line.find("\"method\":\"initialize\"") != std::string::npos;
        bool read = line.find("\"method\":\"account/rateLimits/read\"") != std::string::npos;
        if (initialize) {
            if (mode == "error")
                say(R"({"id":0,"error":{"code":-1,"message":"not logged in"}})"
                    "\n");
            else if (mode == "error-nomessage")
                say(R"({"id":0,"error":{"code":-1}})"
                    "\n");
            else if (mode == "batch")
                // A notification, log noise, bytes that are not UTF-8, and the answer, all in one write.
                say("{\"method\":\"note\"}\nstarting "
                    "up\n\xff\xfe{\"id\":0}\n[1]\n{\"id\":\"0\"}\n{\"id\":0,\"result\":{}}\n");
            else
                say(R"({"jsonrpc":"2.0","id":0,"result":{"userAgent":"fake"}})"
                    "\n");
        }
        if (!read)
            continue;
        if (mode == "silent" || mode == "ignore-term")
            continue;
        if (mode == "noresult") {
            say(R"({"jsonrpc":"2.0","id":1})"
                "\n");
            continue;
        }
        if (mode == "both") {
            say(answer(std::string(R"({"rateLimits":{"primary":{"usedPercent":99,"windowDurationMins":300}},)")
                + R"("rateLimitsByLimitId":{"codex":)" + limits + "}}"));
        } else if (mode == "byid-without-codex") {
            say(answer(std::string(R"({"rateLimitsByLimitId":{"other":{"primary":{"usedPercent":1}}},"rateLimits":)")
                + limits + "}"));
        } else if (mode == "nowindow") {
            say(answer(R"({"rateLimits":{"primary":{"usedPercent":"5"}}})"));
        } else if (mode == "split") {
            std::string whole = answer(std::string(R"({"rateLimits":)") + limits + "}");
            for (std::size_t at = 0; at < whole.size(); at += 7) {
                say(whole.substr(at, 7));
                ::usleep(2000);
            }
        } else {
            say(answer(std::string(R"({"rateLimits":)") + limits + "}"));
        }
    }
    return 0;
}
