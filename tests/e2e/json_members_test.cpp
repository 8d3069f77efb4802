#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "store_fixture.hpp"
#include "tool_output.hpp"

namespace e2e {
namespace {

using ::testing::HasSubstr;

/// A JSON document kept as text, and whether jsonb would lose one of its members to a duplicate key.
struct Document {
    const char* text;
    bool losesMember;
    const char* asJsonb;  // its text once the column is jsonb; only for those that keep every member
};

// Colons, quotes, backslashes and escapes inside keys and strings, duplicates at any depth, and rows
// that hold the same document as another row.
const std::vector<Document> kDocuments = {
    {R"({"a": 1, "a": 2})", true, ""},
    {R"([{"b": 1, "b": 1}])", true, ""},
    {R"({"x": {"y": [{"z": 1, "z": null}]}})", true, ""},
    {R"({"a:b": 1, "a:b": 2})", true, ""},
    {R"({"k\"": 1, "k\"": 2})", true, ""},
    {R"({"\\": ":", "\\": 2})", true, ""},
    {R"({"\u0061": 1, "a": 2})", true, ""},
    {R"({"\u003a": 1, ":": 2})", true, ""},
    {R"({"a": 1, "a": 2})", true, ""},
    {R"({"a:b": 1, "c": ":"})", false, R"({"c": ":", "a:b": 1})"},
    {R"({"k\"": 1, "k\\": 2})", false, R"({"k\"": 1, "k\\": 2})"},
    {R"({"s": "\\\"", "t": "\\u003a: \u003a"})", false, R"({"s": "\\\"", "t": "\\u003a: :"})"},
    {R"({"\u00e9":"\u003a","\\u003a":{"\\\"":[]}})", false, R"({"é": ":", "\\u003a": {"\\\"": []}})"},
    {R"([{"b": 1}, {"b": 1}])", false, R"([{"b": 1}, {"b": 1}])"},
    {R"("a: b")", false, R"("a: b")"},
    {R"({"a:b": 1, "c": ":"})", false, R"({"c": ":", "a:b": 1})"},
};

const std::string kT = "'2026-01-02 03:04:05'";
constexpr int kFirstId = 100;

class JsonMembers : public StoreTest {
protected:
    std::vector<std::string> stored() {
        return rows("SELECT top_user_agents::text FROM download_stats_daily WHERE id >= " + std::to_string(kFirstId) +
                    " ORDER BY id");
    }
    std::string columnType() {
        return db_->scalar("SELECT data_type FROM information_schema.columns WHERE table_schema = CURRENT_SCHEMA() "
                           "AND table_name = 'download_stats_daily' AND column_name = 'top_user_agents'");
    }
    ToolRun migrate(const std::string& dsnSuffix = "") {
        return runTool({"--driver", db_->driver(), "--dsn", db_->dsn() + dsnSuffix, "--action", "migrate"});
    }
};

// Only a document that jsonb would shorten by a member stands in the way; its spelling does not,
// and neither do the server's string settings.
TEST_P(JsonMembers, OnlyADuplicateKeyStandsInTheWayOfJsonb) {
    ToolRun first = migrate();
    ASSERT_EQ(first.status, 0) << first.out;
    db_->exec("ALTER TABLE download_stats_daily ALTER COLUMN top_user_agents TYPE text");
    std::vector<std::string> texts, kept, losing;
    for (std::size_t i = 0; i < kDocuments.size(); ++i) {
        const Document& d = kDocuments[i];
        const std::string id = std::to_string(kFirstId + static_cast<int>(i));
        db_->exec("INSERT INTO download_stats_daily (id, registry_id, time_bucket, top_user_agents) VALUES (" + id +
                  ", 1, " + kT + ", '" + d.text + "')");
        texts.emplace_back(d.text);
        if (d.losesMember) {
            losing.push_back(id);
        } else {
            kept.emplace_back(d.asJsonb);
        }
    }
    ASSERT_EQ(stored(), texts);

    for (const std::string suffix : {"", " options='-c standard_conforming_strings=off'"}) {
        // From PostgreSQL 19 on a server refuses standard_conforming_strings=off: no session reads
        // backslashes the old way.
        if (!suffix.empty() && postgresMajor() >= 19) continue;
        SCOPED_TRACE(suffix);
        forgetMigration();
        ToolRun refused = migrate(suffix);
        EXPECT_EQ(refused.status, 1) << refused.out;
        EXPECT_THAT(fatalErrorText(refused),
                    HasSubstr("cannot bring column download_stats_daily.top_user_agents to jsonb: 9 rows hold values "
                              "that "));
        EXPECT_EQ(stored(), texts);
        EXPECT_EQ(columnType(), "text");
    }

    std::string ids;
    for (const auto& id : losing) ids += (ids.empty() ? "" : ", ") + id;
    db_->exec("DELETE FROM download_stats_daily WHERE id IN (" + ids + ")");
    forgetMigration();
    ToolRun converged = migrate();
    ASSERT_EQ(converged.status, 0) << converged.out;
    EXPECT_EQ(stored(), kept);
    EXPECT_EQ(columnType(), "jsonb");
}

INSTANTIATE_DIALECTS(JsonMembers, DialectKind::Postgres);

}  // namespace
}  // namespace e2e
