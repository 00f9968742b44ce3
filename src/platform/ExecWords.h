#pragma once
// The argument or environment list of an exec, made before the fork: after
// a fork a program with threads may make async-signal-safe calls only, so
// the child takes the list as it is.
//
//   platform::ExecWords argv(program, arguments); // file-name encoding
//   platform::ExecWords envp(variables);          // "NAME=value" bytes
//   if (::fork() == 0) ::execve(argv.data()[0], argv.data(), envp.data());

#include <QByteArrayList>
#include <QFile>
#include <QStringList>

#include <cerrno>
#include <optional>
#include <unistd.h>
#include <vector>

namespace platform {

class ExecWords
{
public:
    explicit ExecWords(QByteArrayList words) : m_words(std::move(words))
    {
        for (QByteArray &w : m_words)
            m_pointers.push_back(w.data());
        m_pointers.push_back(nullptr);
    }
    ExecWords(const QString &program, const QStringList &arguments) : ExecWords(encoded(program, arguments)) {}
    // The pointers point into this object: it is neither copied nor moved.
    ExecWords(const ExecWords &) = delete;
    ExecWords &operator=(const ExecWords &) = delete;

    char *const *data() const { return m_pointers.data(); }

private:
    static QByteArrayList encoded(const QString &program, const QStringList &arguments)
    {
        QByteArrayList words{QFile::encodeName(program)};
        for (const QString &a : arguments)
            words << QFile::encodeName(a);
        return words;
    }

    QByteArrayList m_words;
    std::vector<char *> m_pointers;
};

// In a forked child: runs the program from the folder (none: where it is),
// or writes the reason it could not (its errno) to the report pipe, which
// is close-on-exec and so ends unwritten when the exec succeeds. Makes
// async-signal-safe calls only.
[[noreturn]] inline void execOrReport(const ExecWords &argv, const ExecWords &envp, const QByteArray &folder,
                                      int reportFd)
{
    if (folder.isEmpty() || ::chdir(folder.constData()) == 0)
        ::execve(argv.data()[0], argv.data(), envp.data());
    const int error = errno;
    while (::write(reportFd, &error, sizeof error) < 0 && errno == EINTR) {
    }
    ::_exit(127);
}

// The parent's read of that pipe (non-blocking): nullopt while the child is
// still before its exec, 0 once the program runs, else the exec's errno.
inline std::optional<int> readExecReport(int reportFd)
{
    int error = 0;
    const ssize_t n = ::read(reportFd, &error, sizeof error);
    if (n < 0 && (errno == EAGAIN || errno == EINTR))
        return std::nullopt;
    return n == ssize_t(sizeof error) ? error : 0;
}

} // namespace platform
