#include "db/sqlite/rebuild.hpp"

namespace db::sqlite {

Result<void> addConstraintByRebuild(Database&, std::string_view, std::string_view, const std::string&,
                                    const std::vector<Slot>&, std::source_location) {
    return fail("not built yet");
}

}  // namespace db::sqlite
