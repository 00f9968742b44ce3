#pragma once
// The Prerequisites page over the live session: the dependency table, the
// fields of the dependency being edited and its names, "Add New", "Apply"
// and "Delete". Each table row carries the statement it stands for, so the
// edits reach exactly that statement in the session script.
//
//   header::PrerequisitesPage page(session, {saveUndo, compile});
//   page.updateDependencyTable();
//   page.mouseUp(0);              // load the first dependency, mode "Apply"
//   page.setBuild(u"7"_s);
//   page.addOrApply();            // the script's statement is rewritten

#include "header/HeaderFields.h"
#include "session/SessionState.h"

#include <functional>
#include <utility>

namespace header {

struct PrerequisitesHooks
{
    std::function<void()> saveUndo; // the session's undo snapshot
    std::function<void()> compile;  // the main window's compile of the session script
};

struct NameRow
{
    QString name;
    QString language;
};

class PrerequisitesPage
{
public:
    PrerequisitesPage(session::SessionState &session, PrerequisitesHooks hooks);

    void updateDependencyTable();
    // Resets the fields as the page's preparation does.
    void resetFields();
    // A page loaded again keeps the new dependency `before` was being
    // given (fields and names), not one loaded from the table to apply; the
    // row chosen in `before` stays chosen by the statement it stood for (its
    // text, else its UID), wherever the reload put it, and keeps the edit
    // of it when the statement is still as it was.
    void keepTyped(const PrerequisitesPage &before);

    void setUid(const QString &text);
    void setMajor(const QString &text);
    void setMinor(const QString &text);
    void setBuild(const QString &text);
    void setName(int row, const QString &name);

    // A mouse release over the table with `row` selected (-1: none).
    void mouseUp(int row);
    void addOrApply();
    void deleteSelected();
    void showCaution();

    QList<DependencyRow> rows;
    int selectedRow = -1;
    QStringList columnHeaders;
    QList<NameRow> names;
    QString uid = QStringLiteral("0x01000000");
    QString major = QStringLiteral("0");
    QString minor = QStringLiteral("0");
    QString build = QStringLiteral("0");
    QString buttonCaption = QStringLiteral("Add New");
    QString selectedStatement;
    // The statements "Add New" and "Apply" wrote into the script since its
    // last compile: {old, new}, old empty for an appended one.
    QList<std::pair<QString, QString>> unplaced;
    // Writes them again into a script the session's compile is about to
    // take instead (a change made in the main window meanwhile). A statement
    // the script no longer holds as it was is written over the script's
    // dependency of the same UID (see changedInText).
    void writeUnplacedInto(QString &script) const;
    // A statement "Apply" rewrote that `script` holds neither as it was
    // nor as applied: changed (or removed) in the text as well.
    bool changedInText(const QString &script) const;
    // Lets go of those changes: the script's lines stay as the text has them.
    void dropChangedInText(const QString &script);

private:
    // The row standing for `statement`: the same text, else the same UID; -1.
    int rowOf(const QString &statement) const;
    void emptyNames();
    // The name of language k (from 1) as the page shows it.
    QString language(int k) const;
    bool namesComplete();

    session::SessionState &m_s;
    PrerequisitesHooks m_hooks;
};

} // namespace header
