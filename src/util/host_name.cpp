/*
 * Filters host texts by their characters alone, without resolving or fully parsing them. A leading
 * slash passes at once, then plain names and IPv4, then IPv6 with an optional zone.
 */
#include "util/host_name.hpp"

#include <algorithm>

#include "util/ascii.hpp"

namespace util {
namespace {

bool isNameByte(char c) { return isAlnum(c) || c == '.' || c == '-' || c == '_'; }

bool isIpv6Byte(char c) {
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' || c == '.';
}

}  // namespace

bool couldBeHostName(std::string_view host) {
    if (host.starts_with('/')) return true;
    if (std::ranges::all_of(host, isNameByte)) return true;
    // Only a text with a colon may carry a "%": "fe80::1%eth0" is checked as address "fe80::1" and
    // zone "eth0", while "fe80::1%" is refused for its empty zone.
    if (host.find(':') == std::string_view::npos) return false;
    const auto percent = host.find('%');
    const std::string_view address = host.substr(0, percent);
    if (!std::ranges::all_of(address, isIpv6Byte)) return false;
    if (percent == std::string_view::npos) return true;
    const std::string_view zone = host.substr(percent + 1);
    return !zone.empty() && std::ranges::all_of(zone, isNameByte);
}

}  // namespace util
