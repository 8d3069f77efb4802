#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace schema {

/// The column name of a model field: initialisms folded ("URL" -> "Url"), then lower snake case.
/// "UpstreamURL" -> "upstream_url", "CVEID" -> "cve_id", "ChecksumSHA256" -> "checksum_sha256".
std::string columnName(std::string_view fieldName);

/// An index or constraint name not written out in a declaration: prefix, table and part joined by "_",
/// every "." turned into "_". A name longer than `limit` keeps its first limit-8 characters followed by
/// the first 8 hex digits of the SHA-1 digest of the whole name.
std::string generatedName(std::string_view prefix, std::string_view table, std::string_view part,
                          std::size_t limit);

}  // namespace schema
