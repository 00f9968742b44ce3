#pragma once
// The user's folders (settings, data and cache) put into a home that takes
// no new folder, as a read-only home gives them: none of them is there and
// none can be made. Undone when this goes. The calling thread checks file
// modes as a user without privileges would (PlainUser), so that root meets
// the same.
//
//   cvtest::ReadOnlyHome home;
//   ASSERT_TRUE(home.made());
//   ... home.path() + "/.config/VelmoraTech" cannot be made ...

#include "PlainUser.h"
#include "TestSupport.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <array>
#include <utility>

namespace cvtest {

class ReadOnlyHome
{
public:
    ReadOnlyHome() : m_home(testDir() + QStringLiteral("/readonly-home"))
    {
        QDir(m_home).removeRecursively();
        QDir().mkpath(m_home);
        for (auto &[name, value, place] : m_vars) {
            value = qgetenv(name);
            qputenv(name, QFile::encodeName(m_home + QLatin1Char('/') + QLatin1String(place)));
        }
        m_made = QFile::setPermissions(m_home, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    }
    ~ReadOnlyHome()
    {
        QFile::setPermissions(m_home, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        for (const auto &[name, value, place] : m_vars)
            qputenv(name, value);
    }
    ReadOnlyHome(const ReadOnlyHome &) = delete;
    ReadOnlyHome &operator=(const ReadOnlyHome &) = delete;

    bool made() const { return m_made; }
    QString path() const { return m_home; }

private:
    struct Var
    {
        const char *name;
        QByteArray value;
        const char *place;
    };
    QString m_home;
    std::array<Var, 3> m_vars{{{"XDG_CONFIG_HOME", {}, ".config"},
                              {"XDG_DATA_HOME", {}, ".local/share"},
                              {"XDG_CACHE_HOME", {}, ".cache"}}};
    bool m_made = false;
    PlainUser m_plain;
};

} // namespace cvtest
