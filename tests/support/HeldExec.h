#pragma once
// Holds the exec of a program, as a slow disk or a loaded machine holds
// it: while a HeldExec lives, a process of this test that execs a path
// ending in `suffix` waits just before the exec until the HeldExec is
// released or destroyed, or kHoldBoundMs has passed: a starter that waits
// for the exec on the test's own thread is not held for ever, and
// releasedByBound() then tells the test so. The test program's execve
// stands in front of the C library's.
//
//   cvtest::HeldExec held("/Quillon");
//   ... start it: the starter goes on, the program has not run ...
//   held.release();
//   EXPECT_FALSE(held.releasedByBound());

namespace cvtest {

class HeldExec
{
public:
    static constexpr int kHoldBoundMs = 45000;
    explicit HeldExec(const char *suffix);
    ~HeldExec();
    HeldExec(const HeldExec &) = delete;
    HeldExec &operator=(const HeldExec &) = delete;
    void release();
    // True when the bound, not the test, released the exec.
    bool releasedByBound() const;

private:
    struct Bound;
    Bound *m_bound;
};

} // namespace cvtest
