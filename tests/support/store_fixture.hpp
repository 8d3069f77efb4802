#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "dialect_fixture.hpp"
#include "store_tables.hpp"

namespace e2e {

/// A dialect test about the store that migrate makes, with the texts and rows its tests share.
class StoreTest : public DialectTest {
protected:
    std::string_view of(const DialectTexts& texts) const {
        switch (dialect()) {
        case DialectKind::Postgres: return texts.postgres;
        case DialectKind::Mysql: return texts.mysql;
        case DialectKind::Sqlite: return texts.sqlite;
        }
        return {};
    }

    /// The rows of a query, each as its values joined by "|" (NULL as "<null>").
    std::vector<std::string> rows(const std::string& sql) {
        std::vector<std::string> out;
        for (const auto& row : db_->query(sql).values) {
            std::string line;
            for (std::size_t i = 0; i < row.size(); ++i) line += (i ? "|" : "") + (row[i] ? *row[i] : "<null>");
            out.push_back(line);
        }
        return out;
    }

    /// Every index migrate leaves, sorted, the way catalogIndexes() writes them.
    std::vector<std::string> storeIndexTexts() const {
        std::vector<std::string> out;
        for (const auto& i : kStoreIndexes) {
            out.push_back(std::string(i.table) + " " + std::string(i.name) + (i.unique ? " UNIQUE" : "") + " (" +
                          std::string(i.columns) + ")");
        }
        if (is(DialectKind::Postgres)) {
            // The PostgreSQL extras that the server accepts (the GIN indexes on text columns are refused).
            out.push_back("package_metadata idx_package_metadata_raw_gin (raw_metadata)");
            out.push_back("packages idx_packages_active (registry_id,name,version)");
            out.push_back("packages idx_packages_vulnerable (vulnerability_count,highest_severity)");
        }
        std::sort(out.begin(), out.end());
        return out;
    }

    static const StoreIndex& storeIndex(std::string_view name) {
        return *std::find_if(std::begin(kStoreIndexes), std::end(kStoreIndexes),
                             [&](const StoreIndex& i) { return i.name == name; });
    }

    /// The statement that creates one index of the store, as the tool writes it.
    std::string createIndex(const StoreIndex& index) const {
        std::string columns;
        std::string_view rest = index.columns;
        while (!rest.empty()) {
            auto comma = rest.find(',');
            if (!columns.empty()) columns += ",";
            columns += q(std::string(rest.substr(0, comma)));
            rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
        }
        const std::string head = std::string("CREATE ") + (index.unique ? "UNIQUE " : "") + "INDEX ";
        const std::string name = q(std::string(index.name)), table = q(std::string(index.table));
        if (is(DialectKind::Postgres)) return head + "IF NOT EXISTS " + name + " ON " + table + " (" + columns + ")";
        return head + name + " ON " + table + "(" + columns + ")";
    }

    /// The statements of a migrate run that changed the schema: those before the first seed query, less
    /// the inspecting queries.
    std::vector<std::string> schemaChanges(const std::vector<std::string>& statements) const {
        const std::string seedQuery = "SELECT * FROM " + q("registries") + " WHERE name = ";
        std::vector<std::string> changes;
        for (const auto& s : statements) {
            if (s.starts_with(seedQuery)) break;
            if (!s.starts_with("SELECT ")) changes.push_back(s);
        }
        return changes;
    }

    /// Deletes the tracking row, so that the next migrate applies the step again.
    void forgetMigration() { db_->exec("DELETE FROM pakstow_migrations"); }

    /// A package row written by hand; `columns` and `values` add further columns.
    void insertPackage(int id, int registryId, const std::string& name, const std::string& columns = "",
                       const std::string& values = "") {
        const std::string n = std::to_string(id);
        db_->exec("INSERT INTO packages (id, registry_id, name, version, storage_key, size, cached_at, last_accessed, "
                  "created_at, updated_at" + columns + ") VALUES (" + n + ", " + std::to_string(registryId) + ", '" +
                  name + "', '1.0." + n + "', 'key-" + n + "', " + n + "00, " + kTime + ", " + kTime + ", " + kTime +
                  ", " + kTime + values + ")");
    }

    /// Gives package `id` a metadata row, a scan result and a finding of a vulnerability of the same id.
    void insertPackageChildren(int id) {
        const std::string n = std::to_string(id);
        db_->exec("INSERT INTO package_metadata (package_id, author, created_at, updated_at) VALUES (" + n +
                  ", 'someone', " + kTime + ", " + kTime + ")");
        db_->exec("INSERT INTO scan_results (package_id, scanner, scanned_at, status, created_at, updated_at) VALUES (" +
                  n + ", 'scanner-a', " + kTime + ", 'done', " + kTime + ", " + kTime + ")");
        db_->exec("INSERT INTO vulnerabilities (id, cve_id, title, severity, published_at, created_at, updated_at) "
                  "VALUES (" + n + ", 'CVE-2026-" + n + "', 'a flaw', 'high', " + kTime + ", " + kTime + ", " + kTime +
                  ")");
        db_->exec("INSERT INTO package_vulnerabilities (package_id, vulnerability_id, scanner, detected_at, created_at, "
                  "updated_at) VALUES (" + n + ", " + n + ", 'scanner-a', " + kTime + ", " + kTime + ", " + kTime + ")");
    }

    /// How many metadata rows, scan results and findings refer to package `id`.
    std::string packageChildren(int id) {
        const std::string where = " WHERE package_id = " + std::to_string(id);
        return "metadata=" + db_->scalar("SELECT count(*) FROM package_metadata" + where) +
               " scans=" + db_->scalar("SELECT count(*) FROM scan_results" + where) +
               " findings=" + db_->scalar("SELECT count(*) FROM package_vulnerabilities" + where);
    }

    static constexpr const char* kTime = "'2026-01-02 03:04:05'";
};

}  // namespace e2e
