// Pictomill's Setup dialog (Form2): thumbnail width and height, 10 to 500.

#include "converter/ui/Form2.h"

#include "converter/PictomillRules.h"
#include "converter/ui/Form1.h"
#include "help/HelpTopics.h"
#include "help/ui/HelpViewer.h"
#include "platform/RegistryStore.h"

#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace pictomill {

namespace {

// Turns design twips into pixels at 96 dots per inch, 15 twips to each. The division drops the
// remainder: 2895 gives 193, 1000 gives 66.
constexpr int px(int twips)
{
    return twips / 15;
}

// Gives the focus keepers the same check that Command1_Click makes, so both judge a box by one
// rule.
bool setupValid(const QString &text)
{
    return setupValueValid(text);
}

// Event filter that is a QObject child of its box, so it is deleted with the box and needs no
// other owner.
class FocusKeeper : public QObject {
public:
    FocusKeeper(QLineEdit *box, bool (*valid)(const QString &)) : QObject(box), m_box(box), m_valid(valid)
    {
        box->installEventFilter(this);
    }
    bool eventFilter(QObject *, QEvent *e) override
    {
        // The refocus waits for the event loop, since the focus change is still under way inside
        // this event. With m_box as context, the call is dropped if the box is deleted first. A
        // hidden or disabled box is left alone.
        if (e->type() == QEvent::FocusOut && m_box->isEnabled() && m_box->isVisible() && !m_valid(m_box->text()))
            QTimer::singleShot(0, m_box, [b = m_box] { b->setFocus(Qt::OtherFocusReason); });
        // False lets the box handle its own event as usual.
        return false;
    }

private:
    QLineEdit *m_box;
    bool (*m_valid)(const QString &);
};

} // namespace

void keepFocusWhileInvalid(QLineEdit *box, bool (*valid)(const QString &))
{
    new FocusKeeper(box, valid);
}

Form2::Form2(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Setup"));
    // Pictomill's page describes Setup > System Setup.
    help::ui::addHelpKey(this, [] { help::ui::showHelp(help::PictomillTopic, Form1::HelpFolder); });
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(px(2895), px(2415));
    auto *frame = new QGroupBox(this);
    // Leaves 8 pixels at the left, right and bottom and 4 at the top: 193 - 16 is 177 wide, 161 -
    // 12 is 149 high.
    frame->setGeometry(px(120), px(60), px(2895) - px(240), px(2415) - px(180));
    auto *label1 = new QLabel(QStringLiteral("Thumbnail Size"), frame);
    label1->setGeometry(px(120), px(240), px(1400), px(300));
    auto *label3 = new QLabel(QStringLiteral("(10-500)"), frame);
    label3->setGeometry(px(1560), px(240), px(900), px(300));
    Text1 = new QLineEdit(QStringLiteral("50"), frame);
    Text1->setGeometry(px(120), px(600), px(1000), px(345));
    auto *label2 = new QLabel(QStringLiteral("X"), frame);
    label2->setAlignment(Qt::AlignCenter);
    label2->setGeometry(px(1140), px(600), px(360), px(345));
    Text2 = new QLineEdit(QStringLiteral("50"), frame);
    Text2->setGeometry(px(1520), px(600), px(1000), px(345));
    Command1 = new QPushButton(QStringLiteral("OK"), frame);
    Command1->setGeometry(px(120), px(1300), px(1150), px(420));
    Command2 = new QPushButton(QStringLiteral("Cancel"), frame);
    Command2->setGeometry(px(1370), px(1300), px(1150), px(420));
    keepFocusWhileInvalid(Text1, setupValid);
    keepFocusWhileInvalid(Text2, setupValid);
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(Command2, &QPushButton::clicked, this, &QDialog::reject);
}

// Stored text is shown unchecked; a bad value is noticed when the focus leaves its box or OK is
// clicked.
void Form2::loadSettings()
{
    Text1->setText(AppSettings::GetSetting(kProgramName, QStringLiteral("thumb"), QStringLiteral("width"),
                                           QStringLiteral("50")));
    Text2->setText(AppSettings::GetSetting(kProgramName, QStringLiteral("thumb"), QStringLiteral("height"),
                                           QStringLiteral("50")));
}

bool Form2::Command1_Click()
{
    // Both boxes are checked before either is written, so a refusal changes no setting and leaves
    // the dialog open. The check also has to come before the parse below, whose results are
    // dereferenced without a test.
    if (!setupValueValid(Text1->text()) || !setupValueValid(Text2->text()))
        return false;
    const qint64 w = roundHalfEven(*parseNumber(Text1->text()));
    const qint64 h = roundHalfEven(*parseNumber(Text2->text()));
    AppSettings::SaveSetting(kProgramName, QStringLiteral("thumb"), QStringLiteral("width"), QString::number(w));
    AppSettings::SaveSetting(kProgramName, QStringLiteral("thumb"), QStringLiteral("height"), QString::number(h));
    accept();
    return true;
}

} // namespace pictomill
