#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

/// Every text the store's migration reports of its own.
namespace migrations::messages {

/// The objects a rollback drops, as its failure names them.
inline std::string table(std::string_view name) { return "table " + std::string(name); }
inline constexpr std::string_view kView = "view v_vulnerable_packages";
inline constexpr std::string_view kFunction = "function create_next_month_partitions()";

/// A rollback whose drops left objects of the store behind; what stopped each one follows.
inline std::string dropsFailed(std::size_t objects) {
    const std::string count = objects == 1 ? "1 object" : std::to_string(objects) + " objects";
    return "could not drop " + count + " of the store, so the migration stays recorded; run the same rollback "
           "again once the cause is gone to finish it, then migrate for a fresh store";
}
/// The loss of the connection during the drops; its words follow.
inline constexpr std::string_view kConnectionLost = "the connection was lost";
/// What the drops after a lost connection could not reach.
inline std::string notDroppedAfterLoss(std::span<const std::string> objects) {
    std::string text = "not dropped after the loss:";
    for (std::size_t i = 0; i < objects.size(); ++i) text += (i == 0 ? " " : ", ") + objects[i];
    return text;
}

}  // namespace migrations::messages
