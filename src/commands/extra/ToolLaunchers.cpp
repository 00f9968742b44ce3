/*
 * Decides from file counts and the platform whether the extract controls go on, go off or stay as
 * they are, and whether the explorer is being shown afresh.
 */
#include "commands/extra/ToolLaunchers.h"

#include <limits>

namespace commands {

qint64 countValue(const QString &text)
{
    qsizetype i = 0;
    while (i < text.size() && (text.at(i) == QLatin1Char(' ') || text.at(i) == QLatin1Char('\t')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+')))
        negative = text.at(i++) == QLatin1Char('-');
    qint64 value = 0;
    // isDigit also accepts digits of other scripts, for which subtracting '0' would give wrong
    // values.
    for (; i < text.size() && text.at(i).isDigit() && text.at(i).unicode() < 128; ++i) {
        // Below this limit value * 10 + 9 still fits; beyond it the remaining digits are dropped.
        if (value > (std::numeric_limits<qint64>::max() - 9) / 10)
            break;
        value = value * 10 + (text.at(i).unicode() - '0');
    }
    return negative ? -value : value;
}

ExplorerLaunch explorerLaunch(const ExplorerLaunchInput &in)
{
    ExplorerLaunch out;
    out.ExtractableFileCount = in.ExtractableFileCount;
    if (!in.SisInstallFileCountText.isEmpty()) {
        if (countValue(in.SisInstallFileCountText) == in.PackageFileCount) {
            // Every file of the package is an installation file: nothing to extract.
            out.ExtractableFileCount = 0;
            out.extractEnabled = false;
        } else if (in.TargetPlatform == 0) {
            // On other platforms differing counts leave extractEnabled unset.
            out.extractEnabled = true;
        }
    }
    out.firstShowing = !in.explorerVisible;
    return out;
}

} // namespace commands
