#pragma once
// Port details as the test gives them, counting the reads.

#include "serial/port_details.h"

#include <map>
#include <string>
#include <utility>

namespace fakes {

class FakePortDetails : public serial::PortDetailsSource {
  public:
    FakePortDetails() = default;
    explicit FakePortDetails(std::map<std::string, serial::PortDetails> initial)
        : details(std::move(initial)) {}

    std::map<std::string, serial::PortDetails> Read() override {
        ++reads;
        return details;
    }

    std::map<std::string, serial::PortDetails> details;
    int reads = 0;
};

} // namespace fakes
