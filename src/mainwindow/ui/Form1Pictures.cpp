// Form1 (the main window): the pictures of its menu items and toolbar
// buttons, one icon per picture number shared by every item that shows it.
#include "mainwindow/MenuPictures.h"
#include "mainwindow/ui/Artwork.h"
#include "mainwindow/ui/Form1.h"

#include <QAction>
#include <QApplication>

void Form1::MenuIcons()
{
    QApplication::setAttribute(Qt::AA_DontShowIconsInMenus, false);
    for (const mainwindow::MenuPicture &row : mainwindow::menuPictures())
        if (QAction *a = action(QLatin1String(row.item)))
            a->setIcon(artwork::menuPicture(row.picture));
    const std::vector<const char *> &keys = mainwindow::toolbarPictureKeys();
    for (int i = 0; i < int(keys.size()); ++i)
        if (QAction *b = toolbarButton(QLatin1String(keys[i])))
            b->setIcon(artwork::menuPicture(i + 1));
}
