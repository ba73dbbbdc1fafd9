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

Place PlaceOf(const toml::source_region& source) {
    return {source.begin.line, source.begin.column};
}

// Reads one table of the plan, collecting errors rather than stopping at the first.
class TableReader {
  public:
    TableReader(const toml::table& table, std::string name, std::vector<PlanError>& errors)
        : table_(table), name_(std::move(name)), errors_(errors) {}

    // Every key of the table must be one of these.
    void AllowOnly(std::initializer_list<std::string_view> known) {
        for (auto&& [key, value] : table_) {
            if (std::find(known.begin(), known.end(), key.str()) == known.end()) {
                Error(key.source(), "unknown key '" + std::string(key.str()) + "' in " + name_);
            }
        }
    }

    bool Has(std::string_view key) const { return table_.contains(key); }
    Place Where(std::string_view key) const {
        const toml::node* node = table_.get(key);
        return node != nullptr ? PlaceOf(node->source()) : PlaceOf(table_.source());
    }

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
            return Take(node->source(), ReadChannels(*text));
        }
        const toml::array* array = node->as_array();
        if (array == nullptr) {
            Error(node->source(), "'" + std::string(key) +
                                      "' must be a channel list such as \"1,3,5-8\" or [1, 3]");
            return std::nullopt;
        }
        std::uint16_t mask = 0;
        for (const toml::node& item : *array) {
            const auto channel = item.value_exact<std::int64_t>();
            if (!channel || *channel < 1 || *channel > kChannels) {
                Error(item.source(), "a channel is a number from 1 to 16");
                return std::nullopt;
            }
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
        if (const auto number = ComPortNumber(*port)) {
            site.port = "COM" + std::to_string(*number);
            site.com = *number;
        } else {
            line.Take("port", Read<int>("port \"" + *port + "\" is no COM port such as \"COM3\""));
        }
    }
    if (const auto baud = Baud(line, "baud", true)) {
        site.baud = *baud;
    }
    if (const auto scene = line.Integer("trigger_scene", false)) {
        site.trigger_scene = line.Take("trigger_scene", ReadScene(*scene));
    }
}

void ReadModules(const toml::table& root, Site& site, std::vector<PlanError>& errors) {
    AddressBook addresses("modules", errors);
    for (const toml::table* table : Tables(root, "module", "[[module]]", errors)) {
        TableReader reader(*table, "[[module]]", errors);
        reader.AllowOnly({"label", "address", "baud", "power_on", "input", "new_baud", "scene"});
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
        std::map<int, Place> numbers;
        for (const toml::table* scene_table : Tables(*table, "scene", "[[module.scene]]", errors)) {
            TableReader scene_reader(*scene_table, "[[module.scene]]", errors);
            scene_reader.AllowOnly({"number", "on", "enabled"});
            const auto number = scene_reader.Integer("number", true);
            const int checked =
                number ? scene_reader.Take("number", ReadScene(*number)).value_or(0) : 0;
            const auto on = scene_reader.Channels("on", true);
            const auto enabled = scene_reader.Channels("enabled", true);
            if (checked > 0 && !numbers.emplace(checked, scene_reader.Where("number")).second) {
                scene_reader.Take("number", Read<int>("scene " + std::to_string(checked) +
                                                      " is given twice for this module"));
            } else if (checked > 0 && on && enabled) {
                module.scenes.push_back({checked, *on, *enabled});
            }
        }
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
    top.AllowOnly({"line", "module", "switch"});
    Site site;
    ReadLine(root, site, read.errors);
    ReadModules(root, site, read.errors);
    ReadSwitches(root, site, read.errors);
    if (root.empty()) {
        read.errors = {{{1, 1}, "the plan is empty: it names no line and no device"}};
    } else if (site.modules.empty() && site.switches.empty() && read.errors.empty()) {
        read.errors.push_back(
            {{1, 1}, "the plan names no device: no [[module]] and no [[switch]]"});
    }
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
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    // Copying nothing marks `text` failed, for an empty file as for one that cannot be read (a
    // folder, a failing disk): only an empty regular file is an empty plan.
    std::error_code error;
    const auto empty = [&] {
        return std::filesystem::is_regular_file(path, error) &&
               std::filesystem::file_size(path, error) == 0;
    };
    if (!file || (!(text << file.rdbuf()) && !empty())) {
        return {std::nullopt, {{{}, "cannot be read"}}};
    }
    return ReadPlan(text.str());
}

std::string ErrorText(std::string_view file, const PlanError& error) {
    std::string text(file);
    if (error.place.line > 0) {
        text += ":" + std::to_string(error.place.line) + ":" + std::to_string(error.place.column);
    }
    return text + ": " + error.what;
}

} // namespace plan
