#pragma once
// The header dialog's tab switch, compile wait, close request and closing,
// as steps over the faces' visible state. The pages' own routines come in
// as callbacks so the dialog, a batch run and a test each supply theirs.
//
//   header::HeaderDialogSteps steps(faces, calls);
//   steps.switchTab(2);          // busy panel, save, regenerate, compile, refill
//   steps.compileWaitTick(false); // the compile ended: Prerequisites shows

#include <QSet>
#include <QString>
#include <functional>

namespace header {

enum class Face { PackageInfo, PackageName, Prerequisites, VendorLogo, Busy, Configurations, FontSetting, BatchFiles };

struct HeaderFaces
{
    QSet<Face> shown;
    bool tabStripEnabled = true;
    bool vendorLogoEnabled = true;
    bool pagesEnabled = true; // Frame1, Frame3 and Frame5, disabled by closing
    bool waiting = false;     // the 200 ms compile wait runs (hourglass pointer)
    QString caption;
    // The Batch Files face was opened in this dialog: closing the dialog
    // closes the tool, also after another face (Configurations) took its
    // place.
    bool batchToolOpened = false;
    bool dialogVisible = true;
    int targetPlatform = 0;
    int form2Page = 1; // 0 a non-header face, 1..4 the header pages
};

struct HeaderDialogCalls
{
    std::function<void()> saveHeader, updateLangTable, updatePkg, updateDependencyTable, updateVenderTable;
    std::function<void()> selectPackageInfoTab; // the tab strip's own selection of tab 0
    std::function<void()> focusAlgorithm;
    std::function<void()> showMainWindow, enableExplorerMenu, enableCollectMenu, closeSession;
    std::function<void(bool saved)> setSessionSaved;
    std::function<bool()> sessionScriptEmpty;
    std::function<void(const QString &script)> giveDefaultScript; // sets the model's defaults and compiles
    // The header pages hold an edit the session lacks; unset: they may.
    // Closing untouched pages writes nothing and leaves the session saved.
    std::function<bool()> pagesEdited;
};

struct CloseContext
{
    bool signTicked = false;
    int algorithmRow = -1;
    bool isExtracting = false;
    bool isBatchExtracting = false;
    bool isBusy = false; // IsBuilding or IsCompiling
};

struct CloseOutcome
{
    bool cancel = false;
    bool abortExtraction = false; // the batch extraction is to stop
};

class HeaderDialogSteps
{
public:
    HeaderDialogSteps(HeaderFaces &faces, HeaderDialogCalls calls);

    void switchTab(int tab);
    void compileWaitTick(bool isBusy);
    CloseOutcome queryUnload(const CloseContext &ctx);
    // Runs once however often it is asked for.
    void unload(const QString &defaultPackageName);

private:
    void show(Face f, std::initializer_list<Face> hide);
    HeaderFaces &m_f;
    HeaderDialogCalls m_c;
    bool m_unloaded = false;
};

// The script an empty session gets when the header dialog closes.
QString defaultSessionScript(int targetPlatform, const QString &defaultPackageName);

} // namespace header
