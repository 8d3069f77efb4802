#include "cli/flags.hpp"

#include <ostream>
#include <string>

#include "cli/messages.hpp"
#include "util/duration.hpp"
#include "util/text_quote.hpp"

namespace cli {
namespace {

struct FlagDef {
    std::string_view name;
    std::string usage;
    std::string MigrationConfig::*text;  // null for --timeout, the one time-span flag
    bool showsDefault;
};

// In ascending byte order of name, the order of the usage text.
const FlagDef kFlags[] = {
    {"action", actionUsage(), &MigrationConfig::Action, true},
    {"driver", std::string(kDriverUsage), &MigrationConfig::Driver, true},
    // The connection string may carry a password: its default is never shown.
    {"dsn", std::string(kDsnUsage), &MigrationConfig::DSN, false},
    {"log-level", logLevelUsage(), &MigrationConfig::LogLevel, true},
    {"target", std::string(kTargetUsage), &MigrationConfig::TargetID, true},
    {"timeout", std::string(kTimeoutUsage), nullptr, true},
};

const FlagDef* findFlag(std::string_view name) {
    for (const auto& f : kFlags) {
        if (f.name == name) return &f;
    }
    return nullptr;
}

/// The usage text shows the defaults, never the values parsed so far.
std::string usageText(std::string_view program, const MigrationConfig& defaults) {
    std::string out = usageHeader(program);
    for (const auto& f : kFlags) {
        out += "  -";
        out += f.name;
        out += f.text ? " string" : " duration";
        out += "\n    \t";
        out += f.usage;
        if (f.text) {
            const std::string& value = defaults.*f.text;
            if (f.showsDefault && !value.empty()) out += usageDefault(util::quoteText(value));
        } else if (defaults.Timeout != std::chrono::nanoseconds::zero()) {
            out += usageDefault(util::formatDuration(defaults.Timeout));
        }
        out += '\n';
    }
    return out;
}

std::string envDefault(const EnvLookup& getenv, std::string_view name) {
    auto value = getenv(name);
    return value ? std::move(*value) : std::string();
}

}  // namespace

ParseOutcome parseFlags(std::span<const std::string_view> args, const EnvLookup& getenv, std::ostream& err) {
    MigrationConfig defaults;
    defaults.Driver = envDefault(getenv, "DB_DRIVER");
    defaults.DSN = envDefault(getenv, "DATABASE_URL");
    const std::string_view program = args.empty() ? std::string_view() : args[0];
    auto fail = [&](const std::string& message) {
        err << message << usageText(program, defaults);
        return ParseOutcome{std::nullopt, kExitBadCommandLine};
    };

    MigrationConfig config = defaults;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        // Flags end at the first argument that is not one, at a lone "-", and after "--".
        if (arg.size() < 2 || arg[0] != '-' || arg == "--") break;
        std::string_view name = arg.substr(arg[1] == '-' ? 2 : 1);
        if (name[0] == '-' || name[0] == '=') return fail(badFlagSyntax(arg));

        std::optional<std::string_view> value;
        if (auto eq = name.find('='); eq != std::string_view::npos) {
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
        }
        const FlagDef* flag = findFlag(name);
        if (!flag) {
            // "-help=x" asks for help too: the value of an undefined flag is never read.
            if (name == "h" || name == "help") {
                err << usageText(program, defaults);
                return ParseOutcome{std::nullopt, kExitOk};
            }
            return fail(flagNotDefined(name));
        }
        if (!value) {
            if (i + 1 == args.size()) return fail(flagNeedsArgument(name));
            value = args[++i];
        }
        if (flag->text) {
            config.*flag->text = *value;
        } else {
            auto span = util::parseDuration(*value);
            if (!span) return fail(invalidFlagValue(util::quoteText(*value), name, kFlagParseError));
            config.Timeout = *span;
        }
    }
    return ParseOutcome{std::move(config), kExitOk};
}

}  // namespace cli
