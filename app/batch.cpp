// zarp-batch: the headless batch program (no windows, no Qt).

#include <clocale>
#include <filesystem>
#include <iostream>
#include <system_error>

#include "batch/batch_cli.h"
#include "batch/batch_host.h"

int main(int argc, char** argv) {
    std::setlocale(LC_NUMERIC, "C");  // "." is the decimal separator whatever the locale
    // The data tables are beside the executable, as for the window program.
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) exe = std::filesystem::absolute(argv[0], ec);
    zarp::BatchHost host(std::cerr);
    return zarp::batchMain(argc, argv, host, std::cout, exe.parent_path().string());
}
