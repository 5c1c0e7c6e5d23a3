// vantor3d: with no arguments opens the application; with a command runs one job and exits.

#include <string_view>
#include <vector>

#include "Vantor3D/VantorApp/Commands/Commands.h"
#include "Vantor3D/VantorApp/VantorApp.h"

int main(int argc, char** argv) {
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    if (args.empty()) return vantor::runVantorApp();
    return vantor::cli::dispatch(vantor::commandTable(), args);
}
