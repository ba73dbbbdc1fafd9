// The one source that reads TOML (toml++): everything about the plan's file format is here.
#include "plan/plan_file.h"

#include "frame/device_baud_rates.h"
#include "plan/values.h"

#include <toml++/toml.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <initializer_list>
#include <map>
#include <sstream>
#include <tuple>

namespace plan {
namespace {

// Turns the text of a TOML plan into a Site holding the line, the gateway, the modules and the
// switches, or into a list of errors that each carry a line and column. ReadPlan parses with
// toml++ and hands the tree to ReadLine, ReadGateway, ReadModules and ReadSwitches. Each of these
// walks its tables through a TableReader, which appends every problem to one shared error vector
// instead of stopping at the first. ReadLine must run before the module and switch readers,
// because each module and switch starts from the line's baud. At the end the errors are stably
// sorted by place, and the site is returned only when there are none.
constexpr long long kMaxPeriodMs = 86'400'000; // a day
// Smallest nonzero read_back_ms, and the lowest command_ttl_ms.
constexpr long long kMinPollMs = 100;
constexpr long long kMaxRetries = 100;       // as relay-ctl's --retries
constexpr long long kMaxTimeoutMs = 600'000; // as relay-ctl's --timeout
// Upper bound for the gateway's offline_after.
constexpr long long kMaxOfflineAfter = 1000;

// toml++ numbers lines and columns from 1, so a real place always has a line above 0, which
// ErrorText relies on.
Place PlaceOf(const toml::source_region& source) {
    return {source.begin.line, source.begin.column};
}

// Reads one table of the plan, collecting errors rather than stopping at the first.
class TableReader {
  public:
    // Keeps references to the table and the error vector, so both must outlive the reader; `name`
    // appears in messages such as "[gateway] needs 'port'".
    TableReader(const toml::table& table, std::string name, std::vector<PlanError>& errors)
        : table_(table), name_(std::move(name)), errors_(errors) {}

    // Every key of the table must be one of these.
    void AllowOnly(std::initializer_list<std::string_view> known) {
        // Every unknown key gets its own error at the key's position, so a table with two misspelt
        // keys reports both.
        for (auto&& [key, value] : table_) {
            if (std::find(known.begin(), known.end(), key.str()) == known.end()) {
                Error(key.source(), "unknown key '" + std::string(key.str()) + "' in " + name_);
            }
        }
    }

    bool Has(std::string_view key) const { return table_.contains(key); }
    // When the key is absent, the place falls back to the table itself, so an error about a
    // missing value still points somewhere in the file.
    Place Where(std::string_view key) const {
        const toml::node* node = table_.get(key);
        return node != nullptr ? PlaceOf(node->source()) : PlaceOf(table_.source());
    }

    // A missing key is an error only when `required`, and that error is placed at the table.
    // value_exact matches only a real TOML integer, so 3.0 or "3" give "must be a whole number"
    // rather than being converted.
    std::optional<long long> Integer(std::string_view key, bool required) {
        const toml::node* node = table_.get(key);
        if (node == nullptr) {
            if (required) {
                Error(table_.source(), name_ + " needs '" + std::string(key) + "'");
            }
            return std::nullopt;
        }
        if (const auto value = node->value_exact<std::int64_t>()) {
            return *value;
        }
        Error(node->source(), "'" + std::string(key) + "' must be a whole number");
        return std::nullopt;
    }

    // Same rules as Integer: an absent optional key returns nullopt silently, and a value of any
    // other type is an error at the value.
    std::optional<std::string> String(std::string_view key, bool required) {
        const toml::node* node = table_.get(key);
        if (node == nullptr) {
            if (required) {
                Error(table_.source(), name_ + " needs '" + std::string(key) + "'");
            }
            return std::nullopt;
        }
        if (const auto value = node->value_exact<std::string>()) {
            return *value;
        }
        Error(node->source(), "'" + std::string(key) + "' must be a string");
        return std::nullopt;
    }

