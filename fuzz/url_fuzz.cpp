// Fuzz target for the URL dissector and the named-value parser.
// Depends on kestrelengine/stringutils.h; checks the parts against the separators that delimit them.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "kestrelengine/stringutils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string url(reinterpret_cast<const char*>(data), size);

    // The host starts with a marker, so that the checks below can tell a host left untouched from
    // one set to empty.
    std::string scheme, host = "unset", path, query, fragment;
    if (!Norvo::parseUrl(url, scheme, host, path, query, fragment)) std::abort();
    if (scheme.find(':') != std::string::npos || scheme.find('?') != std::string::npos) std::abort();
    if (query.find('#') != std::string::npos) std::abort();
    if (!query.empty() && url.find('?') == std::string::npos) std::abort();
    const bool hasHost = !scheme.empty() && scheme != "file";
    if (hasHost && (host.find('/') != std::string::npos || path.empty() || path[0] != '/')) std::abort();
    if (!hasHost && host != "unset") std::abort();
    // Without a host, the marker's five characters count here though they are not from the URL: an
    // empty URL can total 5 against a limit of 0 + 6.
    if (scheme.size() + host.size() + path.size() + query.size() + fragment.size() > url.size() + 6)
        std::abort();

    static const Norvo::EnumValue table[] = {{"alpha", 1}, {"beta", 2}, {"", -1}};
    std::ostringstream err;
    int32_t v = Norvo::parseEnum(url, table, "field", &err);
    if (v != (url == "alpha" ? 1 : url == "beta" ? 2 : -1)) std::abort();
    // Empty input must give -1 silently, while other unknown text, such as "gamma", must give -1
    // with a message; a known name must leave the stream empty.
    if ((v == -1 && !url.empty()) != !err.str().empty()) std::abort();
    return 0;
}
