/*
 * Works out what the preferences window shows when it loads and each time it is activated, without
 * touching a control. readLoadValues() turns store texts into ticks and a folder; planActivation()
 * derives the header captions and visibilities from the platform and the face shown.
 */
#include "preferences/WindowModel.h"

namespace preferences {

LoadValues readLoadValues(const shell::SettingReader &read)
{
    const QString general = QStringLiteral("general");
    LoadValues v;
    v.batchTargetFolder = read(general, QStringLiteral("extpath"), QString()) + QStringLiteral("bin");
    v.autosign = read(general, QStringLiteral("autosign"), QStringLiteral("True"))
                     .compare(QStringLiteral("True"), Qt::CaseInsensitive)
                 == 0;
    const std::optional<double> id = shell::toSingle(read(general, QStringLiteral("id"), QStringLiteral("1")));
    v.platform9 = id && *id == 1;
    const QString shortcut = read(general, QStringLiteral("shortcut"), QStringLiteral("True")).trimmed();
    if (shortcut.compare(QStringLiteral("True"), Qt::CaseInsensitive) == 0) {
        v.shortcut = true;
    } else {
        // A text other than "True" counts as a number here: "-1" ticks the box, "0" or a word
        // clears it.
        const std::optional<double> n = shell::toSingle(shortcut);
        v.shortcut = n && *n != 0;
    }
    return v;
}

ActivationPlan planActivation(int targetPlatform, bool batchFaceVisible, const QString &loadform)
{
    ActivationPlan p;
    p.headerTabs = {QStringLiteral("Package Info"), QStringLiteral("Package Name"), QStringLiteral("Prerequisites")};
    if (targetPlatform != 0)
        p.headerTabs.append(QStringLiteral("Vendor / Logo"));
    else
        p.showKeyPassword = true;
    // Narrower than the fourth tab's test: a platform of 2 would get four tabs but no product
    // boxes.
    p.productBoxes = targetPlatform == 1;
    p.hideEditorButton = batchFaceVisible && loadform.compare(QStringLiteral("0"), Qt::CaseInsensitive) == 0;
    return p;
}

} // namespace preferences
