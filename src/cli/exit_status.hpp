#pragma once

/// Every status the tool exits with. Only the front end picks one: the flags, the run, or the signal
/// that stopped the run.
namespace cli {

inline constexpr int kExitOk = 0;
/// The run failed; its last log line gives the error.
inline constexpr int kExitFatal = 1;
/// The command line did not parse; the usage text follows the reason.
inline constexpr int kExitBadCommandLine = 2;
/// A run stopped by SIGINT or SIGTERM ends by that signal itself, which shells report as 128 plus its
/// number. The process exits with that status only when the signal cannot end it.
constexpr int exitStatusOfSignal(int signal) { return 128 + signal; }

}  // namespace cli
