#pragma once
// Small helpers the entry editor's source files share: controls created
// with their names and captions, and the UID box's typing limit.

#include "entryeditor/ui/Form3.h"
#include "shell/Module1.h"

#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QString>
#include <QTreeWidget>

#include <type_traits>

namespace form3parts {

inline const QString kTitle = QStringLiteral("Corvane");

// The session's platform now (the host's, else the program's).
inline int platformOf() { return Form3::host ? Form3::host->TargetPlatform() : Module1::TargetPlatform; }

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

// A key typed into a box already holding `limit` characters (beyond any
// selection it would replace) goes no further. Code may still write longer
// texts.
inline bool typingPastLimit(const QLineEdit *box, const QKeyEvent *e, int limit)
{
    if (e->text().isEmpty() || !e->text().at(0).isPrint())
        return false;
    return box->text().size() - box->selectedText().size() + e->text().size() > limit;
}

} // namespace form3parts
