/*
 * Prepares the request for the open dialog and works out what a drag onto the window offers. The
 * dialog's filter rows come from a small table, whose patterns are widened to both letter cases
 * before the rows are joined into one string. The drop functions build on each other, so
 * droppedPath and droppedFiles agree on when a drop holds no file.
 */
#include "commands/OpenCommands.h"

#include <QMimeData>
#include <QUrl>

namespace commands {

namespace {

// "*.sisx" as "*.[sS][iI][sS][xX]".
QString anyCase(const QString &pattern)
{
    QString out;
    for (const QChar c : pattern) {
        // Characters without two case forms, such as "*", "." and digits, are copied as they are,
        // so the wildcards keep their meaning.
        if (c.isLetter() && c.toLower() != c.toUpper())
            out += QLatin1Char('[') + c.toLower() + c.toUpper() + QLatin1Char(']');
        else
            out += c;
    }
    return out;
}

} // namespace

FileDialogRequest openSessionDialog()
{
    struct Entry {
        const char *name;
        const char *patterns;
    };
    static constexpr Entry entries[] = {
        {"All Supported Files (sis, sisx, pkg, cpf, csd, txt)", "*.pkg;*.cpf;*.sis;*.sisx;*.txt;*.csd"},
        {"SIS File (.sis,.sisx)", "*.sis;*.sisx"},
        {"Corvane Package File (.cpf)", "*.cpf"},
        {"Corvane Session File (.csd)", "*.csd"},
        {"PKG File (.pkg)", "*.pkg"},
        {"Text Files", "*.txt"},
    };
    QStringList filters;
    for (const Entry &e : entries) {
        QStringList patterns;
        // The table separates patterns with ";", the finished row with blanks: the second row ends
        // in " (*.[sS][iI][sS] *.[sS][iI][sS][xX])".
        for (const QString &p : QString::fromLatin1(e.patterns).split(QLatin1Char(';')))
            patterns << anyCase(p);
        filters << QLatin1String(e.name) + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    FileDialogRequest r;
    r.mode = FileDialogRequest::Mode::Open;
    r.title = QStringLiteral("Open Session File");
    r.fileName = QString();
    r.filter = filters.join(QStringLiteral(";;"));
    r.filterIndex = 0;
    return r;
}

std::optional<QStringList> droppedFiles(const QMimeData *data)
{
    if (!data || !data->hasUrls())
        return std::nullopt;
    QStringList files;
    for (const QUrl &url : data->urls())
        if (url.isLocalFile())
            files << url.toLocalFile();
    if (files.isEmpty())
        return std::nullopt;
    return files;
}

std::optional<QString> droppedPath(const QMimeData *data)
{
    const std::optional<QStringList> files = droppedFiles(data);
    if (!files)
        return std::nullopt;
    // droppedFiles gives nullopt rather than an empty list, so last() has an element to return.
    return files->last();
}

bool isEntryDrag(const QMimeData *data)
{
    return data && data->hasFormat(EntryDragMimeType);
}

} // namespace commands
