/*
 * Builds the gateway's Config from a plan file. Plan errors are formatted first, and without a
 * site nothing else is checked. Otherwise the topic name, base, client id, broker, port,
 * credentials and CA file are derived or checked in turn; each failure is appended, so one run
 * reports them all. The plan's raw bytes are then hashed, and the Config is handed out only when
 * no error was collected.
 */
#include "gateway/config.h"

#include "plan/plan_file.h"
#include "tool/sha256.h"
#include "tool/utf8_path.h"

#include <sys/stat.h>

#include <fstream>
#include <sstream>

namespace gateway {
namespace {

// Accepts ASCII letters, digits, '_' and '-' only; an empty text fails.
bool TopicWord(const std::string& text) {
    return !text.empty() &&
           text.find_first_not_of("abcdefghijklmnopqrstuvwxyz"
                                  "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-") == std::string::npos;
}

// The user on the file's first line, the password on its second; nobody but its owner and group
// may read it.
std::string ReadCredentials(const std::string& path, Config& config) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) {
        return "credentials file " + path + " cannot be read";
    }
    // Only the others-read bit is tested; read access for the group is allowed.
    if ((status.st_mode & S_IROTH) != 0) {
        return "credentials file " + path +
               " can be read by every user of this machine: chmod o-r it first";
    }
    std::ifstream file(path);
    // A missing or empty first line fails; the second line, the password, may be empty.
    if (!file || !std::getline(file, config.user) || config.user.empty()) {
        return "credentials file " + path + " must hold the user on its first line";
    }
    std::getline(file, config.password);
    // Strips one trailing carriage return, so files saved with CRLF endings give the same user and
    // password.
    for (std::string* text : {&config.user, &config.password}) {
        if (!text->empty() && text->back() == '\r') {
            text->pop_back();
        }
    }
    return {};
}

} // namespace

Loaded LoadConfig(const std::string& plan_file, const Overrides& overrides) {
    Loaded loaded;
    const auto path = tool::PathFromUtf8(plan_file);
    plan::PlanRead read = plan::ReadPlanFile(path);
    for (const plan::PlanError& error : read.errors) {
        loaded.errors.push_back(plan::ErrorText(plan_file, error));
    }
    if (!read.site) {
        return loaded;
    }
    Config config;
    config.plan_file = plan_file;
    config.site = std::move(*read.site);
    const plan::Gateway& gateway = config.site.gateway;
    const auto at = [&](plan::Place place, const std::string& what) {
        loaded.errors.push_back(plan::ErrorText(plan_file, {place, what}));
    };
    config.name = gateway.name;
    // Without a [gateway] name the file's stem is used (site.toml gives "site"), and the stem must
    // itself be a topic word.
    if (config.name.empty()) {
        config.name = tool::Utf8FromPath(path.stem());
        if (!TopicWord(config.name)) {
            // A zero line marks no place, so the error points at 1:1 instead.
            at(gateway.name_place.line > 0 ? gateway.name_place : plan::Place{1, 1},
               "the file's name \"" + config.name +
                   "\" cannot name the line in topics (letters, digits, '_' and '-' only): give "
                   "[gateway] a name");
        }
    }
    config.base = gateway.prefix + "/" + config.name;
    config.client_id =
        gateway.client_id.empty() ? "relay-gateway-" + config.name : gateway.client_id;
    const std::string broker = overrides.broker.empty() ? gateway.broker : overrides.broker;
    const auto url = plan::ReadBroker(broker);
    if (const auto* error = std::get_if<std::string>(&url)) {
        // The prefix tells which source held the bad URL.
        loaded.errors.push_back((overrides.broker.empty() ? plan_file + ": " : "--broker: ") +
                                *error);
    } else {
        config.broker = std::get<plan::Broker>(url);
    }
    if (!overrides.port.empty()) {
        // A COM name is stored as "COM" plus its number, with com set to that number; a device
        // path keeps com at 0, the same pairing the plan reader produces.
        if (const auto com = plan::ComPortNumber(overrides.port)) {
            config.site.port = "COM" + std::to_string(*com);
            config.site.com = *com;
        } else if (plan::IsDevicePath(overrides.port)) {
            config.site.port = overrides.port;
            config.site.com = 0;
        } else {
            loaded.errors.push_back("--port: \"" + overrides.port +
                                    "\" is no COM port such as \"COM3\" and no device path");
        }
    }
    if (!gateway.credentials.empty()) {
        if (std::string error = ReadCredentials(gateway.credentials, config); !error.empty()) {
            at(gateway.credentials_place, error);
        }
    }
    if (!gateway.ca_file.empty() && !std::ifstream(gateway.ca_file)) {
        loaded.errors.push_back(plan_file + ": ca_file " + gateway.ca_file + " cannot be read");
    }
    // The hash covers the file's bytes as stored, read again in binary, not the parsed plan.
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    config.plan_sha256 = tool::Sha256Hex(text.str());
    if (loaded.errors.empty()) {
        loaded.config = std::move(config);
    }
    return loaded;
}

} // namespace gateway
