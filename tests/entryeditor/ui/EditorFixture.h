/*
 * Clears the editor's static state and builds its window on a host that the struct itself owns.
 * Form3 keeps that host pointer and the window as statics, so only one Editor should be alive at a
 * time. Filling the copy page is a separate step that a test calls after construction.
 */
#pragma once
// A fresh entry editor window over a fresh session host, as the window
// tests open it, and the kind tree's recorded colours.

#include "SessionHost.h"
#include "entryeditor/TargetTemplates.h"
#include "entryeditor/ui/Form3.h"
#include "shell/Module1.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

using namespace entryeditor;

// An item with nothing stored in the role reads as 0.
inline qint64 foreOf(QTreeWidgetItem *i) { return i->data(0, Qt::UserRole + 1).toLongLong(); }
inline qint64 backOf(QTreeWidgetItem *i) { return i->data(0, Qt::UserRole + 2).toLongLong(); }

inline void dropEditor()
{
    Form3::Unload();
    // Carries out pending deleteLater calls at once, without waiting for an event loop.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A fresh window over a fresh session host of the platform.
struct Editor {
    explicit Editor(int platform, int languages = 1)
        : host(platform)
    {
        const QStringList codes = {"EN", "FR", "GE"};
        // 2 gives "&EN,FR" and a line end, 0 gives no language line, and above 3 mid() stops at
        // the three codes.
        const QString languageLine = languages ? "&" + codes.mid(0, languages).join(",") + "\r\n" : QString();
        host.load(languageLine + "; A\r\n; B\r\n", 2);
        host.s.OutputSisPath = "Unnamed.sis";
        host.s.state.AppUid = "0x2000ABCD";
        dropEditor();
        Form3::host = &host;
        Form3::pages = {};
        Module1::EditedTargetPath.clear();
        Module1::EditedStatementKind.clear();
        // Comes last, so a window created here finds the host, pages and cleared strings in place.
        f = &Form3::instance();
    }
    ~Editor()
    {
        // The window goes first, while the host member still exists; members are destroyed after
        // this body.
        dropEditor();
        Form3::host = nullptr;
    }
    // What the copy page's loader does for a new entry.
    void initCopyPage()
    {
        const int platform = host.s.TargetPlatform;
        // On an empty box "!" takes row 0, so C is row 3 and E row 5.
        f->Combo3->addItem("!");
        for (char c = 'A'; c <= 'Z'; ++c)
            f->Combo3->addItem(QString(QChar(c)));
        f->Combo1->addItems(targetTypeCaptions(platform));
        f->selectCombo1(defaultTargetTypeRow(platform));
        f->ListView1->clear();
        // The list owns these items; column 0 is left empty for the language's source file.
        for (const QString &name : host.s.state.LanguageNames)
            new QTreeWidgetItem(f->ListView1, QStringList{QString(), name});
        f->setOption2(true);
        f->Option3->setChecked(true);
        f->ListView1->setEnabled(false);
        for (QWidget *w : std::initializer_list<QWidget *>{f->Option1, f->Text3, f->Option15, f->Option16, f->Option2,
                                                           f->Option3, f->Option4, f->Option5, f->Option6, f->Option11})
            w->setEnabled(false);
        Module1::EditedTargetPath.clear();
    }
    SessionHost host;
    Form3 *f = nullptr;
};

