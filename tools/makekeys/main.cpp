// makekeys: makes DSA keys with self-signed certificates, and certificate
// requests.
#include "FailureReport.h"
#include "MakekeysTool.h"

#include <cstdio>
#include <string>

int main(int argc, char **argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    makekeys::Console console;
    console.write = [](const QByteArray &text) {
        fwrite(text.constData(), 1, size_t(text.size()), stdout);
        fflush(stdout);
    };
    console.readLine = []() -> std::optional<QByteArray> {
        std::string line;
        int c;
        bool any = false;
        while ((c = fgetc(stdin)) != EOF) {
            any = true;
            if (c == '\n')
                break;
            line.push_back(char(c));
        }
        if (!any)
            return std::nullopt;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        return QByteArray::fromStdString(line);
    };
    // The program's console window says so in CV_CONSOLE_INPUT: its input
    // line reaches the tool through a pipe.
    console.interactive = toolreport::inputIsTerminal() || qgetenv("CV_CONSOLE_INPUT") == "1";
    console.failed = [](const QString &reason) { toolreport::tellAlso("makekeys", reason); };
    return makekeys::run(args, console);
}
