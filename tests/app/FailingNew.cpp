// Preloaded into a program a test starts (LD_PRELOAD): the Nth allocation
// through operator new on the program's main thread, counted from its
// main(), fails once with std::bad_alloc, as it would where memory ran out;
// N is CVTEST_FAIL_NEW_AT (none without it). Those of the libraries' own
// initialisers before main() are not counted: no program of ours could
// catch them. Every other allocation is plain malloc. Likewise the Nth
// thread the main thread makes with a stack size of its own (the painting
// threads; Qt's own threads, whose loss Qt itself waits for, are not
// counted) fails to be made, as where the address space ran out, when N is
// CVTEST_FAIL_THREAD_AT.
#include <atomic>
#include <cstdlib>
#include <new>

#include <cerrno>

#include <dlfcn.h>
#include <pthread.h>
#include <unistd.h>

namespace {

long number(const char *name)
{
    const char *value = std::getenv(name);
    return value ? std::atol(value) : 0L;
}

std::atomic<long> g_count{0};
std::atomic<long> g_threads{0};
std::atomic<bool> g_inMain{false};

// The Nth call of its kind on the main thread since main().
bool isNth(std::atomic<long> &count, long n)
{
    return g_inMain && n > 0 && ::gettid() == ::getpid() && ++count == n;
}

bool failsNow()
{
    static const long at = number("CVTEST_FAIL_NEW_AT");
    return isNth(g_count, at);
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

extern "C" int pthread_create(pthread_t *thread, const pthread_attr_t *attr, void *(*run)(void *), void *arg)
{
    using Create = int (*)(pthread_t *, const pthread_attr_t *, void *(*)(void *), void *);
    static const auto create = reinterpret_cast<Create>(::dlsym(RTLD_NEXT, "pthread_create"));
    static const long at = number("CVTEST_FAIL_THREAD_AT");
    static const size_t usual = [] {
        pthread_attr_t plain;
        size_t size = 0;
        if (pthread_getattr_default_np(&plain) == 0) {
            pthread_attr_getstacksize(&plain, &size);
            pthread_attr_destroy(&plain);
        }
        return size;
    }();
    size_t stack = usual;
    if (attr && pthread_attr_getstacksize(attr, &stack) == 0 && stack != usual && isNth(g_threads, at))
        return EAGAIN;
    return create(thread, attr, run, arg);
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
