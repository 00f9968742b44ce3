/*
 * Turns the bytes of a PKG script into text and back, and makes a loaded script into a candidate
 * session. readPkgTextFile runs in a fixed order: size check, read, decode, length check, platform
 * choice, compile. It works on its own copy of the base session and hands that copy over only
 * after the compile succeeds, so an early return leaves just a status and perhaps a message. The
 * encoder and decoder must agree on the byte-order marks, since a mark is the only thing that
 * tells the encodings apart.
 */
#include "session/PkgTextFile.h"

#include "platform/TextCodec.h"
#include "session/FileOnDisk.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace session {

QString decodePkgText(const QByteArray &bytes)
{
    // The length test comes first so that a file shorter than the mark, even an empty one, is not
    // indexed past its end. The bytes are compared as unsigned because a signed char holding 0xFF
    // would equal -1 and not 255.
    auto startsWith = [&](std::initializer_list<unsigned char> mark) {
        if (bytes.size() < qsizetype(mark.size()))
            return false;
        qsizetype i = 0;
        for (unsigned char m : mark)
            if (static_cast<unsigned char>(bytes[i++]) != m)
                return false;
        return true;
    };
    if (startsWith({0xFF, 0xFE})) {
        QStringDecoder d(QStringDecoder::Utf16LE, QStringDecoder::Flag::Stateless);
        return d.decode(bytes.mid(2));
    }
    if (startsWith({0xFE, 0xFF})) {
        QStringDecoder d(QStringDecoder::Utf16BE, QStringDecoder::Flag::Stateless);
        return d.decode(bytes.mid(2));
    }
    if (startsWith({0xEF, 0xBB, 0xBF}))
        return QString::fromUtf8(bytes.mid(3));
    // UTF-8 is recognised by its mark alone: without one, the two bytes C3 A9 become two
    // characters and not one accented letter.
    return cp1252::decode(bytes);
}

QByteArray encodePkgText(const QString &text)
{
    bool fits = true;
    QByteArray bytes = cp1252::encode(text, &fits);
    if (fits)
        return bytes;
    // The mark is what sends decodePkgText into its UTF-8 branch when the text is read back.
    return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}

QString unreadableFileMessage(const QString &path, const QString &why)
{
    return QStringLiteral("Error opening file: ") + path + QStringLiteral("\r\nThe file cannot be read: ") + why
           + QLatin1Char('.');
}

std::optional<int> platformMarker(const QString &text)
{
    // Works on a copy stripped of blanks, so "; Symbian OS 9.x" becomes ";symbianos9.x". A line
    // feed without its carriage return stays and breaks up a marker.
    QString t = text;
    t.remove(QStringLiteral("\r\n"));
    t.remove(QLatin1Char('\t'));
    t.remove(QLatin1Char(' '));
    t = t.toLower();
    // The newer marker is not contained in the older one, because its semicolon must stand
    // directly before the "s". The order of the two tests therefore matters only for a text that
    // holds both.
    if (t.contains(QLatin1String(";pre-symbianos9.x")))
        return 0;
    if (t.contains(QLatin1String(";symbianos9.x")))
        return 1;
    return std::nullopt;
}

QString fileTooLargeMessage(const QString &path)
{
    return QStringLiteral("Error opening file: ") + path + QStringLiteral("\r\nFile size is too large.");
}

QString unreadableFileMessage(const QString &path)
{
    return QStringLiteral("Error opening file: ") + path + QStringLiteral("\r\nThe file cannot be read.");
}

QString refusedAtOpenMessage(const QString &path, const cv::compiler::CompileResult &compile)
{
    return QFileInfo(path).fileName()
        + QStringLiteral(" holds statements the session cannot hold as written; they are left out of the "
                         "session, and saving it writes the file without them:\r\n\r\n")
        + compile.refusedLineList();
}

PkgTextReadResult readPkgTextFile(const QString &path, const SessionState &base, const SessionEnvironment &env,
                                  const PlatformQuestion &askPlatform)
{
    PkgTextReadResult r;
    QFileInfo info(path);
    if (!info.isFile())
        return r;
    // Every encoding takes at least one byte per character and at most four
    // per UTF-16 pair, so a file this large holds too many characters
    // whatever its mark: refuse it before reading it whole.
    if (info.size() > 4LL * kMaxPkgTextCharacters + 4) {
        // Reached above 4194312 bytes: four for each of 1048577 characters, plus four to spare for
        // a mark.
        r.status = PkgTextReadResult::Status::TooLarge;
        r.message = fileTooLargeMessage(path);
        return r;
    }
    QFile f(path);
    // A file that is there but cannot be read (no permission, locked) would
    // otherwise open as nothing at all, leaving the user no clue why.
    if (!f.open(QIODevice::ReadOnly)) {
        r.message = unreadableFileMessage(path);
        return r;
    }
    // What was read is what a later save compares the file with: the
    // platform question below may show for as long as the user likes.
    FileOnDisk read;
    QString why;
    // A non-empty reason is the sign of failure here; the bytes are not used in that case.
    const QByteArray bytes = readAndRecord(f, read, &why);
    f.close();
    if (!why.isEmpty()) {
        r.message = unreadableFileMessage(path, why);
        return r;
    }
    const QString text = decodePkgText(bytes);
    // The byte check alone is not enough: 2000000 bytes of Windows-1252 pass it but decode to
    // 2000000 characters, which is over the limit.
    if (text.size() > kMaxPkgTextCharacters) {
        r.status = PkgTextReadResult::Status::TooLarge;
        r.message = fileTooLargeMessage(path);
        return r;
    }

    SessionState c = base;
    const QString name = info.fileName();
    // Cuts at the last dot only: "app.v1.pkg" gives "app.v1", and a name without a dot is kept
    // whole.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    c.OutputSisPath = dot >= 0 ? name.left(dot) : name;
    c.SessionFilePath = path;
    c.SessionFileOnDisk = read;
    c.SessionFileSeenOutside = {};
    c.LoadedFileText = QLatin1Char(' ') + text + QLatin1Char(' ');
    c.SelectedNodeIndex = 0;
    c.ScriptLengthBaseline = 0;
    // A marker in the text settles the platform without a question. With neither a marker nor a
    // question to ask, the platform of the base session stays.
    if (std::optional<int> marker = platformMarker(text)) {
        c.TargetPlatform = *marker;
        r.platformFromMarker = true;
    } else if (askPlatform) {
        std::optional<int> chosen = askPlatform(c.TargetPlatform);
        if (!chosen) {
            r.status = PkgTextReadResult::Status::Cancelled;
            return r;
        }
        c.TargetPlatform = *chosen != 0 ? 1 : 0;
    }
    // Has to follow the platform choice, or the caption would still describe the base session's
    // platform.
    c.PlatformCaption = platformCaptionFor(c.TargetPlatform);
    // The compile result goes into r on failure too, so the caller can look at it although no
    // candidate is delivered.
    if (!compileInto(c, c.LoadedFileText, env, &r.compile)) {
        r.status = PkgTextReadResult::Status::NotCompiled;
        return r;
    }
    c.SessionTabCaption = name;
    r.status = PkgTextReadResult::Status::Ok;
    r.candidate = std::move(c);
    return r;
}

} // namespace session
