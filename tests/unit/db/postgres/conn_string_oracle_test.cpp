// Our reading of PostgreSQL connection strings against the client library's own: PQconninfoParse
// only parses (it connects to nothing), so the same strings go to both, and the two must agree on
// whether a string has a valid form and, where both accept it, on every value it sets.
#include <libpq-fe.h>

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "db/postgres/conn_string.hpp"
#include "db/postgres/conninfo_forms.hpp"
#include "util/percent.hpp"
#include "db/postgres/mask_password.hpp"
#include "fuzz_mutation.hpp"

namespace {

using Values = std::map<std::string, std::string>;

// Where we read strings differently from the client library, on purpose:
// - "database" is the same keyword as "dbname" (the library knows only "dbname");
// - a keyword the library does not know is a run-time parameter sent to the server;
// - the keywords of the statement layer (statement_cache_capacity, description_cache_capacity,
//   default_query_exec_mode) are ours;
// - "servicefile" names the service file in the string as PGSERVICEFILE does in the environment;
// - "sslnegotiation" and "krbspn" are read although libpq 15 does not know them yet;
// - a URI host written without a port takes the first port given, where the library would take the
//   default port: our port list has no empty places, the library's has;
// - an environment variable set to the empty text counts as not set (the environment is no part of
//   this comparison).
// And where the full parser refuses what both read alike, before any lookup (see
// RefusesWhatWouldSendPiecesOfAPasswordOut):
// - a host that no host name, IP address or socket directory can be (one holding "@", say);
// - a URI whose password holds an unencoded "/" or "@", so that the library would read pieces of it
//   as host, port or database.
// The first five all are keywords the library does not know; every such keyword in a string that
// the library refuses and we accept is named here. Values the library leaves to connection time
// (the port's range, sslmode, connect_timeout, target_session_attrs and the statement-layer values)
// are checked by our full parser only.
const std::set<std::string> kOwnKeywords = {
    "database",        "statement_cache_capacity", "description_cache_capacity", "default_query_exec_mode",
    "servicefile",     "sslnegotiation",           "krbspn",
};

/// The keywords the client library knows.
const std::set<std::string>& libraryKeywords() {
    static const std::set<std::string> known = [] {
        std::set<std::string> out;
        char* error = nullptr;
        PQconninfoOption* options = PQconninfoParse("", &error);
        for (PQconninfoOption* o = options; o && o->keyword; ++o) out.insert(o->keyword);
        PQconninfoFree(options);
        PQfreemem(error);
        return out;
    }();
    return known;
}

/// What the library reads from the string, or nothing when it refuses it.
std::optional<Values> libraryReading(const std::string& s) {
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(s.c_str(), &error);
    PQfreemem(error);
    if (!options) return std::nullopt;
    Values out;
    for (PQconninfoOption* o = options; o->keyword; ++o) {
        if (o->val) out[o->keyword] = o->val;
    }
    PQconninfoFree(options);
    return out;
}

/// Our port rule, applied to both readings of a URI: a port list without empty places.
void withoutEmptyPorts(Values& values) {
    if (!values.contains("port")) return;
    std::string ports;
    for (std::string_view rest = values["port"]; !rest.empty();) {
        const auto comma = rest.find(',');
        const std::string_view item = rest.substr(0, comma);
        rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
        if (!item.empty()) ports += std::string(ports.empty() ? "" : ",") + std::string(item);
    }
    values["port"] = ports;
    if (ports.empty()) values.erase("port");
}

/// What our parser reads from the form of the string, keywords as written, or nothing when it
/// refuses it. The string is what a process gets from its command line or environment: it ends at
/// its first NUL byte.
std::optional<Values> ourReading(const std::string& s) {
    const std::string_view text = s.c_str();
    auto settings = db::postgres::isUri(text) ? db::postgres::parseUriSettings(text)
                                              : db::postgres::parseKeywordValueSettings(text);
    if (!settings) return std::nullopt;
    return Values(settings->entries().begin(), settings->entries().end());
}

/// Whether the library refuses the keyword and we read it on purpose: one of ours, or any other it
/// does not know, which is a run-time parameter.
bool departsOnPurpose(const std::string& key) {
    return !key.empty() && (kOwnKeywords.contains(key) || !libraryKeywords().contains(key));
}

/// The string with each keyword that departs on purpose written as one the library knows and takes
/// any value for, where the keyword stands as written (in a URI after "?" or "&", percent-decoded);
/// so that the library judges the rest of the string.
std::string withKnownKeywords(std::string s, const Values& ours) {
    constexpr std::string_view kKnown = "application_name";
    const bool uri = db::postgres::isUri(s.c_str());
    auto isSpace = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    for (std::size_t i = 0; i < s.size(); ++i) {
        const bool starts = uri ? (s[i] == '?' || s[i] == '&') : (i == 0 || isSpace(s[i - 1]) || s[i - 1] == '\'');
        if (!starts) continue;
        const std::size_t from = uri ? i + 1 : i;
        const auto end = s.find_first_of(uri ? "=&" : "= \t\n\r\v\f", from);
        if (end == std::string::npos) break;
        std::size_t eq = end;
        while (!uri && eq < s.size() && isSpace(s[eq])) ++eq;
        if (eq == s.size() || s[eq] != '=') continue;
        const auto key = uri ? util::percentDecode(std::string_view(s).substr(from, end - from))
                             : db::Result<std::string>(s.substr(from, end - from));
        if (!key || !ours.contains(*key) || !departsOnPurpose(*key)) continue;
        s.replace(from, end - from, kKnown);
        i = from + kKnown.size() - 1;
    }
    return s;
}

std::string shown(const std::string& s) {
    std::string out;
    for (unsigned char c : std::string_view(s.c_str())) {
        if (c >= 0x20 && c < 0x7f) {
            out += static_cast<char>(c);
        } else {
            static constexpr char kHex[] = "0123456789abcdef";
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

db::postgres::Environment emptyEnvironment() {
    db::postgres::Environment env;
    env.getenv = [](const std::string&) { return std::string(); };
    env.userName = "u";
    env.socketDirs.clear();
    return env;
}

/// Compares one string; returns the disagreement, empty when there is none.
std::string disagreement(const std::string& s) {
    auto library = libraryReading(s);
    auto ours = ourReading(s);
    if (library && !ours) return "the library accepts it, we refuse it";
    if (!library && ours) {
        if (libraryReading(withKnownKeywords(s.c_str(), *ours))) return "";
        return "the library refuses it, we accept it";
    }
    if (library && db::postgres::isUri(s.c_str())) {
        withoutEmptyPorts(*library);
        withoutEmptyPorts(*ours);
    }
    if (library && *library != *ours) {
        std::string diff = "values differ:";
        for (const auto& [k, v] : *library) diff += " library " + k + "=" + shown(v);
        for (const auto& [k, v] : *ours) diff += " ours " + k + "=" + shown(v);
        return diff;
    }
    if (!library) {
        // Refused: the run says it cannot parse the string, without its password.
        const std::string_view text = s.c_str();
        auto parsed = db::postgres::parseConnString(text, emptyEnvironment());
        if (parsed) return "the full parser accepts it";
        const std::string prefix = "cannot parse `" + db::postgres::maskPassword(text) + "`: ";
        if (!parsed.error().text().starts_with(prefix)) return "unexpected error " + parsed.error().text();
    }
    return "";
}

/// Checks every string, reporting the first few disagreements in full.
void expectAgreement(const std::vector<std::string>& strings) {
    int reported = 0, disagreements = 0;
    for (const auto& s : strings) {
        const std::string problem = disagreement(s);
        if (problem.empty()) continue;
        ++disagreements;
        if (++reported <= 20) ADD_FAILURE() << "[" << shown(s) << "]: " << problem;
    }
    EXPECT_EQ(disagreements, 0) << "of " << strings.size() << " strings";
}

// The examples of the section on connection strings of the PostgreSQL manual.
const std::vector<std::string> kManualExamples = {
    "host=localhost port=5432 dbname=mydb connect_timeout=10",
    "postgresql://",
    "postgresql://localhost",
    "postgresql://localhost:5433",
    "postgresql://localhost/mydb",
    "postgresql://user@localhost",
    "postgresql://user:secret@localhost",
    "postgresql://other@localhost/otherdb?connect_timeout=10&application_name=myapp",
    "postgresql://host1:123,host2:456/somedb?target_session_attrs=any&application_name=myapp",
    "postgresql:///mydb?host=localhost&port=5433",
    "postgresql://[2001:db8::1234]/database",
    "postgresql:///dbname?host=/var/lib/postgresql",
    "postgresql://%2Fvar%2Flib%2Fpostgresql/dbname",
    "postgresql://host1:1,host2:2,host3:3/",
    "host=host1,host2,host3 port=1,2,3",
    "host=localhost port=5432 dbname=mydb options='-c geqo=off'",
    "postgresql://localhost/mydb?user=other&password=secret",
    "postgresql://user@localhost:5433/mydb?options=-c%20synchronous_commit%3Doff",
    "dbname=template1 user=postgres password='it\\'s a secret'",
};

// Strings on which we once read differently from the library.
const std::vector<std::string> kOnceApart = {
    "postgresql://host?zzz",           "postgresql://host?value1&value2", "postgresql://host?key=key=value",
    "postgres://[]",                   "postgresql://a%00b",             "postgresql://127.0.0.1?a=1&&b=2",
    "postgresql://u:p@ss@127.0.0.1/d", "postgresql://127.0.0.1//d",      "postgresql://::1/d",
    "host=127.0.0.1 dbname=d\\",        "postgresql://127.0.0.1?ssl=true", "requiressl=1 host=127.0.0.1",
    "postgresql://,127.0.0.1",         "postgresql://127.0.0.1?a=b@c",   "postgresql://127.0.0.1:5432:1",
};

// Seeds for the generated strings: each form and feature, hosts on 127.0.0.1.
const std::vector<std::string> kSeeds = {
    "postgresql://app:s3cr3t@127.0.0.1:5432,127.0.0.2/app?sslmode=disable&application_name=migrator",
    "postgres://[::1]:5433,127.0.0.1/db%20name?options=-c%20geqo%3Doff&connect_timeout=10",
    "postgresql://%2Ftmp%2Fsock/db?host=127.0.0.1&port=5432&password=pw",
    "postgresql://u%40x:p%3Aw@127.0.0.1/d?target_session_attrs=read-write&ssl=true",
    "host=127.0.0.1 port=5432 dbname=app user=app password='it\\'s a secret' connect_timeout=10",
    "host=127.0.0.1,127.0.0.2 port=1,2 options='-c search_path=x' sslmode=require requiressl=1",
    "  host = 127.0.0.1\tdbname =\t'd b' application_name=m\\ igr\\\\ator sslpassword=k",
    "hostaddr=127.0.0.1 host=localhost keepalives=1 client_encoding=UTF8 gssencmode=disable",
};

constexpr std::string_view kTokens[] = {
    "%00", "%2C", "%2F", "%40", "%3A", "%5B", "%5D", "%3D", "%26", "%zz", "%", "[", "]", "[]", "'", "\\", "=", "&",
    "?", "@", ":", "/", ",", " ", "\t", "\n", "\xC3\xA9", "\xFF", "", "ssl=true", "requiressl=1", "dbname=",
    "database=", "port=", "host=", "password=", "user=", "options=", "hostaddr=", "application_name=",
    "postgresql://", "postgres://", "127.0.0.1", "[::1]",
};

/// Generated strings outnumber what any review could think of; the library is quick at this.
constexpr int kGenerated = 40000;

TEST(PostgresConninfoOracle, AgreesWithTheClientLibraryOnTheManualsExamples) {
    expectAgreement(kManualExamples);
    for (const auto& s : kManualExamples) EXPECT_TRUE(libraryReading(s)) << s;
}

TEST(PostgresConninfoOracle, AgreesWhereWeOnceReadDifferently) { expectAgreement(kOnceApart); }

struct RefusedCase {
    std::string_view in, error;
};

TEST(PostgresConninfoOracle, SaysWhyItCannotParseWhatTheLibraryRefuses) {
    const RefusedCase cases[] = {
        {"postgresql://host?zzz",
         R"(cannot parse `postgresql://host?zzz`: failed to parse as URL (query parameter without "="))"},
        {"postgresql://host?value1&value2",
         R"(cannot parse `postgresql://host?value1&value2`: failed to parse as URL (query parameter without "="))"},
        {"postgresql://host?key=key=value",
         "cannot parse `postgresql://host?key=key=value`: failed to parse as URL "
         R"((query parameter with a second "="))"},
        {"postgres://[]", "cannot parse `postgres://[]`: failed to parse as URL (empty '[]' host)"},
        {"postgresql://a%00b", "cannot parse `postgresql://a%00b`: failed to parse as URL (%00 in a value)"},
        {"postgresql://u:pw%00@h", "cannot parse `postgresql://u:xxxxx@h`: failed to parse as URL (%00 in a value)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_FALSE(libraryReading(std::string(c.in)));
        auto parsed = db::postgres::parseConnString(c.in, emptyEnvironment());
        ASSERT_FALSE(parsed);
        EXPECT_EQ(parsed.error().text(), c.error);
    }
}

TEST(PostgresConninfoOracle, RefusesWhatWouldSendPiecesOfAPasswordOut) {
    struct Case {
        std::string s, secret;
    };
    const Case cases[] = {
        {"postgresql://u:Sec@ret42@127.0.0.1/d", "ret42"},
        {"postgresql://u:12/ret42@127.0.0.1/d", "ret42"},
        {"host=ret42@127.0.0.1 password=Sec", "Sec"},
        {"postgresql:///d?host=a%40b&password=Sec", "Sec"},
    };
    for (const auto& [s, secret] : cases) {
        SCOPED_TRACE(s);
        EXPECT_TRUE(libraryReading(s));
        EXPECT_EQ(disagreement(s), "");
        auto parsed = db::postgres::parseConnString(s, emptyEnvironment());
        ASSERT_FALSE(parsed);
        EXPECT_NE(parsed.error().text().find("%40"), std::string::npos) << parsed.error().text();
        EXPECT_EQ(parsed.error().text().find(secret), std::string::npos) << parsed.error().text();
    }
}

TEST(PostgresConninfoOracle, AgreesWithTheClientLibraryOnMutatedStrings) {
    fuzz::Mutator mutator(kSeeds, kTokens);
    std::vector<std::string> strings;
    strings.reserve(kGenerated);
    for (int i = 0; i < kGenerated; ++i) strings.push_back(mutator.next());
    expectAgreement(strings);
}

}  // namespace
