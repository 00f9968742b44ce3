/*
 * Applies the system font family to the main window and to those of three other windows that exist
 * now. ChangeFont collects the windows, pins their children's present fonts, sets the family on
 * the controls picked by name, and sets the window fonts last. Pinning has to come first, because
 * a window font set earlier would pass down to the children.
 */
#include "dialogs/ui/Fonts.h"

#include "dialogs/ui/Form12.h"
#include "mainwindow/ui/Form1.h"

#include <QApplication>
#include <QWidget>

namespace {

QWidget *topLevel(const QString &name)
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == name)
            return w;
    return nullptr;
}

// Qt hands a window's font to every child without one of its own; the
// controls keep their design font unless named for the system font.
void pinChildren(QWidget *window)
{
    for (QWidget *c : window->findChildren<QWidget *>())
        if (!c->testAttribute(Qt::WA_SetFont))
            c->setFont(c->font());
}

void setFamily(QWidget *w, const QString &family)
{
    // Works on a copy of the present font, so size and weight stay as they were.
    QFont f = w->font();
    f.setFamily(family); // "Tahoma" falls back through fontconfig
    w->setFont(f);
}

} // namespace

bool takesSystemFont(const QString &objectName)
{
    for (const char *prefix : {"Text", "ListView", "Picture"})
        if (objectName.startsWith(QLatin1String(prefix), Qt::CaseSensitive))
            return true;
    return false;
}

void ChangeFont()
{
    if (!Form1::isLoaded())
        return;
    Form1 &main = Form1::instance();
    // A reference into the settings: an empty name is filled with the main window's family and
    // stays filled for later calls.
    QString &name = main.state.settings.SystemFontName;
    if (name.isEmpty())
        name = main.font().family();
    QList<QWidget *> windows;
    for (QWidget *w : {topLevel(QStringLiteral("Form3")), topLevel(QStringLiteral("Form2")),
                       static_cast<QWidget *>(Form12::loaded())})
        if (w)
            windows << w;
    for (QWidget *window : windows) {
        pinChildren(window);
        for (QWidget *c : window->findChildren<QWidget *>())
            if (takesSystemFont(c->objectName()))
                setFamily(c, name);
    }
    pinChildren(&main);
    setFamily(&main, name);
    for (QWidget *window : windows)
        setFamily(window, name);
}

void InstallFontHook()
{
    // hooks is static, so this needs no main window; ChangeFont returns early until one is loaded.
    Form1::hooks.ChangeFont = [] { ChangeFont(); };
}
