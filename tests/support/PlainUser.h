#pragma once
// While one lives, the calling thread checks file permissions as a user
// without privileges would: as root, the capabilities that pass over a
// file's mode bits are dropped from its effective set (and taken back
// after); as anyone else nothing changes. A file of mode 0444 is then one
// the test cannot write, whoever runs it.
//
//   {
//       cvtest::PlainUser plain;
//       EXPECT_FALSE(store.whyUnwritable().isEmpty());
//   }

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace cvtest {

class PlainUser
{
public:
    PlainUser()
    {
        if (::geteuid() != 0 || !get())
            return;
        m_saved = m_caps[0].effective;
        m_caps[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        m_dropped = set();
    }
    ~PlainUser()
    {
        if (!m_dropped)
            return;
        m_caps[0].effective = m_saved;
        set();
    }
    PlainUser(const PlainUser &) = delete;
    PlainUser &operator=(const PlainUser &) = delete;

private:
    bool get() { return ::syscall(SYS_capget, &m_header, m_caps) == 0; }
    bool set() { return ::syscall(SYS_capset, &m_header, m_caps) == 0; }

    __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_caps[2]{};
    __u32 m_saved = 0;
    bool m_dropped = false;
};

} // namespace cvtest
