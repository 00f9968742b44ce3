/*
 * Tells by form alone, without a look at the disk, whether a name is one the writers keep for
 * themselves, and reads back the pid in it. Whether that pid still runs is a separate question to
 * the system.
 */
#include "platform/files/ReservedNames.h"

#include "platform/files/NewFolders.h"

#include <QFile>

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
    // The shortest match is the prefix, one digit, the separator and six more characters, hence
    // plen + 8.
    if (len < plen + 8 || std::strncmp(name, prefix, plen) != 0)
        return 0;
    const char *digits = name + plen;
    const char *sep = std::strchr(digits, separator);
    // With prefix ".cv", ".cv4711.a1B2c3" has four digits and a tail of six, giving 4711; at most
    // nine digits keep the number within 32 bits.
    if (!sep || sep - digits > 9 || size_t(name + len - (sep + 1)) != 6 || !allOf(digits, sep, isdigit)
        || !allOf(sep + 1, name + len, isalnum))
        return 0;
    return pid_t(std::atol(digits));
}

bool isWritersOwnName(const char *name)
{
    // ".cv" also begins the longer prefixes, but ".cvkeep12.abcdef" fails under it since "k" is no
    // digit, so their order does not matter.
    for (const char *prefix : {".cv", ".cvkeep", ".cvset", kNewFolderPrefix})
        if (reservedNameOwner(name, prefix) > 0)
            return true;
    return isSetLockName(name);
}

QByteArray setLockName()
{
    return ".cvlock" + QByteArray::number(::geteuid());
}

bool isSetLockName(const char *name)
{
    constexpr char prefix[] = ".cvlock";
    const size_t len = std::strlen(name);
    // One to ten digits: room for the largest 32-bit uid, 4294967295.
    return len > sizeof prefix - 1 && len <= sizeof prefix - 1 + 10 && std::strncmp(name, prefix, sizeof prefix - 1) == 0
           && allOf(name + sizeof prefix - 1, name + len, isdigit);
}

bool isOldExtractionTemporary(const char *name)
{
    constexpr char prefix[] = ".cv-extract-";
    const size_t len = std::strlen(name);
    return len == sizeof prefix - 1 + 6 && std::strncmp(name, prefix, sizeof prefix - 1) == 0
           && allOf(name + sizeof prefix - 1, name + len, isalnum);
}

bool isReservedName(const QString &name)
{
    const QByteArray native = QFile::encodeName(name);
    return isWritersOwnName(native.constData()) || isOldExtractionTemporary(native.constData());
}

bool makerGone(pid_t pid)
{
    // Signal 0 only probes. EPERM means the process exists under another user, so ESRCH alone
    // counts as gone.
    return pid > 0 && pid != ::getpid() && ::kill(pid, 0) != 0 && errno == ESRCH;
}

} // namespace fileid
