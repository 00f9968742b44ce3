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

} // namespace platform
