#pragma once
// How long a test waits for something another program does. Such a wait
// ends as soon as what it waits for happens, so its limit only guards
// against a hang: it is set far above the usual time, since a busy machine
// slows every program down, and scaled again where the sanitizers slow
// every program several times over.
//
//   ASSERT_TRUE(p.waitForFinished(cvtest::kPatienceMs));
//   ASSERT_TRUE(cvtest::waitUntil([&] { return QFile::exists(done); }));

#include <QDeadlineTimer>
#include <QThread>

#include <functional>

namespace cvtest {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kAddressSanitizer = true;
#else
inline constexpr bool kAddressSanitizer = false;
#endif
#else
inline constexpr bool kAddressSanitizer = false;
#endif

// ms as an outer limit in this build.
constexpr int patience(int ms)
{
    return kAddressSanitizer ? ms * 4 : ms;
}

// The outer limit of a wait for another program to start, show a window,
// answer or end.
inline constexpr int kPatienceMs = patience(120000);

// Polls the condition (without running this thread's event loop) until it
// holds or ms have passed; the condition's last result.
inline bool waitUntil(const std::function<bool()> &condition, int ms = kPatienceMs)
{
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        if (condition())
            return true;
        QThread::msleep(20);
    }
    return condition();
}

} // namespace cvtest
