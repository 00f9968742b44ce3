#pragma once
// The Package Info page over the live session: every box writes its
// session value at once, through the same filter whether the user typed the
// text, the loader set it or a file picker chose it.
//
//   header::PackageInfoPage page(session, routines);
//   page.load();                       // fill from the parsed package state
//   page.setAppUid(u"0x2000ABCD"_s);   // session.state.AppUid follows
//
// The window mirrors the page's fields; it calls the user* methods for the
// user's toggles (mouse or keyboard) and never for its own mirroring.

#include "header/HeaderFields.h"
#include "header/HeaderRoutines.h"
#include "session/SessionState.h"

#include <QStringList>

namespace header {

class PackageInfoPage
{
public:
    PackageInfoPage(session::SessionState &session, HeaderRoutines &routines);

    // Loads the page from the parsed package state (the page's opening).
    void load();

    // Box edits, each filtered and stored as it happens.
    void setSisFile(const QString &text);
    void setAppUid(const QString &text);
    void setVersion(int which, const QString &text); // 0 major, 1 minor, 2 build
    void setProductField(int which, const QString &text); // 0..2: Text29..Text31
    void setKeyFile(const QString &text);
    void setCertificateFile(const QString &text);
    void setKeyPassword(const QString &text);
    void setUnicode(bool ticked);       // runs on every change, code included
    void setStub(bool ticked);          // likewise
    void chooseType(int row);           // likewise
    void chooseAlgorithm(int row);
    // "Product / Platform ID" typed into (key released): the text loses the
    // PKG punctuation, then the UID is looked up. A click only looks up.
    void keyUpProductUid(const QString &text);
    void clickProductUid();
    // A Device Platform row chosen (by the user or from code).
    void choosePlatformRow(int row);
    // The user's toggles of "Close App", "Compress SIS" and "Sign SIS".
    void userSetCloseApp(bool ticked);
    void userSetCompress(bool ticked);
    void userSetSign(bool ticked);
    // The "..." buttons; Cancel changes nothing.
    void pickSisFile();
    void pickKeyFile();
    void pickCertificateFile();

    // Rebuilds HeaderOptions from the boxes (a type row is chosen first
    // when there is neither a chosen row nor a kept type).
    void saveSisOption();

    // What the page shows.
    QString sisFile, appUid;
    QString versions[3];
    QString productFields[3] = {QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0")};
    QString keyFile, certificateFile, keyPassword;
    OptionBoxes boxes;
    bool stub = false;
    bool sign = false;
    bool signingEnabled = false; // key, certificate, password, algorithm and both "..."
    QStringList platformRows;    // Device Platform rows as shown
    int platformRow = -1;
    QString platformText;        // the box's text when no row is chosen
    QString productUidText;      // "Product / Platform ID"
    QStringList typeRows;

private:
    session::SessionState &m_s;
    HeaderRoutines &m_routines;
};

} // namespace header
