#pragma once
// What the gateway runs with: the plan, read and checked as every program reads it, with the
// gateway's own checks on top (the line's name for topics, the credentials file and who may
// read it), and the command line's --broker and --port over the plan's.

#include "plan/site_plan.h"
#include "plan/values.h"

#include <optional>
#include <string>
#include <vector>

namespace gateway {

struct Overrides {
    std::string broker; // empty: the plan's
    std::string port;   // empty: the plan's
};

struct Config {
    std::string plan_file; // as given
    plan::Site site;
    std::string name; // the line in topics
    std::string base; // "<prefix>/<name>"
    plan::Broker broker;
    std::string client_id;
    std::string user;
    std::string password;
    std::string plan_sha256;
};

struct Loaded {
    std::optional<Config> config;
    std::vector<std::string> errors; // "site.toml:12:5: ...", in the file's order
};

Loaded LoadConfig(const std::string& plan_file, const Overrides& overrides);

} // namespace gateway
