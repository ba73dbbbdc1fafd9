/*
 * Turns a site plan into one read per device, then turns the results of those reads into verdicts.
 * CompareSteps and CompareVerdicts walk the plan in the same order, modules then switches, and
 * each verdict takes the result at its own index, so the two must stay in step. Results missing
 * from the end give NotFound. Switches are judged key by key against the plan, while a module is
 * only ever found or not, with its channels shown.
 */
#include "ctl/compare.h"

#include "ctl/commands.h"
#include "ctl/readings.h"
#include "frame/hex_text.h"
#include "plan/values.h"

namespace ctl {
namespace {

std::string Where(int address, unsigned baud) {
    return "address " + std::to_string(address) + ", " + std::to_string(baud) + " baud";
}

// What the step brought when it found nothing to compare: a good frame from the device in
// another layout than ours (an echo, an exception, another frame), or nothing.
Verdict Unread(std::string device, int address, unsigned baud, const line::Result* result) {
    // An answer counts only when the outcome was Answered or Other and the result names a deciding
    // frame. That frame's words and hex make an Otherwise verdict; everything else, including a
    // null result, is NotFound.
    const line::Heard* answer = result != nullptr ? result->Deciding() : nullptr;
    const bool answered = result != nullptr && (result->outcome == line::Outcome::Answered ||
                                                result->outcome == line::Outcome::Other);
    if (answered && answer != nullptr) {
        return {std::move(device), Verdict::Kind::Otherwise,
                answer->words + " | " + frame::ToSpacedHex(answer->bytes)};
    }
    return {std::move(device), Verdict::Kind::NotFound,
            "nothing answered at " + Where(address, baud)};
}

Verdict ModuleVerdict(const plan::Module& module, const line::Result* result) {
    const unsigned baud = plan::CommissionedBaud(module);
    std::string device = ModuleName(module.address, module.label);
    // Any result whose channel read succeeds is Same. A module is never Different, since nothing
    // it reports is checked against the plan.
    if (const auto read = result ? ChannelsReadOf(*result) : std::nullopt) {
        return {std::move(device), Verdict::Kind::Same,
                "found at " + Where(module.address, baud) + "; " + ChannelsText(*read)};
    }
    return Unread(std::move(device), module.address, baud, result);
}

Verdict SwitchVerdict(const plan::Switch& wall, const line::Result* result) {
    const unsigned baud = plan::CommissionedBaud(wall);
    std::string device = SwitchName(wall.address, wall.label);
    const auto keys = result ? KeysRead(*result) : std::nullopt;
    if (!keys) {
        return Unread(std::move(device), wall.address, baud, result);
    }
    // A switch that answered while the plan has no key map counts as Same.
    if (!wall.keys) {
        return {std::move(device), Verdict::Kind::Same,
                "found at " + Where(wall.address, baud) + "; the plan gives no key map"};
    }
    std::string differences;
    // Keys are compared by index over the keys read and numbered from 1 in the text. A mismatch at
    // index 2 reads "key 3: plan ..., site ...", and mismatches are joined with "; ".
    for (std::size_t k = 0; k < keys->size(); ++k) {
        if ((*keys)[k] != (*wall.keys)[k]) {
            differences += (differences.empty() ? "" : "; ") + std::string("key ") +
                           std::to_string(k + 1) + ": plan " + plan::KeyText((*wall.keys)[k]) +
                           ", site " + plan::KeyText((*keys)[k]);
        }
    }
    if (differences.empty()) {
        return {std::move(device), Verdict::Kind::Same, "all 8 keys as planned"};
    }
    return {std::move(device), Verdict::Kind::Different, differences};
}

} // namespace

VerdictNames NamesOf(Verdict::Kind kind) {
    switch (kind) {
    case Verdict::Kind::Same:
        return {"same", "same"};
    case Verdict::Kind::Different:
        return {"different", "different"};
    // NotFound breaks out to the return below, which also answers any value outside the
    // enumerators.
    case Verdict::Kind::NotFound:
        break;
    case Verdict::Kind::Otherwise:
        return {"answered otherwise", "otherwise"};
    }
    return {"not found", "not_found"};
}

std::vector<line::Step> CompareSteps(const plan::Site& site) {
    std::vector<line::Step> steps;
    for (const plan::Module& module : site.modules) {
        steps.push_back(
            ReadRegistersStep(module.address, module.label, plan::CommissionedBaud(module)));
    }
    for (const plan::Switch& wall : site.switches) {
        steps.push_back(ReadSettingsStep(wall.address, wall.label, plan::CommissionedBaud(wall)));
    }
    return steps;
}

std::vector<Verdict> CompareVerdicts(const plan::Site& site,
                                     const std::vector<line::Result>& results) {
    std::vector<Verdict> verdicts;
    // Gives null past the end of results, so a run stopped early leaves the remaining devices
    // NotFound.
    const auto result = [&](std::size_t i) { return i < results.size() ? &results[i] : nullptr; };
    for (const plan::Module& module : site.modules) {
        // verdicts.size() is the index of this device's read in CompareSteps, since both list
        // modules first, then switches.
        verdicts.push_back(ModuleVerdict(module, result(verdicts.size())));
    }
    for (const plan::Switch& wall : site.switches) {
        verdicts.push_back(SwitchVerdict(wall, result(verdicts.size())));
    }
    return verdicts;
}

} // namespace ctl
