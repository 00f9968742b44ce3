// Preloaded into a program a test starts (LD_PRELOAD): the Nth allocation
// through operator new on the program's main thread, counted from its
// main(), fails once with std::bad_alloc, as it would where memory ran out;
// N is CVTEST_FAIL_NEW_AT (none without it). Those of the libraries' own
// initialisers before main() are not counted: no program of ours could
// catch them. Every other allocation is plain malloc.
#include <atomic>
#include <cstdlib>
#include <new>

#include <dlfcn.h>
#include <unistd.h>

namespace {

long failAt()
{
    static const long n = [] {
        const char *value = std::getenv("CVTEST_FAIL_NEW_AT");
        return value ? std::atol(value) : 0L;
    }();
    return n;
}

std::atomic<long> g_count{0};
std::atomic<bool> g_inMain{false};

bool failsNow()
{
    return g_inMain && failAt() > 0 && ::gettid() == ::getpid() && ++g_count == failAt();
}

using Main = int (*)(int, char **, char **);
Main g_main = nullptr;

int countedMain(int argc, char **argv, char **env)
{
    g_inMain = true;
    return g_main(argc, argv, env);
}

} // namespace

// The C library's call of main(), through countedMain.
extern "C" int __libc_start_main(Main main, int argc, char **argv, void (*init)(), void (*fini)(),
                                 void (*rtldFini)(), void *stackEnd)
{
    using Start = int (*)(Main, int, char **, void (*)(), void (*)(), void (*)(), void *);
    const auto start = reinterpret_cast<Start>(::dlsym(RTLD_NEXT, "__libc_start_main"));
    g_main = main;
    return start(countedMain, argc, argv, init, fini, rtldFini, stackEnd);
}

void *operator new(std::size_t size)
{
    if (failsNow())
        throw std::bad_alloc();
    if (void *p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

void *operator new[](std::size_t size)
{
    return operator new(size);
}

void operator delete(void *p) noexcept
{
    std::free(p);
}

void operator delete[](void *p) noexcept
{
    std::free(p);
}

void operator delete(void *p, std::size_t) noexcept
{
    std::free(p);
}

void operator delete[](void *p, std::size_t) noexcept
{
    std::free(p);
}
