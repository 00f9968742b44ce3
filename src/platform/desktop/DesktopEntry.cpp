/*
 * Builds and reads the command lines of desktop entries, and finds and writes the files that hold
 * them. execLine quotes each argument and then escapes the joined line for the file; parseExecLine
 * undoes the two levels in the reverse order, so a line written by one is read back by the other.
 * desktopEntryValue hands out a value with its escapes intact, ready for parseExecLine.
 * findDesktopEntry searches the folders that dataFolders lists, while writeFileIfChanged touches
 * the disk only when content or mode differs. Nothing is cached: the environment and the files are
 * looked at again on each call.
 */
#include "platform/desktop/DesktopEntry.h"

#include "platform/Folders.h"
#include "platform/files/FileWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace desktop {

namespace {

// Every argument goes in double quotes: always allowed, and a path never
// needs a judgement of which characters are reserved.
QString quoteArgument(const QString &argument)
{
    QString out = QStringLiteral("\"");
    for (QChar c : argument) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            out += QLatin1Char('\\');
        out += c;
    }
    out += QLatin1Char('"');
    // Doubled so that a percent sign in a path is not taken for a field code: 50%f becomes 50%%f.
    out.replace(QLatin1Char('%'), QLatin1String("%%"));
    return out;
}

// The value level of a desktop file's string.
QString escapeValue(const QString &text)
{
    QString out;
    for (QChar c : text) {
        switch (c.unicode()) {
        case '\\': out += QLatin1String("\\\\"); break;
        case '\n': out += QLatin1String("\\n"); break;
        case '\t': out += QLatin1String("\\t"); break;
        case '\r': out += QLatin1String("\\r"); break;
        default: out += c;
        }
    }
    // A plain leading space would be lost on reading, as desktopEntryValue trims the value.
    if (out.startsWith(QLatin1Char(' ')))
        out.replace(0, 1, QLatin1String("\\s"));
    return out;
}

QString unescapeValue(const QString &value)
{
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        // A backslash that ends the value has nothing to escape and stays as it is.
        if (c != QLatin1Char('\\') || i + 1 == value.size()) {
            out += c;
            continue;
        }
        const QChar n = value.at(++i);
        switch (n.unicode()) {
        case 's': out += QLatin1Char(' '); break;
        case 'n': out += QLatin1Char('\n'); break;
        case 't': out += QLatin1Char('\t'); break;
        case 'r': out += QLatin1Char('\r'); break;
        case '\\': out += QLatin1Char('\\'); break;
        default: out += c; out += n; // not a value escape: left for the argument level
        }
    }
    return out;
}

} // namespace

QString execLine(const QStringList &arguments, const QString &fieldCode)
{
    QStringList words;
    for (const QString &a : arguments)
        words << quoteArgument(a);
    if (!fieldCode.isEmpty())
        words << fieldCode;
    // The value level goes on last, over the finished line: the argument $x is quoted as "\$x" and
    // stands in the file as "\\$x". The field code joins unquoted, since quoteArgument would
    // double its percent sign.
    return escapeValue(words.join(QLatin1Char(' ')));
}

