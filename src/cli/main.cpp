#include <iostream>
#include <string_view>
#include <vector>

#include "cli/run.hpp"

int main(int argc, char** argv) {
    std::ios::sync_with_stdio(false);
    std::vector<std::string_view> args(argv, argv + argc);
    return cli::run(args, std::cout, std::cerr);
}
