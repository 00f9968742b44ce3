#pragma once
// A file-backed tree of keys standing in for the current user's registry
// hive. Key paths put a backslash between names, for example
// Software\VelmoraTech\Corvane\general\splash with one optional trailing
// backslash; names compare without regard to letter case and keep the case
// they were created with. Each key
// may hold one unnamed text value.
//
// On disk: one UTF-8 text file under $XDG_CONFIG_HOME/VelmoraTech/, with
// "[key path]" lines and "@=value" lines; "%XX" escapes "%" and control
// characters. Every change takes an exclusive lock on a companion lock
// file, re-reads the file, applies the change and renames a complete new
// file into place: readers never see half a file, and two programs writing
// at once lose nothing. Nothing is cached: every call reads the file.

#include <QHash>
#include <QString>

#include <optional>

class RegistryStore
{
public:
    explicit RegistryStore(const QString &filePath);

    // The current user's hive: $XDG_CONFIG_HOME/VelmoraTech/registry.txt.
    static RegistryStore currentUser();
    // The platform's per-application settings: a namespace of its own,
    // $XDG_CONFIG_HOME/VelmoraTech/appsettings.txt.
    static RegistryStore perApplication();

    QString filePath() const { return m_file; }
    // Why the store is there but cannot be read ("it is a FIFO, not a
    // file", "Permission denied"); "" when it reads or is not there yet.
    // Such a store serves no values and is never written over.
    QString whyUnreadable() const;
    // Why a store that reads cannot be written (the file or its lock file
    // is not the user's to write, the folder takes no new file or cannot be
    // made, a read-only disk); "" when a change could be stored. Asked as the writer would
    // meet it, before any change is lost.
    QString whyUnwritable() const;
    // Why the store's folder is not there and cannot be made (the folder
    // above it takes no new folder, or is a file); "" when it is there or
    // can be made.
    QString whyNoFolder() const;
    // What a program says once at its start when the store cannot keep
    // what is changed in the run ("" when it can): the file, the reason,
    // and that the program runs on without storing changes.
    QString startNotice(const QString &programName) const;

    // Open: true when the key exists (a key with sub-keys exists too).
    bool keyExists(const QString &keyPath) const;
    // Create: makes the key and its parents when missing; true when the key
    // exists afterwards.
    bool createKey(const QString &keyPath);
    // Query: the unnamed value; nullopt when the key or its value is missing.
    std::optional<QString> queryValue(const QString &keyPath) const;
    // Set: stores the unnamed value of an existing key; false (and nothing
    // stored) when the key does not exist or the file cannot be written;
    // only the latter sets why ("Cannot write FILE: REASON").
    bool setValue(const QString &keyPath, const QString &value, QString *why = nullptr);
    // Create and set in one locked step (the per-application store's write).
    bool createAndSetValue(const QString &keyPath, const QString &value, QString *why = nullptr);

    // The values of the file as read once, for reading many keys at start-up
    // without a read of the file per key. Later changes are not seen.
    class Snapshot
    {
    public:
        // As queryValue and keyExists at the moment the snapshot was taken.
        std::optional<QString> queryValue(const QString &keyPath) const;
        bool keyExists(const QString &keyPath) const;

    private:
        friend class RegistryStore;
        QHash<QString, std::optional<QString>> m_keys; // case-folded path -> value
    };
    Snapshot snapshot() const;

private:
    QString m_file;
};

// The platform's per-application settings store: values keyed by
// application, section and key, kept apart from Corvane's settings tree.
// Saving creates what is missing.
namespace AppSettings {
QString GetSetting(const QString &app, const QString &section, const QString &key,
                   const QString &defaultValue = QString());
bool SaveSetting(const QString &app, const QString &section, const QString &key, const QString &value);
} // namespace AppSettings
