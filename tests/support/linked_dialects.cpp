// The tests link the three dialects in and find them here, where the tool loads its modules.
#include <algorithm>
#include <array>

#include "db/messages.hpp"
#include "db/mysql/dialect.hpp"
#include "db/postgres/dialect.hpp"
#include "db/registry.hpp"
#include "db/sqlite/dialect.hpp"

namespace db {

Result<const Dialect*> findDialect(std::string_view driver) {
    struct Linked {
        std::string_view driver;
        const Dialect& (*dialect)();
    };
    static constexpr std::array kLinked{
        Linked{"postgres", &postgres::dialect},
        Linked{"postgresql", &postgres::dialect},
        Linked{"mysql", &mysql::dialect},
        Linked{"sqlite", &sqlite::dialect},
    };
    const auto* row = std::ranges::find(kLinked, driver, &Linked::driver);
    if (row == kLinked.end()) return fail(messages::unsupportedDriver(driver));
    return &row->dialect();
}

}  // namespace db
