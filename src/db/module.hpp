#pragma once

#include "db/dialect.hpp"

namespace db {

/// Raised whenever Dialect, Connection or anything else a module shares with the tool changes shape,
/// so a module left from another build is refused instead of called wrongly.
inline constexpr int kDialectInterfaceVersion = 2;

/// What a dialect module hands the tool.
struct DialectModule {
    int interfaceVersion;
    const Dialect* dialect;
};

/// The one symbol every module exports.
inline constexpr const char* kDialectModuleEntry = "pakstow_dialect_module";
using DialectModuleEntry = const DialectModule* (*)();

}  // namespace db

/// Defines the module's entry, handing out `dialectExpr`.
#define PAKSTOW_DIALECT_MODULE(dialectExpr)                                                   \
    extern "C" __attribute__((visibility("default"))) const db::DialectModule* pakstow_dialect_module() { \
        static const db::DialectModule module{db::kDialectInterfaceVersion, &(dialectExpr)};  \
        return &module;                                                                       \
    }
