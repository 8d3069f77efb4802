#pragma once

#include <span>

#include "schema/table_model.hpp"

namespace schema {

extern const TableModel RegistryModel;
extern const TableModel PackageModel;
extern const TableModel PackageMetadataModel;
extern const TableModel ScanResultModel;
extern const TableModel VulnerabilityModel;
extern const TableModel PackageVulnerabilityModel;
extern const TableModel CVEBypassModel;
extern const TableModel DownloadEventModel;
extern const TableModel DownloadStatsHourlyModel;
extern const TableModel DownloadStatsDailyModel;
extern const TableModel AuditLogModel;

/// The eleven tables of the metadata store, in the order the version-2 migration hands them over.
std::span<const TableModel* const> allModels();

/// Fields of the embedded BaseModel with rules of their own in the access layer: the two timestamps it
/// fills on insert, and the soft-delete mark its queries require to be NULL.
inline constexpr std::string_view kCreatedAtField = "CreatedAt";
inline constexpr std::string_view kUpdatedAtField = "UpdatedAt";
inline constexpr std::string_view kDeletedAtField = "DeletedAt";

}  // namespace schema
