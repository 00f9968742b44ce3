// Prints the MIME type a fresh process's QMimeDatabase gives each file name
// (by its name alone), one per line.
#include <QCoreApplication>
#include <QMimeDatabase>
#include <QTextStream>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QMimeDatabase db;
    for (const QString &name : app.arguments().mid(1))
        out << db.mimeTypeForFile(name, QMimeDatabase::MatchExtension).name() << '\n';
    return 0;
}
