#include "platform/files/ReservedNames.h"

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace fileid {

namespace {

bool allOf(const char *p, const char *end, int (*test)(int))
{
    if (p == end)
        return false;
    for (; p != end; ++p)
        if (!test(static_cast<unsigned char>(*p)))
            return false;
    return true;
}

} // namespace

pid_t reservedNameOwner(const char *name, const char *prefix, char separator)
{
    const size_t len = std::strlen(name), plen = std::strlen(prefix);
    if (len < plen + 8 || std::strncmp(name, prefix, plen) != 0)
        return 0;
    const char *digits = name + plen;
    const char *sep = std::strchr(digits, separator);
    if (!sep || sep - digits > 9 || size_t(name + len - (sep + 1)) != 6 || !allOf(digits, sep, isdigit)
        || !allOf(sep + 1, name + len, isalnum))
        return 0;
    return pid_t(std::atol(digits));
}

bool makerGone(pid_t pid)
{
    return pid > 0 && pid != ::getpid() && ::kill(pid, 0) != 0 && errno == ESRCH;
}

} // namespace fileid
