#pragma once
// Form16: the Certificate Query dialog. Asks for the subject of the
// self-signed certificate that signs a Symbian 9 build when the session
// names no key of its own; Proceed hands the answers to automatic signing,
// closing it abandons the signing (the old target stays). Modeless.

#include <QDialog>
#include <QPointer>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

class Form16 : public QDialog
{
    Q_OBJECT
public:
    // The dialog, created (its load run) on first use; loaded() is null
    // while it is not loaded.
    static Form16 &instance();
    static Form16 *loaded();

    QLabel *Label1 = nullptr;
    QLineEdit *Text20 = nullptr;  // Common Name
    QLineEdit *Text21 = nullptr;  // Organization Unit
    QLineEdit *Text22 = nullptr;  // Organization
    QLineEdit *Text26 = nullptr;  // Email Address
    QComboBox *Combo4 = nullptr;  // Country
    QComboBox *Combo3 = nullptr;  // Key Length
    QLineEdit *Text27 = nullptr;  // Password
    QComboBox *Combo8 = nullptr;  // Algorithm (shown only)
    QLabel *Label35 = nullptr;    // the caution
    QPushButton *Command28 = nullptr; // Proceed

    bool ProceedClicked = false;

    void Command28_Click();
    // Unloads the dialog; after Proceed the menus are left to the signing.
    void unload();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    Form16();
    ~Form16() override;
    void Form_Load();
};
