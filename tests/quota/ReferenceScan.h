#pragma once

#include "quota/TokenTypes.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

// A second, plain reading of the token rules on nlohmann-json: whole files, std::string searches, no
// cache and no parallelism. The scanner must agree with it on every log.
namespace reference {

struct Tokens {
    std::map<std::tuple<std::int64_t, ProviderID, std::string>, TokenCounts> buckets;
    std::optional<double> newest;
};

// One file on its own.
Tokens claudeFile(const std::string& path);
Tokens codexFile(const std::string& path);

// A scan of Claude Code and Codex files as of `now`: copies of a Claude Code message across files
// count once; only hours inside the window are kept.
TokenBuckets scan(const std::vector<std::string>& claudeFiles, const std::vector<std::string>& codexFiles, double now);

// The newest Claude Code record that counts in such a scan, of every hour.
std::optional<double> claudeNewest(const std::vector<std::string>& claudeFiles);

// The sums of all buckets of a provider.
TokenCounts total(const TokenBuckets& buckets, ProviderID provider);
TokenCounts total(const Tokens& tokens);

}
