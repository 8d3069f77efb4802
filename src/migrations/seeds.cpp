/*
 * Keeps the default registries in a fixed table and turns an entry into the named column values
 * that an insert takes.
 */
#include "migrations/seeds.hpp"

#include <array>
#include <string>

namespace migrations {

std::span<const SeedRegistry> seedRegistries() {
    // Static storage keeps the returned span valid after the call.
    static constexpr std::array<SeedRegistry, 3> kSeeds = {{
        {"npm", "NPM Registry", "https://registry.yarnpkg.com", true, true},
        {"pypi", "PyPI", "https://pypi.org", true, true},
        {"go", "Go Modules", "https://proxy.golang.org", true, true},
    }};
    return kSeeds;
}

schema::RowValues seedRow(const SeedRegistry& seed) {
    return schema::RowValues{
        {"name", std::string(seed.name)},
        {"display_name", std::string(seed.displayName)},
        {"upstream_url", std::string(seed.upstreamUrl)},
        {"enabled", seed.enabled},
        {"scan_by_default", seed.scanByDefault},
    };
}

}  // namespace migrations
