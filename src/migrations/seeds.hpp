#pragma once

#include <span>
#include <string_view>

#include "schema/row_values.hpp"

namespace migrations {

/// One default upstream registry, a row of RegistryModel.
struct SeedRegistry {
    std::string_view name;
    std::string_view displayName;
    std::string_view upstreamUrl;
    bool enabled = true;
    bool scanByDefault = true;
};

/// The registries the version-2 migration makes sure exist, in the order it handles them.
std::span<const SeedRegistry> seedRegistries();

/// The condition first-or-create looks a seed registry up by, taking its name.
inline constexpr std::string_view kSeedLookup = "name = ?";

/// A fresh record of a seed registry: id, timestamps and deleted_at left at their zero values.
schema::RowValues seedRow(const SeedRegistry& seed);

}  // namespace migrations