    // "1,3,5-8", or an array of channel numbers.
    std::optional<std::uint16_t> Channels(std::string_view key, bool required) {
        const toml::node* node = table_.get(key);
        if (node == nullptr) {
            if (required) {
                Error(table_.source(), name_ + " needs '" + std::string(key) + "'");
            }
            return std::nullopt;
        }
        if (const auto text = node->value_exact<std::string>()) {
            // ReadChannels returns either a mask or a message, and Take places that message at the
            // value.
            return Take(node->source(), ReadChannels(*text));
        }
        const toml::array* array = node->as_array();
        if (array == nullptr) {
            Error(node->source(), "'" + std::string(key) +
                                      "' must be a channel list such as \"1,3,5-8\" or [1, 3]");
            return std::nullopt;
        }
        // The first bad item rejects the whole array, and later items are not checked; a repeated
        // channel just sets the same bit again.
        std::uint16_t mask = 0;
        for (const toml::node& item : *array) {
            const auto channel = item.value_exact<std::int64_t>();
            if (!channel || *channel < 1 || *channel > kChannels) {
                Error(item.source(), "a channel is a number from 1 to 16");
                return std::nullopt;
            }
            // For [1, 3]: 1 sets bit 0 and 3 sets bit 2, so the mask is 0b101 = 5.
            mask = static_cast<std::uint16_t>(mask | 1u << (*channel - 1));
        }
        return mask;
    }

    // A checked value, or nullopt after its error is noted at `source`.
    template <typename T>
    std::optional<T> Take(const toml::source_region& source, const Read<T>& read) {
        if (const auto* error = std::get_if<std::string>(&read)) {
            Error(source, *error);
            return std::nullopt;
        }
        return std::get<T>(read);
    }
    // Places the error at the key's value, or at the table when the key is absent.
    template <typename T> std::optional<T> Take(std::string_view key, const Read<T>& read) {
        const toml::node* node = table_.get(key);
        return Take(node != nullptr ? node->source() : table_.source(), read);
    }

    void Error(const toml::source_region& source, std::string what) {
        errors_.push_back({PlaceOf(source), std::move(what)});
    }

    const toml::table& table() const { return table_; }

  private:
    const toml::table& table_;
    std::string name_;
    std::vector<PlanError>& errors_;
};

// A rate of the devices' lists, under `key`.
std::optional<unsigned> Baud(TableReader& reader, std::string_view key, bool required) {
    const auto rate = reader.Integer(key, required);
    if (!rate || !reader.Take(key, ReadDeviceBaud(*rate))) {
        return std::nullopt;
    }
    return static_cast<unsigned>(*rate);
}

std::optional<int> Address(TableReader& reader) {
    const auto address = reader.Integer("address", true);
    return address ? reader.Take("address", ReadAddress(*address)) : std::nullopt;
}

// The tables of an array of tables, or an error when the key holds anything else; `written` is
// how the plan writes them: "[[module]]", "[[module.scene]]".
std::vector<const toml::table*> Tables(const toml::table& parent, std::string_view key,
                                       std::string_view written, std::vector<PlanError>& errors) {
    std::vector<const toml::table*> tables;
    const toml::node* node = parent.get(key);
    if (node == nullptr) {
        return tables;
    }
    const toml::array* array = node->as_array();
    if (array == nullptr || !array->is_array_of_tables()) {
        errors.push_back({PlaceOf(node->source()),
                          "'" + std::string(key) + "' must be written " + std::string(written)});
        return tables;
    }
    for (const toml::node& item : *array) {
        tables.push_back(item.as_table());
    }
    return tables;
}

// Devices of one kind must not share an address: both would answer one frame.
class AddressBook {
  public:
    AddressBook(const char* kinds, std::vector<PlanError>& errors)
        : kinds_(kinds), errors_(errors) {}
    void Add(int address, Place place) {
        const auto [it, added] = seen_.emplace(address, place);
        if (!added) {
            errors_.push_back({place, std::string("two ") + kinds_ + " at address " +
                                          std::to_string(address) + " (the other at line " +
                                          std::to_string(it->second.line) + ")"});
        }
    }

