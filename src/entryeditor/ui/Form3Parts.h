#pragma once
// Small helpers the entry editor's source files share: controls created
// with their names and captions, and the UID box's typing limit.

#include "entryeditor/ui/Form3.h"

#include <QClipboard>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QString>
#include <QTreeWidget>

#include <type_traits>

namespace form3parts {

inline const QString kTitle = QStringLiteral("Corvane");

// The session's platform now. The program always gives the editor its
// host; a window made without one (no main window) edits for the older
// format.
inline int platformOf() { return Form3::host ? Form3::host->TargetPlatform() : 0; }

// A control named as the window's form names it, with its caption.
template <class T>
T *named(QWidget *parent, const QString &name, const QString &text = QString())
{
    auto *w = new T(parent);
    w->setObjectName(name);
    if constexpr (std::is_same_v<T, QLineEdit> || std::is_same_v<T, QLabel>)
        w->setText(text);
    else if constexpr (std::is_same_v<T, QGroupBox>)
        w->setTitle(text);
    else if constexpr (std::is_base_of_v<QAbstractButton, T>)
        w->setText(text);
    return w;
}

// Typing into a box stops at `limit` characters: a key that would pass it
// goes no further, and a paste by keyboard inserts only what fits (true:
// the key was dealt with here). Code may still write longer texts.
inline bool typingPastLimit(QLineEdit *box, const QKeyEvent *e, int limit)
{
    const int room = limit - int(box->text().size() - box->selectedText().size());
    if (e->matches(QKeySequence::Paste)) {
        const QString pasted = QGuiApplication::clipboard()->text();
        if (pasted.size() > room) {
            box->insert(pasted.left(std::max(0, room)));
            return true;
        }
        return false;
    }
    if (e->text().isEmpty() || !e->text().at(0).isPrint())
        return false;
    return e->text().size() > room;
}

} // namespace form3parts
