#include <iostream>
#include <string_view>
#include <vector>

#include "cli/run.hpp"
#include "cli/signal_watcher.hpp"

int main(int argc, char** argv) {
    std::ios::sync_with_stdio(false);
    db::StopRequest stop;
    cli::SignalWatcher watcher(stop);  // made after `stop`, so it is joined before `stop` goes
    std::vector<std::string_view> args(argv, argv + argc);
    const int status = cli::run(args, std::cout, std::cerr, cli::processEnv, &stop);
    std::cout.flush();
    watcher.endBySignalIfStopped();
    return status;
}
