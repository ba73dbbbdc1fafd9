/*
 * Passes the arguments after the program name to ctl::Main and returns its status.
 */
#include "ctl/run.h"

int main(int argc, char** argv) {
    return ctl::Main(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
}