std::optional<QStringList> parseExecLine(const QString &value, const QString &path)
{
    const QString line = unescapeValue(value);
    QStringList arguments;
    QString current;
    bool inToken = false;
    bool keep = false; // a quoted part keeps even an empty argument
    bool inQuotes = false;
    auto endToken = [&] {
        // A bare %f with an empty path leaves no argument behind, while "" written in the line
        // gives an empty one.
        if (inToken && (keep || !current.isEmpty()))
            arguments << current;
        current.clear();
        inToken = keep = false;
    };
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (!inQuotes && (c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n'))) {
            endToken();
            continue;
        }
        inToken = true;
        // Quotes may open and close within a word: a"b c"d is the single argument ab cd.
        if (c == QLatin1Char('"')) {
            inQuotes = !inQuotes;
            keep = true;
            continue;
        }
        if (c == QLatin1Char('\\') && i + 1 < line.size()) {
            const QChar n = line.at(i + 1);
            const bool escapable = n == QLatin1Char('"') || n == QLatin1Char('`') || n == QLatin1Char('$')
                || n == QLatin1Char('\\');
            // Outside quotes the next character is taken literally, so an escaped space does not
            // end the argument.
            if (escapable || !inQuotes) {
                current += n;
                ++i;
            } else {
                current += c;
            }
            continue;
        }
        // The path goes straight into the current argument and is not scanned again, so its
        // spaces, quotes and percent signs stay literal. A percent sign at the very end of the
        // line is kept.
        if (c == QLatin1Char('%') && i + 1 < line.size()) {
            const QChar code = line.at(++i);
            if (code == QLatin1Char('%'))
                current += code;
            else if (code == QLatin1Char('f') || code == QLatin1Char('F') || code == QLatin1Char('u')
                     || code == QLatin1Char('U'))
                current += path;
            continue;
        }
        current += c;
    }
    if (inQuotes)
        return std::nullopt;
    endToken();
    if (arguments.isEmpty() || arguments.first().isEmpty())
        return std::nullopt;
    return arguments;
}

std::optional<QString> desktopEntryValue(const QByteArray &fileText, const QString &key)
{
    bool inGroup = false;
    for (const QByteArray &raw : fileText.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            inGroup = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inGroup)
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // The first match wins and the key must match whole: Name does not find Name[de]. Only the
        // first equals sign splits, so a value may contain more.
        if (eq > 0 && line.left(eq).trimmed() == key)
            return line.mid(eq + 1).trimmed();
    }
    return std::nullopt;
}

bool writeFileIfChanged(const QString &path, const QByteArray &content, bool executable, bool *changed)
{
    if (changed)
        *changed = false;
    const QFileDevice::Permissions mode = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
        | QFileDevice::ReadOther
        | (executable ? QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther
                      : QFileDevice::Permissions());
    const QFileInfo info(path);
    if (info.isFile() && !info.isSymLink()) {
        QFile old(path);
        // Qt reports the current user's own rights as separate User bits beside the Owner bits;
        // they are masked out, or the mode would never compare equal.
        if (old.open(QIODevice::ReadOnly) && old.size() == content.size() && old.readAll() == content
            && (old.permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser)) == mode)
            return true;
    }
    if (!QDir().mkpath(info.absolutePath()))
        return false;
    if (!fileid::replaceFile(path, content, fileid::WriteOptions{executable ? 0755 : 0644, true}))
        return false;
    if (changed)
        *changed = true;
    return true;
}

QString dataHome()
{
    return folders::dataHome();
}

QStringList dataFolders()
{
    QStringList result{dataHome()};
    QString dirs = QString::fromLocal8Bit(qgetenv("XDG_DATA_DIRS"));
    if (dirs.isEmpty())
        dirs = QStringLiteral("/usr/local/share:/usr/share");
    // Relative entries are skipped, and a folder listed twice is searched only at its first place.
    for (const QString &d : dirs.split(QLatin1Char(':'), Qt::SkipEmptyParts))
        if (QDir::isAbsolutePath(d) && !result.contains(d))
            result << d;
    return result;
}

QString findDesktopEntry(const QString &id)
{
    if (id.isEmpty() || id.contains(QLatin1Char('/')))
        return {};
    // "vendor-name.desktop" may lie at "vendor/name.desktop".
    QStringList candidates{id};
    QString variant = id;
    // The replacements add up from the left: a-b-c.desktop also tries a/b-c.desktop and then
    // a/b/c.desktop.
    for (qsizetype at = variant.indexOf(QLatin1Char('-')); at > 0; at = variant.indexOf(QLatin1Char('-'), at + 1)) {
        variant[at] = QLatin1Char('/');
        candidates << variant;
    }
    // Folders come before spellings: a sub-folder form in the user's folder wins over the plain id
    // in a system one.
    for (const QString &folder : dataFolders())
        for (const QString &c : candidates) {
            const QString file = folder + QStringLiteral("/applications/") + c;
            if (QFileInfo(file).isFile())
                return file;
        }
    return {};
}

} // namespace desktop
