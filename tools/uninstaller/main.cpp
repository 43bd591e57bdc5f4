// VORPX.EXE: removes the Brevlo installation that it belongs to.
#include "Uninstall.h"

#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

int main(int argc, char *argv[])
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    // Its own location names the installation, wherever that was moved.
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) {
        std::cerr << "cannot find where this program lies: " << ec.message() << "\n";
        return 1;
    }
    return Uninstall::run(args, exe, std::cout, std::cerr);
}
