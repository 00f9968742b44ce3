#pragma once
// Files and addresses open through one injectable opener: the desktop's own
// choice of program for a file, the browser for an address.
//
//   desktop::UrlOpener::instance().open(QUrl::fromLocalFile(path));
//
// Programs with windows install the QDesktopServices adapter
// (platform/desktop/ui/DesktopServicesOpener.h); without it xdg-open is
// started through the program launcher. Tests install a RecordingUrlOpener.

#include <QList>
#include <QString>
#include <QUrl>

#include <mutex>

namespace desktop {

class UrlOpener
{
public:
    virtual ~UrlOpener() = default;
    // Hands the address over and returns at once; false when it could not.
    virtual bool open(const QUrl &url) = 0;
    // Why the desktop has nothing to open a local file or folder with
    // ("" when it has), asked before a user's "open" so that the answer is
    // a box, not a line on standard error.
    virtual QString missingOpener(const QUrl &url) { (void)url; return {}; }

    // The process-wide instance (never null).
    static UrlOpener &instance();
    // Installs an instance the caller keeps alive; nullptr restores xdg-open.
    // Returns the previous instance.
    static UrlOpener *setInstance(UrlOpener *opener);
};

// Starts xdg-open with the address, detached.
class XdgOpenUrlOpener : public UrlOpener
{
public:
    bool open(const QUrl &url) override;
    // The file's type and its default program, as xdg-mime tells them.
    QString missingOpener(const QUrl &url) override;
};

// For tests: records the addresses; installs itself for its lifetime.
class RecordingUrlOpener : public UrlOpener
{
public:
    RecordingUrlOpener();
    ~RecordingUrlOpener() override;
    bool open(const QUrl &url) override;
    QList<QUrl> opened() const;
    // What missingOpener() answers (by default nothing is missing).
    QString missing;
    QString missingOpener(const QUrl &) override { return missing; }

private:
    mutable std::mutex m_mutex;
    QList<QUrl> m_opened;
    UrlOpener *m_previous;
};

} // namespace desktop
