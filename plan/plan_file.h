#pragma once
// A site plan in TOML, read and checked as a whole: the site, or every error found, each with
// its place in the file. The README's "Site plans" has the format and an example.

#include "plan/site_plan.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plan {

struct PlanError {
    Place place;
    std::string what;
};

struct PlanRead {
    std::optional<Site> site; // only when there is no error
    std::vector<PlanError> errors;
};

PlanRead ReadPlan(std::string_view text);

// The file as UTF-8 text; one that cannot be read is an error at no place.
PlanRead ReadPlanFile(const std::filesystem::path& path);

// "site.toml:12:5: address 300 is outside 1 to 247" ("site.toml: ..." at no place).
std::string ErrorText(std::string_view file, const PlanError& error);

} // namespace plan
