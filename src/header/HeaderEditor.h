#pragma once
// The package header editor over the live session: its four page models and
// the routines the pages call (product line, vendor table, regeneration).
// The dialog mirrors the pages; a test drives them directly.
//
//   header::HeaderEditor editor(session, u"Unnamed"_s, {saveUndo, compile, dropEdited});
//   editor.setUp();                // the header faces' preparation
//   editor.setupVendorLogoPage();
//   ...                            // edits on the pages
//   editor.close();                // SaveHeader, vendor table, regeneration
//
// While a window shows the pages, the session may change under them (Undo,
// an entry edited in the main window): edited() tells whether the pages
// hold anything the session lacks, place() or placeOnto() put it in; the
// window then loads the pages again, from a new editor.

#include "header/HeaderRoutines.h"
#include "header/PackageInfoPage.h"
#include "header/PackageNamePage.h"
#include "header/PrerequisitesPage.h"
#include "header/ProductLine.h"
#include "header/Regeneration.h"
#include "header/VendorLogoPage.h"

#include <functional>
#include <optional>

namespace header {

struct HeaderEditorHooks
{
    std::function<void()> saveUndo;             // the undo snapshot before a change (the Prerequisites page's)
    std::function<void()> compile;              // the main window's compile of the session script
    std::function<void()> clearEditedStatement; // the entry editor's edited statement is dropped
    // The undo snapshot of a regeneration, taken once its compile has shown
    // that the script changed: `before` is the session it started from.
    std::function<void(const session::SessionState &before)> saveUndoAfter;
};

class HeaderEditor : public HeaderRoutines
{
public:
    HeaderEditor(session::SessionState &session, QString defaultPackageName, HeaderEditorHooks hooks);

    // Steps 2 and 3 of the header faces' preparation: the Prerequisites
    // fields reset, then Package Info, Package Name and the dependency table
    // loaded from the session.
    void setUp();
    // The header part of the dialog's closing: SaveHeader, the vendor table
    // and the regeneration with its compile.
    void close();

    // The pages hold input the session lacks: something the user changed
    // since they were loaded, reloaded or placed.
    bool edited() const;
    // The pages' input into the session, regenerated and compiled (with its
    // undo step); nothing when there is none.
    void place();
    // The same into `script`, a change of the session about to be compiled
    // by its caller (whose undo step covers both).
    void placeOnto(QString &script);

    ProductLine productLine() const;
    void takeProductLine(const ProductLine &line);

    // HeaderRoutines
    void updatePlatform() override;
    void updatePlatform2() override;
    void updateVenderTable() override;
    void updatePkg() override;
    void setupVendorLogoPage() override;

    PackageInfoPage info;
    PackageNamePage names;
    PrerequisitesPage prerequisites;
    VendorLogoPage vendor;

private:
    // What the pages hold that the regeneration writes, in the pages' own
    // copies only: the session may be replaced under them (an undo step)
    // before the compile that the pages then follow.
    struct Values
    {
        QStringList texts;
        OptionBoxes boxes;
        bool stub = false;
        bool sign = false;
        int platformRow = -1;
        QList<LanguageRow> languages;
        QList<VendorRow> vendors;
        QList<std::pair<QString, QString>> dependencies;

        bool operator==(const Values &) const = default;
    };
    Values values() const;
    void markUnedited();
    // The regeneration of the header statements into the session's script
    // and state, without its compile.
    void regenerate();

    session::SessionState &m_s;
    std::optional<Values> m_loaded; // the values the pages were loaded with
    QStringList m_compiledLanguages; // the languages the script was last compiled with
    QString m_defaultPackageName;
    HeaderEditorHooks m_hooks;
};

} // namespace header