  private:
    const char* kinds_;
    std::vector<PlanError>& errors_;
    std::map<int, Place> seen_;
};

// A whole number under `key` from `low` to `high`; `unit` follows the numbers in the message.
template <typename T>
std::optional<T> Bounded(TableReader& reader, std::string_view key, long long low, long long high,
                         std::string_view unit = "") {
    const auto value = reader.Integer(key, false);
    if (!value) {
        return std::nullopt;
    }
    if (*value < low || *value > high) {
        const std::string suffix = unit.empty() ? "" : " " + std::string(unit);
        reader.Take(key, Read<int>("'" + std::string(key) + "' must be from " +
                                   std::to_string(low) + " to " + std::to_string(high) + suffix));
        return std::nullopt;
    }
    return static_cast<T>(*value);
}

// A period in milliseconds where 0 turns the thing off.
std::optional<std::uint32_t> PeriodOrOff(TableReader& reader, std::string_view key) {
    const auto value = Bounded<std::uint32_t>(reader, key, 0, kMaxPeriodMs, "ms");
    if (value && *value != 0 && *value < kMinPollMs) {
        reader.Take(key, Read<int>("'" + std::string(key) + "' must be 0 (off) or at least " +
                                   std::to_string(kMinPollMs) + " ms"));
        return std::nullopt;
    }
    return value;
}

// The module keys only relay-gateway acts on.
void ReadGatewayKeys(TableReader& reader, Module& module) {
    if (const auto channels = reader.Channels("channels", false)) {
        if (*channels == 0) {
            reader.Take("channels", Read<int>("'channels' must name at least one channel"));
        } else {
            module.channels = *channels;
        }
    }
    // Reads module.channels at each call, so it sees the list just set above. That is why
    // 'channels' has to be read before interlock and pulse_ms.
    const auto in_use = [&](long long channel) {
        return channel >= 1 && channel <= kChannels && (module.channels >> (channel - 1) & 1u);
    };
    if (const auto start = reader.String("start", false)) {
        if (*start == "power_on") {
            // Relies on ReadModules setting power_on before this runs. start is still set after
            // the error, but that error alone stops ReadPlan from returning a site.
            if (!module.power_on) {
                reader.Take("start", Read<int>("start = \"power_on\" needs the module's "
                                               "'power_on' channels"));
            }
            module.start = Start::PowerOn;
        } else if (*start == "off") {
            module.start = Start::Off;
        } else if (*start == "last") {
            module.start = Start::Last;
        } else {
            reader.Take("start", Read<int>("start \"" + *start +
                                           "\" is none of \"power_on\", \"off\", \"last\""));
        }
    }
    // Each pair is checked on its own: bad pairs are reported, and good ones are still collected.
    if (const toml::node* node = reader.table().get("interlock")) {
        const toml::array* pairs = node->as_array();
        const std::string shape = "'interlock' must list channel pairs such as [[1, 2], [3, 4]]";
        if (pairs == nullptr) {
            reader.Error(node->source(), shape);
        } else {
            for (const toml::node& item : *pairs) {
                const toml::array* pair = item.as_array();
                // a and b stay nullopt unless the item is a two-element array of integers.
                const auto a = pair != nullptr && pair->size() == 2
                                   ? (*pair)[0].value_exact<std::int64_t>()
                                   : std::nullopt;
                const auto b = pair != nullptr && pair->size() == 2
                                   ? (*pair)[1].value_exact<std::int64_t>()
                                   : std::nullopt;
                if (!a || !b) {
                    reader.Error(item.source(), shape);
                } else if (!in_use(*a) || !in_use(*b)) {
                    reader.Error(item.source(), "an interlock's channels must be channels in use");
                } else if (*a == *b) {
                    reader.Error(item.source(), "an interlock pairs two different channels");
                } else {
                    module.interlocks.emplace_back(static_cast<int>(*a), static_cast<int>(*b));
                }
            }
        }
    }
    if (const toml::node* node = reader.table().get("pulse_ms")) {
        const toml::table* pulses = node->as_table();
        if (pulses == nullptr) {
            reader.Error(node->source(), "'pulse_ms' must be a table such as { 5 = 500 }");
        } else {
            // The table's keys come sorted as text ("05" before "5"): each channel given twice
            // is said at its second place in the file.
            std::vector<std::pair<const toml::key*, const toml::node*>> entries;
            for (auto&& [key, value] : *pulses) {
                entries.emplace_back(&key, &value);
            }
            // Ordering by source position means the occurrence earlier in the file is stored
            // first, and any later one is reported as the duplicate.
            std::ranges::sort(entries, [](const auto& a, const auto& b) {
                const auto& x = a.first->source().begin;
                const auto& y = b.first->source().begin;
                return std::tie(x.line, x.column) < std::tie(y.line, y.column);
            });
            for (const auto& [key_at, value_at] : entries) {
                const toml::key& key = *key_at;
                const toml::node& value = *value_at;
                int channel = 0;
                const std::string_view name = key.str();
                // The whole key has to parse, so "5a" is rejected; "-1" parses but then fails
                // in_use; "05" and "5" both become channel 5.
                const auto [end, ec] =
                    std::from_chars(name.data(), name.data() + name.size(), channel);
                const auto ms = value.value_exact<std::int64_t>();
                if (ec != std::errc() || end != name.data() + name.size() || !in_use(channel)) {
                    reader.Error(key.source(),
                                 "pulse channel '" + std::string(name) + "' is no channel in use");
                } else if (module.pulse_ms.contains(channel)) {
                    reader.Error(key.source(), "channel " + std::to_string(channel) +
                                                   " is given twice in 'pulse_ms'");
                } else if (!ms || *ms < 1 || *ms > kMaxPeriodMs) {
                    reader.Error(value.source(),
                                 "a pulse lasts from 1 to " + std::to_string(kMaxPeriodMs) + " ms");
                } else {
                    module.pulse_ms[channel] = static_cast<std::uint32_t>(*ms);
                }
            }
        }
    }
    // Unlike the gateway keys, no default is kept here: absent or rejected leaves nullopt.
    module.read_back_ms = PeriodOrOff(reader, "read_back_ms");
}

// Accepts only ASCII letters, digits, '_' and '-', and rejects the empty string.
bool TopicWord(std::string_view text) {
    return !text.empty() && std::ranges::all_of(text, [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_' || c == '-';
    });
}

// With no [gateway] table, site.gateway keeps its defaults. name_place starts at the table and
// moves to the 'name' key when one is given.
void ReadGateway(const toml::table& root, Site& site, std::vector<PlanError>& errors) {
    const toml::node* node = root.get("gateway");
    if (node == nullptr) {
        return;
    }
    if (!node->is_table()) {
        errors.push_back({PlaceOf(node->source()), "'gateway' must be a table: [gateway]"});
        return;
    }
    Gateway& gateway = site.gateway;
    gateway.name_place = PlaceOf(node->source());
    TableReader reader(*node->as_table(), "[gateway]", errors);
    reader.AllowOnly({"broker", "prefix", "name", "client_id", "credentials", "ca_file", "retries",
                      "timeout_ms", "offline_after", "command_ttl_ms", "read_back_ms"});
    if (const auto broker = reader.String("broker", false)) {
        if (reader.Take("broker", ReadBroker(*broker))) {
            gateway.broker = *broker;
        }
    }
    if (const auto prefix = reader.String("prefix", false)) {
        // Every '/'-separated piece of the prefix must be a TopicWord.
        const bool words = std::ranges::all_of(SplitAt(*prefix, '/'), TopicWord);
        if (words) {
            gateway.prefix = *prefix;
        } else {
            reader.Take("prefix", Read<int>("'prefix' must be topic levels of letters, digits, "
                                            "'_' and '-', joined by '/'"));
        }
    }
    if (const auto name = reader.String("name", false)) {
        if (TopicWord(*name)) {
            gateway.name = *name;
        } else {
            reader.Take("name", Read<int>("'name' must be letters, digits, '_' and '-'"));
        }
        gateway.name_place = reader.Where("name");
    }
    if (const auto client_id = reader.String("client_id", false)) {
        // An empty client_id is reported but still stored; the error alone keeps the site from
        // being returned.
        if (client_id->empty()) {
            reader.Take("client_id", Read<int>("'client_id' must not be empty"));
        }
        gateway.client_id = *client_id;
    }
    gateway.credentials = reader.String("credentials", false).value_or("");
    // When credentials is absent, this is the position of the [gateway] table.
    gateway.credentials_place = reader.Where("credentials");
    gateway.ca_file = reader.String("ca_file", false).value_or("");
    // value_or keeps the Gateway default both when the key is absent and when it is out of range,
    // since the error was already noted.
    gateway.retries = Bounded<int>(reader, "retries", 0, kMaxRetries).value_or(gateway.retries);
    gateway.timeout_ms = Bounded<std::uint32_t>(reader, "timeout_ms", 1, kMaxTimeoutMs, "ms")
                             .value_or(gateway.timeout_ms);
    gateway.offline_after =
        Bounded<int>(reader, "offline_after", 1, kMaxOfflineAfter).value_or(gateway.offline_after);
    gateway.command_ttl_ms =
        Bounded<std::uint32_t>(reader, "command_ttl_ms", kMinPollMs, kMaxPeriodMs, "ms")
            .value_or(gateway.command_ttl_ms);
    gateway.read_back_ms = PeriodOrOff(reader, "read_back_ms").value_or(gateway.read_back_ms);
}

// A missing or non-table [line] gives one error, at its node or at 1:1, and reading goes on with
// the default site.baud.
void ReadLine(const toml::table& root, Site& site, std::vector<PlanError>& errors) {
    const toml::node* node = root.get("line");
    if (node == nullptr || !node->is_table()) {
        errors.push_back({node != nullptr ? PlaceOf(node->source()) : Place{1, 1},
                          "the plan needs a [line] table with the port and its baud rate"});
        return;
    }
    TableReader line(*node->as_table(), "[line]", errors);
    line.AllowOnly({"port", "baud", "trigger_scene"});
    if (const auto port = line.String("port", true)) {
        // A port that ComPortNumber accepts is stored in one spelling, "COM" plus the number, and
        // the number is also kept in site.com.
        if (const auto number = ComPortNumber(*port)) {
            site.port = "COM" + std::to_string(*number);
            site.com = *number;
        } else if (IsDevicePath(*port)) {
            site.port = *port;
        } else {
            line.Take("port", Read<int>("port \"" + *port +
                                        "\" is no COM port such as \"COM3\" and no device path "
                                        "such as \"/dev/serial/by-id/...\""));
        }
    }
    if (const auto baud = Baud(line, "baud", true)) {
        site.baud = *baud;
    }
    if (const auto scene = line.Integer("trigger_scene", false)) {
        site.trigger_scene = line.Take("trigger_scene", ReadScene(*scene));
    }
}

// Each module is pushed even when it had errors; ReadPlan discards the whole site in that case
// anyway.
void ReadModules(const toml::table& root, Site& site, std::vector<PlanError>& errors) {
    AddressBook addresses("modules", errors);
    for (const toml::table* table : Tables(root, "module", "[[module]]", errors)) {
        TableReader reader(*table, "[[module]]", errors);
        reader.AllowOnly({"label", "address", "baud", "power_on", "input", "new_baud", "scene",
                          "channels", "start", "interlock", "pulse_ms", "read_back_ms"});
        Module module;
        module.baud = site.baud;
        if (const auto address = Address(reader)) {
            module.address = *address;
            addresses.Add(*address, reader.Where("address"));
        }
        module.label = reader.String("label", false).value_or("");
        if (const auto baud = Baud(reader, "baud", false)) {
            module.baud = *baud;
        }
        module.power_on = reader.Channels("power_on", false);
        if (const auto input = reader.String("input", false)) {
            module.input = reader.Take("input", ReadInputMode(*input));
        }
        module.new_baud = Baud(reader, "new_baud", false);
        ReadGatewayKeys(reader, module);
        // Maps each scene number to the place it was first given, for this module only.
        std::map<int, Place> numbers;
        for (const toml::table* scene_table : Tables(*table, "scene", "[[module.scene]]", errors)) {
            TableReader scene_reader(*scene_table, "[[module.scene]]", errors);
            scene_reader.AllowOnly({"number", "on", "enabled"});
            const auto number = scene_reader.Integer("number", true);
            // checked stays 0 when the number is missing or rejected, and a scene is kept only
            // when checked is above 0.
            const int checked =
                number ? scene_reader.Take("number", ReadScene(*number)).value_or(0) : 0;
            const auto on = scene_reader.Channels("on", true);
            const auto enabled = scene_reader.Channels("enabled", true);
            // A scene that lacks 'on' or 'enabled' still claims its number, so a later scene with
            // the same number is reported as given twice.
            if (checked > 0 && !numbers.emplace(checked, scene_reader.Where("number")).second) {
                scene_reader.Take("number", Read<int>("scene " + std::to_string(checked) +
                                                      " is given twice for this module"));
            } else if (checked > 0 && on && enabled) {
                module.scenes.push_back({checked, *on, *enabled});
            }
        }
        // Scenes end up ordered by number, whatever their order in the file.
        std::sort(module.scenes.begin(), module.scenes.end(),
                  [](const Scene& a, const Scene& b) { return a.number < b.number; });
        site.modules.push_back(std::move(module));
    }
}

void ReadSwitches(const toml::table& root, Site& site, std::vector<PlanError>& errors) {
    AddressBook addresses("switches", errors);
    for (const toml::table* table : Tables(root, "switch", "[[switch]]", errors)) {
        TableReader reader(*table, "[[switch]]", errors);
        reader.AllowOnly({"label", "address", "baud", "keys", "new_baud"});
        Switch wall_switch;
        wall_switch.baud = site.baud;
        if (const auto address = Address(reader)) {
            wall_switch.address = *address;
            addresses.Add(*address, reader.Where("address"));
        }
        wall_switch.label = reader.String("label", false).value_or("");
        if (const auto baud = Baud(reader, "baud", false)) {
            wall_switch.baud = *baud;
        }
        wall_switch.new_baud = Baud(reader, "new_baud", false);
        if (const toml::node* keys = table->get("keys")) {
            const toml::table* key_table = keys->as_table();
            if (key_table == nullptr) {
                reader.Error(keys->source(),
                             "'keys' must be a table such as { 1 = \"2:3\", 2 = \"scene:1\" }");
            } else {
                // Key n is stored at index n-1, and keys that are not given stay
                // value-initialized.
                Keys map{};
                // The table's keys come sorted as text ("01" before "1"): each key number is
                // said against where it first stands in the file.
                const auto number_of = [](std::string_view name) -> std::optional<int> {
                    int number = 0;
                    const auto [end, ec] =
                        std::from_chars(name.data(), name.data() + name.size(), number);
                    if (ec != std::errc() || end != name.data() + name.size() || number < 1 ||
                        number > kKeyCount) {
                        return std::nullopt;
                    }
                    return number;
                };
                const auto at = [](const toml::source_region& r) {
                    return std::tie(r.begin.line, r.begin.column);
                };
                std::map<int, toml::source_region> first;
                for (auto&& [key, value] : *key_table) {
                    if (const auto number = number_of(key.str())) {
                        const auto [it, added] = first.emplace(*number, key.source());
                        if (!added && at(key.source()) < at(it->second)) {
                            it->second = key.source();
                        }
                    }
                }
                // Second pass reports every entry that is not at its number's earliest place; only
                // the earliest one is checked and stored.
                for (auto&& [key, value] : *key_table) {
                    const std::string_view name = key.str();
                    const auto found = number_of(name);
                    if (!found) {
                        reader.Error(key.source(),
                                     "key '" + std::string(name) + "' is outside 1 to 8");
                        continue;
                    }
                    const int number = *found;
                    if (const toml::source_region& place = first.at(number);
                        at(place) != at(key.source())) {
                        reader.Error(key.source(), "key " + std::to_string(number) +
                                                       " is given again (first at line " +
                                                       std::to_string(place.begin.line) +
                                                       ", column " +
                                                       std::to_string(place.begin.column) + ")");
                        continue;
                    }
                    const auto text = value.value_exact<std::string>();
                    if (!text) {
                        reader.Error(value.source(), "key " + std::to_string(number) +
                                                         " must be a string such as \"2:3\"");
                        continue;
                    }
                    if (const auto assigned = reader.Take(value.source(), ReadKey(*text))) {
                        map[static_cast<std::size_t>(number - 1)] = *assigned;
                    }
                }
                wall_switch.keys = map;
            }
        }
        site.switches.push_back(std::move(wall_switch));
    }
}

} // namespace

// A parse error returns only toml++'s message and no site, because no table can be walked.
PlanRead ReadPlan(std::string_view text) {
    PlanRead read;
    toml::table root;
    try {
        root = toml::parse(text);
    } catch (const toml::parse_error& error) {
        read.errors.push_back({PlaceOf(error.source()), std::string(error.description())});
        return read;
    }
    TableReader top(root, "the plan", read.errors);
    top.AllowOnly({"line", "module", "switch", "gateway"});
    Site site;
    ReadLine(root, site, read.errors);
    ReadGateway(root, site, read.errors);
    ReadModules(root, site, read.errors);
    ReadSwitches(root, site, read.errors);
    // An empty document replaces every other error, the missing [line] among them, with this one
    // message.
    if (root.empty()) {
        read.errors = {{{1, 1}, "the plan is empty: it names no line and no device"}};
    } else if (site.modules.empty() && site.switches.empty() && read.errors.empty()) {
        read.errors.push_back(
            {{1, 1}, "the plan names no device: no [[module]] and no [[switch]]"});
    }
    // A stable sort keeps errors that share one place in the order they were found.
    std::stable_sort(
        read.errors.begin(), read.errors.end(), [](const PlanError& a, const PlanError& b) {
            return std::tie(a.place.line, a.place.column) < std::tie(b.place.line, b.place.column);
        });
    if (read.errors.empty()) {
        read.site = std::move(site);
    }
    return read;
}

PlanRead ReadPlanFile(const std::filesystem::path& path) {
    // Binary mode passes the bytes to the parser unchanged, with no line-ending translation.
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    // Copying nothing marks `text` failed, for an empty file as for one that cannot be read (a
    // folder, a failing disk): only an empty regular file is an empty plan.
    std::error_code error;
    const auto empty = [&] {
        return std::filesystem::is_regular_file(path, error) &&
               std::filesystem::file_size(path, error) == 0;
    };
    // Both an unreadable file and an empty one make the copy fail; only an empty regular file
    // continues, as an empty plan. The failure uses a default Place, printed without a position.
    if (!file || (!(text << file.rdbuf()) && !empty())) {
        return {std::nullopt, {{{}, "cannot be read"}}};
    }
    return ReadPlan(text.str());
}

// For example "plan.toml:12:5: unknown key 'x' in [line]"; a place whose line is not above 0
// prints no position.
std::string ErrorText(std::string_view file, const PlanError& error) {
    std::string text(file);
    if (error.place.line > 0) {
        text += ":" + std::to_string(error.place.line) + ":" + std::to_string(error.place.column);
    }
    return text + ": " + error.what;
}

} // namespace plan
