#include "db/registry.hpp"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <climits>
#include <map>
#include <string>

#include "db/messages.hpp"
#include "db/module.hpp"

namespace db {
namespace {

struct DriverModule {
    std::string_view driver;
    std::string_view file;     // the module, looked up only in the folders below
    std::string_view package;  // the Debian package that installs it
};

// The only names a module file can have: --driver picks a row, it never becomes part of a path.
constexpr std::array kDriverModules{
    DriverModule{"postgres", "pakstow-postgres.so", "pakstow-migrate-postgres"},
    DriverModule{"postgresql", "pakstow-postgres.so", "pakstow-migrate-postgres"},
    DriverModule{"mysql", "pakstow-mysql.so", "pakstow-migrate-mysql"},
    DriverModule{"sqlite", "pakstow-sqlite.so", "pakstow-migrate"},
};

/// The folder of the running executable, from the kernel rather than argv[0] or the environment.
Result<std::string> executableFolder() {
    std::array<char, PATH_MAX> path{};
    const auto length = ::readlink("/proc/self/exe", path.data(), path.size() - 1);
    if (length <= 0) return fail(std::string(messages::kNoExecutablePath));
    std::string folder(path.data(), static_cast<std::size_t>(length));
    folder.resize(folder.rfind('/') + 1);
    return folder;
}

Result<const Dialect*> load(const std::string& path) {
    // RTLD_NOW: a module that misses a symbol fails here, not in the middle of a migration.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return fail(messages::moduleUnloadable(path, ::dlerror()));
    // Never closed: the dialect's code and objects are used until the process ends.
    auto entry = reinterpret_cast<DialectModuleEntry>(::dlsym(handle, kDialectModuleEntry));
    if (entry == nullptr) return fail(messages::moduleUnloadable(path, ::dlerror()));
    const DialectModule* module = entry();
    if (module->interfaceVersion != kDialectInterfaceVersion)
        return fail(messages::moduleMismatch(path, module->interfaceVersion, kDialectInterfaceVersion));
    return module->dialect;
}

}  // namespace

Result<const Dialect*> findDialect(std::string_view driver) {
    const auto* row = std::ranges::find(kDriverModules, driver, &DriverModule::driver);
    if (row == kDriverModules.end()) return fail(messages::unsupportedDriver(driver));

    static std::map<std::string_view, const Dialect*> loaded;
    if (auto found = loaded.find(row->file); found != loaded.end()) return found->second;

    auto folder = executableFolder();
    if (!folder) return std::unexpected(std::move(folder.error()));
    // Installed, the modules live in lib/pakstow-migrate beside bin/; in a build folder, beside the tool.
    const std::string installed = *folder + "../lib/pakstow-migrate/";
    for (const auto& candidate : {installed, *folder}) {
        const std::string path = candidate + std::string(row->file);
        if (::access(path.c_str(), F_OK) != 0) continue;
        auto dialect = load(path);
        if (dialect) loaded.emplace(row->file, *dialect);
        return dialect;
    }
    return fail(messages::moduleMissing(driver, row->file, row->package));
}

}  // namespace db
