#pragma once

#include <string_view>

namespace util {

/// Whether a resolver could be asked about `host` without sending anything else: a DNS name (letters,
/// digits, ".", "-", "_"), an IPv4 or IPv6 literal (with a "%zone"), or a socket directory ("/...").
/// The empty text counts, as it stands for the default host.
bool couldBeHostName(std::string_view host);

}  // namespace util
