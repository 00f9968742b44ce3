// bmconv: see Bmconv.h.

#include "Bmconv.h"

#include <QString>

#include <cstdio>

int main(int argc, char **argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    QByteArray out;
    const int code = bmconv::run(args, &out);
    std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
    std::fflush(stdout);
    return code;
}
