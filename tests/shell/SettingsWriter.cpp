// cv_settings_writer NAME COUNT: for i in 1..COUNT creates the setting
// "race\NAME<i>" by reading it and then writes "NAME-<i>" into it, and
// rewrites the shared setting "race\shared" at every step.
#include "shell/Module1.h"

#include <QString>

#include <cstdlib>

int main(int argc, char **argv)
{
    if (argc != 3)
        return 2;
    const QString name = QString::fromUtf8(argv[1]);
    const int count = std::atoi(argv[2]);
    const QString app = QStringLiteral("Corvane");
    for (int i = 1; i <= count; ++i) {
        const QString key = name + QString::number(i);
        Module1::ReadSetting(app, QStringLiteral("race"), key, QString());
        Module1::WriteSetting(app, QStringLiteral("race"), key, name + QLatin1Char('-') + QString::number(i));
        Module1::ReadSetting(app, QStringLiteral("race"), QStringLiteral("shared"), QStringLiteral("start"));
        Module1::WriteSetting(app, QStringLiteral("race"), QStringLiteral("shared"), key);
    }
    return 0;
}
