#include "tools/store_section.hpp"

#include <vector>

#include "cli/config.hpp"
#include "db/postgres/dialect.hpp"
#include "migrate/runner.hpp"
#include "migrate/tracking_table.hpp"
#include "schema/resolved_table.hpp"
#include "migrations/seeds.hpp"
#include "tools/er_diagram.hpp"

namespace tools {
namespace {

constexpr std::string_view kBegin =
    "<!-- generated from the table models by `cmake --build build --target update-readme`: do not edit -->\n";
constexpr std::string_view kEnd = "<!-- end of the generated part -->\n";

std::vector<db::TableSpec> storeTables() {
    auto tables = schema::resolveAllTables(db::postgres::dialect(), db::ServerInfo{});
    migrate::RunnerOptions options;
    options.TrackingTable = std::string(cli::kTrackingTable);
    options.IdColumn = std::string(migrate::kDefaultIdColumn);
    options.IdColumnSize = migrate::kDefaultIdColumnSize;
    tables.push_back(migrate::trackingTableSpec(options, db::postgres::dialect()));
    return tables;
}

std::string_view boolText(bool value) { return value ? "true" : "false"; }

std::string seedTable() {
    std::string out = "| name | display_name | upstream_url | enabled | scan_by_default |\n"
                      "| --- | --- | --- | --- | --- |\n";
    for (const auto& seed : migrations::seedRegistries()) {
        out.append("| ").append(seed.name).append(" | ").append(seed.displayName).append(" | ");
        out.append(seed.upstreamUrl).append(" | ").append(boolText(seed.enabled)).append(" | ");
        out.append(boolText(seed.scanByDefault)).append(" |\n");
    }
    return out;
}

struct Bounds {
    std::size_t begin;  // first character after the begin marker
    std::size_t end;    // first character of the end marker
};

std::optional<Bounds> findPart(std::string_view readme) {
    const auto begin = readme.find(kBegin);
    if (begin == std::string_view::npos) return std::nullopt;
    const auto end = readme.find(kEnd, begin + kBegin.size());
    if (end == std::string_view::npos) return std::nullopt;
    return Bounds{begin + kBegin.size(), end};
}

}  // namespace

std::string storeSection() {
    const auto tables = storeTables();
    // The blank line at the end keeps the end marker out of the table.
    return "```mermaid\n" + erDiagram(tables) + "```\n\nThe seeded registries:\n\n" + seedTable() + "\n";
}

std::optional<std::string_view> generatedPart(std::string_view readme) {
    auto bounds = findPart(readme);
    if (!bounds) return std::nullopt;
    return readme.substr(bounds->begin, bounds->end - bounds->begin);
}

std::optional<std::string> replaceGeneratedPart(std::string_view readme, std::string_view part) {
    auto bounds = findPart(readme);
    if (!bounds) return std::nullopt;
    std::string out(readme.substr(0, bounds->begin));
    out.append(part).append(readme.substr(bounds->end));
    return out;
}

}  // namespace tools
