// Form16: the Certificate Query dialog.
#include "packaging/ui/Form16.h"

#include "packaging/signing/SigningTables.h"
#include "packaging/ui/AutoSign.h"
#include "packaging/ui/BuildCommands.h"
#include "help/ui/HelpWindow.h"
#include "mainwindow/ui/Form1.h"
#include "shell/ui/WindowIcons.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

QPointer<Form16> g_form;

QGroupBox *frame(QWidget *parent, const char *caption, const QRect &r)
{
    auto *g = new QGroupBox(QLatin1String(caption), parent);
    g->setGeometry(r);
    return g;
}

template <typename W>
W *field(QGroupBox *frame, const char *name)
{
    auto *w = new W(frame);
    w->setObjectName(QLatin1String(name));
    w->setGeometry(8, 18, frame->width() - 16, 22);
    // &H00CCCC99& is a Windows colour: 0x99 red, 0xCC green, 0xCC blue.
    w->setStyleSheet(QStringLiteral("color: #99cccc;"));
    return w;
}

} // namespace

Form16 &Form16::instance()
{
    if (!g_form)
        g_form = new Form16;
    return *g_form;
}

Form16 *Form16::loaded()
{
    return g_form;
}

// Owned by the main window, which it then always stands above: a window
// brought to the front (a hand-over's) does not hide the question.
Form16::Form16() : QDialog(Form1::isLoaded() ? &Form1::instance() : nullptr)
{
    setObjectName(QStringLiteral("Form16"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Certificate Query"));
    AddHelpKey(this, [] { return help::CertificateQueryTopic; });
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    // About 5670 x 5625 twips.
    setFixedSize(378, 375);

    QGroupBox *top = frame(this, "", QRect(8, 2, 362, 78));
    Label1 = new QLabel(top);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setWordWrap(true);
    Label1->setGeometry(8, 8, 346, 66);
    Label1->setStyleSheet(QStringLiteral("color: #ff8000;"));
    Label1->setText(QStringLiteral(
        "Please give the information to create self-signed certificate.   This certificate use for signing your sis "
        "file as default.    If you don't want this dialog to show everytime you build sis file, please give the key  "
        "and certificate file inside the pkg."));

    const int left = 8, right = 192, width = 178, rowH = 48, firstRow = 86;
    auto at = [&](int column, int row) { return QRect(column, firstRow + row * rowH, width, rowH - 4); };
    Text20 = field<QLineEdit>(frame(this, "Common Name", at(left, 0)), "Text20");
    Text21 = field<QLineEdit>(frame(this, "Organization Unit", at(left, 1)), "Text21");
    Text22 = field<QLineEdit>(frame(this, "Organization", at(left, 2)), "Text22");
    Text26 = field<QLineEdit>(frame(this, "Email Address", at(left, 3)), "Text26");
    Combo4 = field<QComboBox>(frame(this, "Country", at(right, 0)), "Combo4");
    Combo3 = field<QComboBox>(frame(this, "Key Length", at(right, 1)), "Combo3");
    Text27 = field<QLineEdit>(frame(this, "Password", at(right, 2)), "Text27");
    Text27->setEchoMode(QLineEdit::Password); // a key's password is never shown
    Combo8 = field<QComboBox>(frame(this, "Algorithm", at(right, 3)), "Combo8");
    for (QComboBox *c : {Combo4, Combo3, Combo8}) {
        c->setEditable(true);
        c->setInsertPolicy(QComboBox::NoInsert);
    }

    QGroupBox *caution = frame(this, "Caution", QRect(8, firstRow + 4 * rowH, 362, 50));
    Label35 = new QLabel(caution);
    Label35->setObjectName(QStringLiteral("Label35"));
    Label35->setAlignment(Qt::AlignCenter);
    Label35->setGeometry(8, 16, 346, 30);
    Label35->setStyleSheet(QStringLiteral("color: red;"));

    Command28 = new QPushButton(QStringLiteral("Proceed"), this);
    Command28->setObjectName(QStringLiteral("Command28"));
    Command28->setAutoDefault(false);
    Command28->setGeometry((378 - 81) / 2, firstRow + 4 * rowH + 58, 81, 24);
    connect(Command28, &QPushButton::clicked, this, &Form16::Command28_Click);

    Form_Load();
}

Form16::~Form16()
{
    // A query on its way out no longer holds the build: the menus put back
    // below are those of the idle window.
    if (g_form == this)
        g_form = nullptr;
    // Closed without Proceed: nothing is signed, the menus come back and
    // the status bar says no SIS file was made.
    if (!ProceedClicked && Form1::isLoaded())
        buildui::SigningAbandoned();
}

void Form16::Form_Load()
{
    using namespace build::signing;
    ProceedClicked = false;
    Module1::SetWindowIcons(this, QStringLiteral("CV"), true);
    Label35->setText(QStringLiteral("After click Proceed, Corvane may ghost for awhile.\r\n"
                                    "Please Wait Until Quillon Window Finished")
                         .replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    Text20->clear();
    Combo3->clear();
    Combo3->addItems(KeyLengthRows());
    Combo3->setCurrentIndex(1);
    Combo8->clear();
    Combo8->addItem(QStringLiteral("DSA Algorithm"));
    Combo8->setCurrentIndex(0);
    Combo4->clear();
    Combo4->addItems(CountryRows());
    Combo4->setCurrentIndex(kDefaultCountryRow);
}

void Form16::Command28_Click()
{
    ProceedClicked = true;
    signui::state().AutoSignPassword = Text27->text();
    Command28->setEnabled(false);
    signui::AutoMakekey();
    // makekeys runs on in its console; the signing closes the dialog.
    if (!signui::autoSignBusy())
        unload();
}

void Form16::unload()
{
    hide();
    deleteLater();
}

void Form16::closeEvent(QCloseEvent *event)
{
    // Not while its key is being made: the signing reads nothing more from
    // the dialog, but the user would lose sight of a job still running.
    if (signui::autoSignBusy()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}
