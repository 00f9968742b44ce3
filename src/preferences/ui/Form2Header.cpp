// Form2: the package header faces (Package Info, Package Name,
// Prerequisites, Vendor and Logo), the busy panel, the tab switch, the
// compile wait and the close request. The pages' rules live in
// src/header; the controls mirror the models with their signals blocked,
// and only the user's own actions call into the models.
#include "preferences/ui/Form2.h"

#include "dialogs/InputRows.h"
#include "dialogs/ui/Form12.h"
#include "header/HeaderEditor.h"
#include "header/HeaderLine.h"
#include "platform/UserInteraction.h"
#include "header/HeaderTables.h"
#include "session/LostInputCheck.h"
#include "help/ui/HelpWindow.h"
#include "mainwindow/MainLayout.h"
#include "mainwindow/ui/Form1.h"
#include "mainwindow/ui/TabStrip.h"
#include "shell/Module1.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QTimer>
#include <QTreeWidget>

#include <type_traits>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

// The colour of every row the header pages add (0x00BBGGRR 0xCCCC99).
const qint32 kRowColour = 13421721;

// Makes a captioned frame owned by `parent`. A null `name` leaves it without an object name. The
// caller's controls are placed in the frame's own coordinates, so its size has to be final before
// they are laid out from g->width().
QGroupBox *group(QWidget *parent, const char *name, const QString &caption, const QRect &r)
{
    auto *g = new QGroupBox(caption, parent);
    if (name)
        g->setObjectName(QString::fromLatin1(name));
    g->setGeometry(r);
    return g;
}

// A box filling its captioned frame, leaving `right` pixels for a button.
QLineEdit *boxIn(QGroupBox *g, const char *name, int right = 0)
{
    auto *e = new QLineEdit(g);
    e->setObjectName(QString::fromLatin1(name));
    // The box starts 8 pixels in and keeps 8 free at the right. In a frame 200 wide with `right` =
    // 40 it is 144 wide and ends at 152, which leaves room for the "..." button that callers put
    // at width - 42 = 158.
    e->setGeometry(8, 18, g->width() - 16 - right, 22);
    return e;
}

QPushButton *button(QWidget *parent, const char *name, const QString &caption, const QRect &r)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setGeometry(r);
    return b;
}

QTreeWidget *list(QWidget *parent, const char *name, const QStringList &headers, const QRect &r)
{
    auto *l = new QTreeWidget(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setRootIsDecorated(false);
    l->setHeaderLabels(headers);
    l->setGeometry(r);
    return l;
}

// A box the user is typing in keeps what was typed: its value is filtered
// and stored at each change, but the cleaned text is written back only when
// the user leaves the box or presses Enter (see connectHeaderFaces), so a
// filter never undoes a UID or a file name half-way through the typing.
void mirror(QLineEdit *e, const QString &text)
{
    // isModified() is true from the user's first keystroke until setText() or setModified(false)
    // clears it. Code that must overwrite typed text therefore has to clear that flag before the
    // mirror runs, as followSession does.
    if (e->text() == text || e->isModified())
        return;
    const QSignalBlocker block(e);
    const int pos = e->cursorPosition();
    e->setText(text);
    // setText() moves the cursor to the end, so the old position is put back, cut to the new
    // length: position 8 in a text that shrank to 5 characters becomes 5.
    e->setCursorPosition(std::min<int>(pos, int(text.size())));
}

// Copies a model flag to its box with signals blocked, so that no handler takes the change for the
// user's.
void mirror(QCheckBox *c, bool on)
{
    const QSignalBlocker block(c);
    c->setChecked(on);
}

// Zero-based index of the current row, or -1 when no row is current. Callers hand the -1 on to the
// page models as it is, so their row methods must expect it.
int currentRow(const QTreeWidget *l)
{
    QTreeWidgetItem *item = l->currentItem();
    return item ? l->indexOfTopLevelItem(item) : -1;
}

// Rows drawn in the pages' row colour; the current row is kept where it
// still exists. Rows are rewritten in place, never cleared and made again:
// the mirror runs after every mouse release, between the two clicks of a
// double click, which must still meet the row it pressed.
void mirrorRows(QTreeWidget *l, const QList<QStringList> &rows, int current)
{
    const QSignalBlocker block(l);
    const QColor colour = TabStrip::fromColorRef(kRowColour);
    // Surplus rows go from the end, so the rows that stay keep their items. takeTopLevelItem()
    // hands over ownership, hence the delete.
    while (l->topLevelItemCount() > rows.size())
        delete l->takeTopLevelItem(l->topLevelItemCount() - 1);
    for (int i = 0; i < rows.size(); ++i) {
        const QStringList &r = rows[i];
        QTreeWidgetItem *item = l->topLevelItem(i);
        if (!item)
            item = new QTreeWidgetItem(l);
        // The loop also runs over columns the new row lacks. value(c) is empty there, so text left
        // from a wider row is wiped, for example when a language column has gone.
        for (int c = 0; c < std::max<int>(int(r.size()), item->columnCount()); ++c) {
            const QString text = r.value(c);
            if (item->text(c) != text)
                item->setText(c, text);
            if (c < r.size())
                item->setForeground(c, colour);
        }
    }
    // `current` is a position, not an identity. If row 2 of 5 leaves the list, the row that moved
    // up to position 2 becomes current; if the last row leaves, its old index is out of range and
    // no row is chosen.
    if (current >= 0 && current < l->topLevelItemCount()) {
        l->setCurrentItem(l->topLevelItem(current));
    } else if (l->currentItem()) {
        // No row chosen: none shown chosen either.
        l->setCurrentItem(nullptr);
        l->clearSelection();
    }
}

// Brings a combo to the model's rows and row with signals blocked. A `current` of -1 shows no row
// chosen.
void mirrorCombo(QComboBox *c, const QStringList &rows, int current)
{
    const QSignalBlocker block(c);
    QStringList now;
    for (int i = 0; i < c->count(); ++i)
        now << c->itemText(i);
    // The items are rebuilt only when their texts differ. Filling an empty combo can select its
    // first row by itself, so the index is set afterwards in either case.
    if (now != rows) {
        c->clear();
        c->addItems(rows);
    }
    c->setCurrentIndex(current);
}

} // namespace

// ---------------------------------------------------------------- building

void Form2::buildHeaderFaces()
{
    // The faces and the busy panel stand where the openers place them (120,
    // 500 twips) and end as far from the right edge; their controls fill
    // them from their left edge.
    const int left = px(120), top = px(500);
    // The four faces must have this size before the build functions run, because those lay out
    // their controls from f->width() and f->height(). At 96 dpi 120 twips are 8 pixels, so the
    // faces are 16 pixels narrower than the window.
    const QRect place(left, top, width() - 2 * left, height() - top);
    for (QFrame *f : {Frame1, Frame3, Frame5, Frame24})
        f->setGeometry(place);
    buildPackageInfo();
    buildPackageName();
    buildPrerequisites();
    buildVendorLogo();

    // Made after the faces, so it is stacked above them, and hidden until a step puts the Busy
    // face among the shown ones.
    Frame14 = new QFrame(this);
    Frame14->setObjectName(u"Frame14"_s);
    Frame14->setGeometry(place);
    Frame14->hide();
    // The busy text sits boxed in the middle of the window.
    Label29 = new QLabel(Frame14);
    Label29->setObjectName(u"Label29"_s);
    Label29->setFrameShape(QFrame::Box);
    Label29->setAlignment(Qt::AlignCenter);
    // The middle is worked out in window coordinates and then shifted into the panel's. In a 600
    // by 400 window with the panel at (8, 33) the box belongs at (150, 170) of the window, which
    // is (142, 137) of the panel.
    Label29->setGeometry(QRect(QPoint(width() / 2 - 150, height() / 2 - 30) - place.topLeft(), QSize(300, 60)));

    Timer1 = new QTimer(this);
    Timer1->setObjectName(u"Timer1"_s);
    // The timer is not started here. applyFaces starts it while a compile is being waited for, and
    // it then asks five times a second whether the compile is over.
    Timer1->setInterval(200);
    connect(Timer1, &QTimer::timeout, this, &Form2::Timer1_Timer);
    connect(XTab1, &TabStrip::tabChanged, this, &Form2::XTab1_Switch);
    // Comes last because it connects and filters controls that the build functions above create;
    // an earlier call would use pointers not yet set.
    connectHeaderFaces();
}

// Lays the page out in rows 47 pixels apart, with frames 45 high, so 2 pixels stay free between
// rows. Some boxes and Frame58 exist before this runs and are only given their place here.
void Form2::buildPackageInfo()
{
    QFrame *f = Frame1;
    const int w = f->width();
    const int row = 47;
    const int h = 45;
    auto *sis = group(f, "Frame2", u"Save SIS File As"_s, {0, 0, w, h});
    Text4 = boxIn(sis, "Text4", 40);
    Command4 = button(sis, "Command4", u"..."_s, {sis->width() - 42, 18, 32, 22});

    int x = 0;
    // Puts a frame at the running position `x` of a row and moves `x` past it plus a gap of 6. `x`
    // is captured by reference and must be set back to 0 before each new row.
    auto next = [&](const char *name, const QString &caption, int width, int line) {
        auto *g = group(f, name, caption, {x, line * row, width, h});
        x += width + 6;
        return g;
    };
    // Four frames have three gaps of 6 between them, hence 18. The last frame takes w - x and so
    // absorbs the rounding: with w = 500 a quarter is 120, the fourth frame starts at 378 and is
    // 122 wide.
    const int quarter = (w - 18) / 4;
    Text5 = boxIn(next("Frame4", u"App UID"_s, quarter, 1), "Text5");
    // Ten characters hold "0x" and eight digits, as in 0x01000000.
    Text5->setMaxLength(10);
    Text1 = boxIn(next("Frame7", u"Major Version"_s, quarter, 1), "Text1");
    Text2 = boxIn(next("Frame9", u"Minor Version"_s, quarter, 1), "Text2");
    Text3 = boxIn(next("Frame11", u"Built Number"_s, w - x, 1), "Text3");

    x = 0;
    Text6 = boxIn(next("Frame16", u"Product / Platform ID"_s, 140, 2), "Text6");
    Text6->setMaxLength(10);
    auto *platform = next("Frame20", u"Device Platform"_s, w - x, 2);
    Combo1 = new QComboBox(platform);
    Combo1->setObjectName(u"Combo1"_s);
    Combo1->setEditable(true); // shows a product name no row carries
    Combo1->setInsertPolicy(QComboBox::NoInsert);
    Combo1->lineEdit()->setReadOnly(true);
    Combo1->setGeometry(8, 18, platform->width() - 16, 22);

    x = 0;
    auto *type = next("Frame15", u"Package Type"_s, w, 3);
    Combo2 = new QComboBox(type);
    Combo2->setObjectName(u"Combo2"_s);
    Combo2->setGeometry(8, 18, type->width() - 16, 22);

    x = 0;
    // Text29, Text30 and Text31 already exist and are moved into this row. Their order matches the
    // indexes 0, 1 and 2 under which connectHeaderFaces stores them.
    const struct { QLineEdit *box; const char *frame; const char *caption; } products[] = {
        {Text29, "Frame21", "Product/Platform Major"},
        {Text30, "Frame22", "Product/Platform Minor"},
        {Text31, "Frame31", "Product/Platform Built"},
    };
    for (const auto &p : products) {
        auto *g = next(p.frame, QString::fromLatin1(p.caption), (w - 12) / 3, 4);
        p.box->setParent(g);
        p.box->setGeometry(8, 18, g->width() - 16, 22);
        // setParent() hides a widget, so without this call the moved box would stay invisible.
        p.box->show();
    }

    auto *options = group(f, "Frame32", u"Package Option"_s, {0, 5 * row, w, h});
    auto check = [&](QCheckBox *&c, const char *name, const QString &caption, int cx, int cw) {
        c = new QCheckBox(caption, options);
        c->setObjectName(QString::fromLatin1(name));
        c->setGeometry(cx, 18, cw, 22);
    };
    check(Check5, "Check5", u"Unicode"_s, 8, 76);
    // A plain label has no click signal. eventFilter catches the mouse release on it and opens the
    // help topic.
    Label12 = new QLabel(u"?"_s, options);
    Label12->setObjectName(u"Label12"_s);
    Label12->setGeometry(84, 18, 14, 22);
    Label12->setCursor(Qt::PointingHandCursor);
    QFont bold = Label12->font();
    bold.setBold(true);
    Label12->setFont(bold);
    check(Check1, "Check1", u"Close App"_s, 104, 90);
    check(Check2, "Check2", u"Compress SIS"_s, 198, 110);
    check(Check14, "Check14", u"Stub SIS"_s, 312, 86);
    check(Check3, "Check3", u"Sign SIS"_s, 402, 90);

    const int half = (w - 6) / 2;
    auto *key = group(f, "Frame33", u"Key File"_s, {0, 6 * row, half, h});
    Text7 = boxIn(key, "Text7", 40);
    Command2 = button(key, "Command2", u"..."_s, {key->width() - 42, 18, 32, 22});
    auto *cert = group(f, "Frame34", u"Certificate File"_s, {6 + half, 6 * row, half, h});
    Text8 = boxIn(cert, "Text8", 40);
    Command3 = button(cert, "Command3", u"..."_s, {cert->width() - 42, 18, 32, 22});
    Frame58->setGeometry(0, 7 * row, half, h);
    Text9 = boxIn(Frame58, "Text9");
    Text9->setEchoMode(QLineEdit::Password); // a key's password is never shown
    auto *algorithm = group(f, "Frame35", u"Signing Algorithm"_s, {6 + half, 7 * row, half, h});
    Combo8 = new QComboBox(algorithm);
    Combo8->setObjectName(u"Combo8"_s);
    Combo8->setGeometry(8, 18, algorithm->width() - 16, 22);
}

// Puts the two language lists side by side with the buttons that move languages below them. The
// height left over, 60 pixels, is for that button row.
void Form2::buildPackageName()
{
    QFrame *f = Frame3;
    const int w = f->width();
    const int half = (w - 6) / 2;
    const int listH = f->height() - 60;
    auto *available = group(f, "Frame36", u"Available Language"_s, {0, 2, half, listH});
    ListView2 = list(available, "ListView2", {u"Language"_s, QString()}, {8, 20, half - 16, listH - 28});
    ListView2->setColumnHidden(1, true); // the package name a language takes along
    ListView2->setToolTip(u"Double click here to add language"_s);
    auto *supported = group(f, "Frame37", u"Device Support Language"_s, {6 + half, 2, half, listH});
    ListView1 = list(supported, "ListView1", {u"Application's Name"_s, u"Language"_s}, {8, 20, half - 16, listH - 28});
    ListView1->header()->resizeSection(0, (half - 20) / 2);
    ListView1->setToolTip(u"Double click here to edit text"_s);

    const int y = listH + 10;
    Command1 = button(f, "Command1", u"Caution!"_s, {0, y, 90, 26});
    const struct { QPushButton **b; const char *name, *caption, *tip; } moves[] = {
        {&Command9, "Command9", "<<", "Remove all languages"},
        {&Command7, "Command7", "<", "Remove selected language"},
        {&Command8, "Command8", ">", "Add selected language"},
        {&Command6, "Command6", ">>", "Add all languages"},
    };
    // Each button takes 50 pixels and a gap of 6, so four of them start 224 pixels from the right
    // edge and the last one ends 6 pixels short of it.
    int x = w - 4 * 56;
    for (const auto &m : moves) {
        *m.b = button(f, m.name, QString::fromLatin1(m.caption), {x, y, 50, 26});
        (*m.b)->setToolTip(QString::fromLatin1(m.tip));
        x += 56;
    }
}

// Builds the dependency list, the fields for one dependency below it, and the list of its names
// per language. The four column titles given here hold until the page brings its own headers in
// ShowHeaderPages.
void Form2::buildPrerequisites()
{
    QFrame *f = Frame5;
    const int w = f->width();
    ListView3 = list(f, "ListView3", {u"UID"_s, u"Major"_s, u"Minor"_s, u"Build"_s}, {0, 2, w, 140});
    ListView3->setSelectionBehavior(QAbstractItemView::SelectRows);
    int x = 0;
    auto field = [&](QLineEdit *&box, const char *frame, const char *name, const QString &caption, int width,
                     const QString &initial) {
        auto *g = group(f, frame, caption, {x, 148, width, 48});
        box = boxIn(g, name);
        // setText() leaves the box unmodified, so the next mirror may replace this starting value
        // with the page's.
        box->setText(initial);
        x += width + 6;
    };
    field(Text12, "Frame38", "Text12", u"UID"_s, 130, u"0x01000000"_s);
    field(Text13, "Frame39", "Text13", u"Major Version"_s, 96, u"0"_s);
    field(Text14, "Frame40", "Text14", u"Minor Version"_s, 96, u"0"_s);
    field(Text15, "Frame41", "Text15", u"Built Number"_s, 96, u"0"_s);
    // The button takes what the four fields leave: 130 + 6 and three times 96 + 6 put its left
    // edge at 442. Its caption changes later with the page's buttonCaption.
    Command10 = button(f, "Command10", u"Add New"_s, {x, 156, w - x, 26});
    const int y = 202;
    ListView4 = list(f, "ListView4", {u"Name"_s, u"Language"_s}, {0, y, w - 100, f->height() - y - 8});
    ListView4->header()->resizeSection(0, (w - 100) / 2);
    ListView4->setToolTip(u"Double click here to edit text"_s);
    Command11 = button(f, "Command11", u"Delete"_s, {w - 92, y, 92, 26});
    Command5 = button(f, "Command5", u"Caution!"_s, {w - 92, y + 32, 92, 26});
}

// Builds the vendor and logo page. Combo3 exists already and is moved into its frame, so it has to
// be shown again after setParent().
void Form2::buildVendorLogo()
{
    QFrame *f = Frame24;
    const int w = f->width();
    Text35 = boxIn(group(f, "Frame42", u"Unique Vendor Name"_s, {0, 2, w, 48}), "Text35");
    auto *vendors = group(f, "Frame43", u"Localize Vendor Name for Supported Languages"_s, {0, 54, w, 136});
    ListView7 = list(vendors, "ListView7", {u"Localized Vendor Name"_s, u"Language"_s}, {8, 20, w - 16, 108});
    ListView7->header()->resizeSection(0, (w - 20) / 2);
    ListView7->setToolTip(u"Double click here to edit localized vendor name"_s);
    auto *logo = group(f, "Frame44", u"Logo Image File"_s, {0, 194, w, 48});
    Text33 = boxIn(logo, "Text33", 40);
    Command59 = button(logo, "Command59", u"..."_s, {logo->width() - 42, 18, 32, 22});
    Command59->setToolTip(u"Double click here to select image file"_s);
    auto *mime = group(f, "Frame45", u"MIME Type"_s, {0, 246, w, 48});
    Combo3->setParent(mime);
    Combo3->setGeometry(8, 18, 150, 22);
    Combo3->setPlaceholderText(u"Predefined"_s);
    Combo3->show();
    Text32 = new QLineEdit(mime);
    Text32->setObjectName(u"Text32"_s);
    // The box starts after the 150 pixel combo and a gap of 6, and w - 172 lets it end 8 pixels
    // before the frame's edge.
    Text32->setGeometry(164, 18, w - 172, 22);
    Text34 = boxIn(group(f, "Frame46", u"Target"_s, {0, 298, w, 48}), "Text34");
}

void Form2::connectHeaderFaces()
{
    // Every user action goes to its page and the faces are redrawn after it.
    auto on = [this](auto signalOwner, auto signal, auto action) {
        connect(signalOwner, signal, this, [this, action](auto &&...args) {
            // Without an editor the pages hold no session data, so the action is dropped. This is
            // the state before the first load and after DropHeaderPages.
            if (!editor)
                return;
            // Picks the call by what the action accepts: a textEdited handler taking a QString
            // gets the text, while a button handler without parameters is run without the signal's
            // bool.
            if constexpr (std::is_invocable_v<decltype(action), decltype(args)...>)
                action(args...);
            else
                action(); // the signal's arguments are not needed
            // An action can replace the editor, as a deletion through runChange may do, so the
            // redraw reads the `editor` member again instead of a reference kept from before the
            // action.
            ShowHeaderPages();
        });
    };
    using header::HeaderEditor;
    on(Text4, &QLineEdit::textEdited, [this](const QString &t) { editor->info.setSisFile(t); });
    on(Text5, &QLineEdit::textEdited, [this](const QString &t) { editor->info.setAppUid(t); });
    // The indexes 0, 1 and 2 stand for major, minor and build, and ShowHeaderPages reads
    // versions[] in the same order. A change here has to be made there too.
    on(Text1, &QLineEdit::textEdited, [this](const QString &t) { editor->info.setVersion(0, t); });
    on(Text2, &QLineEdit::textEdited, [this](const QString &t) { editor->info.setVersion(1, t); });
    on(Text3, &QLineEdit::textEdited, [this](const QString &t) { editor->info.setVersion(2, t); });
    on(Text29, &QLineEdit::textEdited, [this](const QString &t) { editor->info.setProductField(0, t); });
    on(Text30, &QLineEdit::textEdited, [this](const QString &t) { editor->info.setProductField(1, t); });
    on(Text31, &QLineEdit::textEdited, [this](const QString &t) { editor->info.setProductField(2, t); });
    on(Text7, &QLineEdit::textEdited, [this](const QString &t) { editor->info.setKeyFile(t); });
    on(Text8, &QLineEdit::textEdited, [this](const QString &t) { editor->info.setCertificateFile(t); });
    on(Text9, &QLineEdit::textEdited, [this](const QString &t) { editor->info.setKeyPassword(t); });
    on(Combo1, &QComboBox::activated, [this](int row) {
        editor->info.choosePlatformRow(row);
        if (Text6->isVisible() && !Text6->text().isEmpty())
            Text6->setFocus();
    });
    on(Combo2, &QComboBox::activated, [this](int row) { editor->info.chooseType(row); });
    on(Combo8, &QComboBox::activated, [this](int row) { editor->info.chooseAlgorithm(row); });
    // "clicked" is the user's toggle, by mouse or keyboard, never the mirror's.
    on(Check5, &QCheckBox::clicked, [this](bool on) { editor->info.setUnicode(on); });
    on(Check14, &QCheckBox::clicked, [this](bool on) { editor->info.setStub(on); });
    on(Check1, &QCheckBox::clicked, [this](bool on) { editor->info.userSetCloseApp(on); });
    on(Check2, &QCheckBox::clicked, [this](bool on) { editor->info.userSetCompress(on); });
    on(Check3, &QCheckBox::clicked, [this](bool on) {
        editor->info.userSetSign(on);
        // ShowHeaderPages enables the key, certificate and password controls but leaves Combo8
        // alone, so the algorithm box is switched here together with the tick.
        Combo8->setEnabled(on);
    });
    on(Command4, &QPushButton::clicked, [this] { editor->info.pickSisFile(); });
    on(Command2, &QPushButton::clicked, [this] { editor->info.pickKeyFile(); });
    on(Command3, &QPushButton::clicked, [this] { editor->info.pickCertificateFile(); });

    // The move buttons act on the current row of the list the language leaves and give the focus
    // to the list it goes to. A double click in the available list does the same as ">".
    on(Command8, &QPushButton::clicked, [this] {
        editor->names.moveIn(currentRow(ListView2));
        ListView1->setFocus();
    });
    on(ListView2, &QTreeWidget::itemDoubleClicked, [this] {
        editor->names.moveIn(currentRow(ListView2));
        ListView1->setFocus();
    });
    on(Command6, &QPushButton::clicked, [this] {
        editor->names.moveAllIn();
        ListView1->setFocus();
    });
    on(Command7, &QPushButton::clicked, [this] {
        editor->names.moveOut(currentRow(ListView1));
        ListView2->setFocus();
    });
    on(Command9, &QPushButton::clicked, [this] {
        editor->names.moveAllOut();
        ListView2->setFocus();
    });
    // The first argument of editRows tells it which page takes the edited names back: 1 for
    // package names, 2 for dependency names, 3 for vendor names.
    on(ListView1, &QTreeWidget::itemDoubleClicked, [this] { editRows(1, ListView1, u"Application's Name"_s); });
    on(Command1, &QPushButton::clicked, [this] { editor->names.showCaution(); });

    on(Text12, &QLineEdit::textEdited, [this](const QString &t) { editor->prerequisites.setUid(t); });
    on(Text13, &QLineEdit::textEdited, [this](const QString &t) { editor->prerequisites.setMajor(t); });
    on(Text14, &QLineEdit::textEdited, [this](const QString &t) { editor->prerequisites.setMinor(t); });
    on(Text15, &QLineEdit::textEdited, [this](const QString &t) { editor->prerequisites.setBuild(t); });
    on(Command10, &QPushButton::clicked, [this] { editor->prerequisites.addOrApply(); });
    // The deletion is compiled into the session at once: a change of it,
    // through the main window's gate. Placing what is pending reloads the
    // pages, which keep the row chosen by its statement, not by its place.
    on(Command11, &QPushButton::clicked, [this] {
        const auto remove = [this] {
            // `editor` is tested again because runChange can place pending edits first, and
            // followSession then destroys the old editor and makes another.
            if (editor)
                editor->prerequisites.deleteSelected();
        };
        if (Form1::isLoaded())
            Form1::instance().runChange(remove);
        else
            remove();
    });
    on(ListView4, &QTreeWidget::itemDoubleClicked, [this] { editRows(2, ListView4, u"Name"_s); });
    on(Command5, &QPushButton::clicked, [this] { editor->prerequisites.showCaution(); });

    on(Text35, &QLineEdit::textEdited, [this](const QString &t) { editor->vendor.setUniqueVendor(t); });
    // The MIME type follows the name as it is typed; the focus stays in the
    // box, so that ".jpe" can still become ".jpeg".
    on(Text33, &QLineEdit::textEdited, [this](const QString &t) { editor->vendor.setLogoFile(t); });
    on(Text32, &QLineEdit::textEdited, [this](const QString &t) { editor->vendor.setMimeType(t); });
    on(Text34, &QLineEdit::textEdited, [this](const QString &t) { editor->vendor.setLogoTarget(t); });
    on(Combo3, &QComboBox::activated, [this](int row) {
        editor->vendor.chooseMimeRow(row);
        if (isVisible())
            Text32->setFocus();
    });
    on(Command59, &QPushButton::clicked, [this] { editor->vendor.pickLogoFile(); });
    on(ListView7, &QTreeWidget::itemDoubleClicked, [this] { editRows(3, ListView7, u"Localized Vendor Name"_s); });

    // Leaving a box (or Enter) shows its cleaned text.
    for (QFrame *face : {Frame1, Frame3, Frame5, Frame24}) {
        // The search also finds the line edit inside Combo1, but that one is read-only, so the
        // user cannot modify it.
        for (QLineEdit *box : face->findChildren<QLineEdit *>()) {
            connect(box, &QLineEdit::editingFinished, this, [this, box] {
                if (!editor || !box->isModified())
                    return;
                // The flag must be cleared before the redraw, since mirror() leaves a modified box
                // as it is and the cleaned text would not appear.
                box->setModified(false);
                ShowHeaderPages();
            });
        }
    }

    // Key and focus events reach a list itself, while mouse events go to its viewport, so
    // ListView1 is watched in both places. Text6 has no textEdited connection; its input comes to
    // the model through the filter.
    for (QObject *o : {static_cast<QObject *>(Text6), static_cast<QObject *>(Label12),
                       static_cast<QObject *>(ListView1), static_cast<QObject *>(ListView1->viewport()),
                       static_cast<QObject *>(ListView3->viewport())})
        o->installEventFilter(this);
}

// Turns raw releases and focus changes into page actions for the controls that need more than a
// signal. The events are passed on afterwards, not swallowed, so the widgets still handle them in
// their usual way.
bool Form2::eventFilter(QObject *watched, QEvent *e)
{
    if (!editor)
        return QWidget::eventFilter(watched, e);
    const QEvent::Type t = e->type();
    const bool released = t == QEvent::MouseButtonRelease;
    // A key release hands over the text typed so far, a mouse release is reported as a click
    // without text. What is typed stays in the box until the user leaves it, because mirror()
    // skips modified boxes.
    if (watched == Text6 && (t == QEvent::KeyRelease || released)) {
        if (t == QEvent::KeyRelease)
            editor->info.keyUpProductUid(Text6->text());
        else
            editor->info.clickProductUid();
        ShowHeaderPages();
    } else if (watched == Label12 && released) {
        OpenHelp(91);
    } else if ((watched == ListView1 || watched == ListView1->viewport())
               && (t == QEvent::KeyRelease || released || t == QEvent::FocusOut)) {
        editor->names.fillEmptyName(currentRow(ListView1));
        ShowHeaderPages();
    } else if (watched == ListView3->viewport() && released) {
        // The release comes after the view has chosen the row under the mouse.
        editor->prerequisites.mouseUp(currentRow(ListView3));
        ShowHeaderPages();
    }
    return QWidget::eventFilter(watched, e);
}

// ---------------------------------------------------------------- models

header::HeaderEditor &Form2::headerEditor()
{
    // The editor is made on first use and kept until followSession or DropHeaderPages resets it.
    // The returned reference is valid only that long, so it must not be held across a call that
    // can place or reload the pages.
    if (!editor) {
        header::HeaderEditorHooks h;
        // Both undo hooks do nothing while m_undoTaken is set, which is the case during
        // closeWithoutUndo. Otherwise an installed hook takes the place of the main window, and
        // with neither present no undo step is saved.
        h.saveUndo = [this] {
            if (m_undoTaken)
                return;
            if (hooks.saveUndo)
                hooks.saveUndo();
            else if (Form1::isLoaded())
                Form1::instance().SaveUndo();
        };
        h.saveUndoAfter = [this](const session::SessionState &before) {
            if (m_undoTaken)
                return;
            if (hooks.saveUndoAfter)
                hooks.saveUndoAfter(before);
            else if (Form1::isLoaded())
                Form1::instance().SaveUndo(&before);
        };
        h.compile = [this] { headerCompile(); };
        h.clearEditedStatement = [this] { state().EditedStatement.clear(); };
        editor = std::make_unique<header::HeaderEditor>(session(), settings().DefaultPackageName, std::move(h));
    }
    return *editor;
}

// Runs a compile on behalf of the pages themselves. It is used by the editor's compile hook and by
// giveDefaultScript.
void Form2::headerCompile()
{
    // Form1.ProgressBar's text; the compile hides the panel when it ends.
    Label29->setText(u"Compiling please wait... "_s);
    // While this flag is set, sessionCompiling and sessionCompiled leave the pages alone.
    // Otherwise the editor that asked for the compile would be reset in the middle of its own
    // call. The former value is kept and restored, so a nested call does not clear the flag for
    // the outer one.
    const bool own = std::exchange(m_ownCompile, true);
    if (hooks.compile)
        hooks.compile();
    else if (Form1::isLoaded())
        Form1::instance().Render(session().SessionScript);
    m_ownCompile = own;
    // The Busy face is taken out of the stored set as well as hidden. A tab switch ends with
    // applyFaces, which would otherwise show the panel again after the compile.
    faces.shown.remove(header::Face::Busy);
    Frame14->hide();
}

// Tells the compile wait and the close request whether work is still going on. An installed hook
// decides alone; without one, any of the build, the compile or the main window's own compile is
// enough.
bool Form2::headerBusy() const
{
    if (hooks.busy)
        return hooks.busy();
    return Module1::IsBuilding || Module1::IsCompiling || (Form1::isLoaded() && Form1::instance().isCompiling());
}

// Collects what the steps object may do to this window, the session and the main window. The page
// calls go through headerEditor() and so create the editor if it does not exist yet.
header::HeaderDialogCalls Form2::headerCalls()
{
    header::HeaderDialogCalls c;
    c.saveHeader = [this] { headerEditor().names.saveHeader(); };
    c.updateLangTable = [this] { headerEditor().names.updateLangTable(); };
    c.updatePkg = [this] { headerEditor().updatePkg(); };
    c.updateDependencyTable = [this] { headerEditor().prerequisites.updateDependencyTable(); };
    c.updateVenderTable = [this] { headerEditor().updateVenderTable(); };
    c.selectPackageInfoTab = [this] {
        // With the signal blocked, choosing the tab does not run XTab1_Switch and start a second
        // page switch inside the first.
        const QSignalBlocker block(XTab1);
        XTab1->setCurrentTab(0);
    };
    c.focusAlgorithm = [this] {
        if (Combo8->isEnabled())
            Combo8->setFocus();
    };
    c.showMainWindow = [] {
        if (hooks.showMainWindow)
            hooks.showMainWindow();
        else if (Form1::isLoaded() && Form1::instance().isHidden())
            Form1::instance().show();
    };
    // Looks the name up among the main window's actions first and then among its menus, because an
    // entry may be either. An unknown name changes nothing.
    auto enable = [](const QString &name) {
        if (hooks.enableMenu) {
            hooks.enableMenu(name);
        } else if (Form1::isLoaded()) {
            if (QAction *a = Form1::instance().action(name))
                a->setEnabled(true);
            else if (QMenu *m = Form1::instance().menu(name))
                m->setEnabled(true);
        }
    };
    c.enableExplorerMenu = [enable] { enable(u"mnExplor"_s); };
    c.enableCollectMenu = [enable] { enable(u"mnCL"_s); };
    c.closeSession = [] {
        if (hooks.closeSession)
            hooks.closeSession();
        else if (Form1::isLoaded())
            Form1::instance().CloseSession();
    };
    c.setSessionSaved = [this](bool saved) { session().IsSessionSaved = saved; };
    // Asks the member directly instead of headerEditor(), so the question itself does not create
    // an editor.
    c.pagesEdited = [this] { return editor && editor->edited(); };
    c.sessionScriptEmpty = [this] { return session().SessionScript.isEmpty(); };
    // Puts the session back to one language without signature statements before compiling the
    // given script. LanguageCount and the three language lists must agree, hence one entry in
    // each.
    c.giveDefaultScript = [this](const QString &script) {
        auto &st = session().state;
        st.LanguageStatement.clear();
        st.LanguageCount = 1;
        st.LanguageCodes = {u"EN"_s};
        st.LanguageNames = {u"British English"_s};
        st.ComponentNames = {settings().DefaultPackageName};
        st.SignatureStatement.clear();
        st.SignatureCount = 0;
        session().SessionScript = script;
        headerCompile();
    };
    return c;
}

// ---------------------------------------------------------------- faces

namespace {

// Ties a face to the member that points to its frame. A pointer to member is used because the
// frames belong to an instance and the table is shared by all of them.
struct FaceFrame
{
    header::Face face;
    QFrame *Form2::*frame;
};

// readFaces and applyFaces both walk this table, so a face without an entry would be neither read
// nor shown.
const FaceFrame kFaceFrames[] = {
    {header::Face::PackageInfo, &Form2::Frame1},   {header::Face::PackageName, &Form2::Frame3},
    {header::Face::Prerequisites, &Form2::Frame5}, {header::Face::VendorLogo, &Form2::Frame24},
    {header::Face::Busy, &Form2::Frame14},         {header::Face::Configurations, &Form2::Frame6},
    {header::Face::FontSetting, &Form2::Frame19},  {header::Face::BatchFiles, &Form2::Frame23},
};

} // namespace

// Takes the window's present state into `faces` before the steps object works on it; applyFaces
// carries the result back. faces.waiting is not read from a control, so a running compile wait
// survives this call.
void Form2::readFaces()
{
    faces.shown.clear();
    // isHidden() tells whether the frame itself was hidden, whereas isVisible() would be false for
    // every frame while the window is not on screen.
    for (const FaceFrame &f : kFaceFrames)
        if (!(this->*f.frame)->isHidden())
            faces.shown.insert(f.face);
    faces.tabStripEnabled = XTab1->isEnabled();
    faces.vendorLogoEnabled = Frame24->isEnabled();
    // Frame1 answers for Frame3 and Frame5 too, since applyFaces enables and disables the three
    // together. Frame24 has a flag of its own.
    faces.pagesEnabled = Frame1->isEnabled();
    faces.caption = windowTitle();
    faces.dialogVisible = isVisible();
    faces.targetPlatform = session().TargetPlatform;
    faces.form2Page = Form2Page;
}

// Carries the stored state to the controls. `faces` must be current, so callers read it first; the
// timer tick instead goes on with the state kept from the step before.
void Form2::applyFaces()
{
    for (const FaceFrame &f : kFaceFrames)
        (this->*f.frame)->setVisible(faces.shown.contains(f.face));
    XTab1->setEnabled(faces.tabStripEnabled);
    Frame24->setEnabled(faces.vendorLogoEnabled);
    for (QFrame *f : {Frame1, Frame3, Frame5})
        f->setEnabled(faces.pagesEnabled);
    setWindowTitle(faces.caption);
    if (faces.waiting) {
        setCursor(Qt::WaitCursor);
        // start() on a running timer begins its interval again, so a wait already under way is
        // left to tick on.
        if (!Timer1->isActive())
            Timer1->start();
    } else {
        unsetCursor();
        Timer1->stop();
    }
}

void Form2::XTab1_Switch()
{
    // The header strip acts only for the header faces.
    if (Form2Page < 1 || Form2Page > 4 || !editor)
        return;
    // The Prerequisites page regenerates the header statements into the
    // session and compiles it: a change of the session like any other, so
    // what the PKG view holds goes in first (and these pages' edits with it).
    if (XTab1->currentTab() == 2 && Frame5->isHidden() && Form1::isLoaded()) {
        // On success the switch has already run inside runChange, so nothing is left to do after
        // it. A false result means that the page did not change.
        if (!Form1::instance().runChange([this] { switchHeaderTab(); })) {
            // Cancelled at the typed text's question: the page shown stays.
            static const std::pair<QFrame *Form2::*, int> shownTab[] = {
                {&Form2::Frame1, 0}, {&Form2::Frame3, 1}, {&Form2::Frame24, 3}};
            // The strip already stands on the clicked tab and has to go back to the page still
            // shown. Prerequisites needs no entry because this branch is entered only while Frame5
            // is hidden. The blocked signal keeps the correction from counting as another switch.
            for (const auto &[frame, tab] : shownTab)
                if (!(this->*frame)->isHidden()) {
                    const QSignalBlocker block(XTab1);
                    XTab1->setCurrentTab(tab);
                }
        }
        return;
    }
    switchHeaderTab();
}

// Carries out the switch in a fixed order: read the state, let the step change it, apply it, then
// redraw the models. The page test is repeated because runChange can do other work before it gets
// here.
void Form2::switchHeaderTab()
{
    if (Form2Page < 1 || Form2Page > 4 || !editor)
        return;
    readFaces();
    m_steps->switchTab(XTab1->currentTab());
    applyFaces();
    ShowHeaderPages();
}

// The step sees whether work is still going on and may end the wait. applyFaces then stops this
// timer and restores the cursor, or lets both go on.
void Form2::Timer1_Timer()
{
    m_steps->compileWaitTick(headerBusy());
    applyFaces();
}

// Decides whether the window may close: true lets it, false keeps it open. The step may change the
// faces on the way, so they are applied in both cases.
bool Form2::QueryUnload()
{
    readFaces();
    header::CloseContext ctx;
    ctx.signTicked = Check3->isChecked();
    // The row is -1 when no algorithm is chosen; a ticked Sign SIS with such a row is treated as a
    // case of its own just below.
    ctx.algorithmRow = Combo8->currentIndex();
    ctx.isExtracting = state().IsExtracting;
    ctx.isBatchExtracting = state().IsBatchExtracting;
    ctx.isBusy = headerBusy();
    // The saved count goes back only while both extraction flags are set, the window is visible
    // and signing does not lack an algorithm. With Sign SIS ticked and no algorithm chosen it
    // stays as it is. This happens before queryUnload so that the step meets the restored value.
    if (faces.dialogVisible && !(ctx.signTicked && ctx.algorithmRow < 0) && ctx.isExtracting && ctx.isBatchExtracting)
        session().ExtractableFileCount = SavedExtractableFlag;
    const header::CloseOutcome o = m_steps->queryUnload(ctx);
    applyFaces();
    if (editor)
        ShowHeaderPages();
    if (o.abortExtraction) {
        // The running batch extraction reads these flags and stops.
        state().IsBatchExtracting = false;
        state().IsExtracting = false;
    }
    return !o.cancel;
}

// Runs the last steps of closing. The pending input entry goes first, so the main window no longer
// asks these pages for edits while they are being unloaded.
void Form2::Form_Unload()
{
    releasePendingInput();
    readFaces();
    // The unload step can reach the pages through headerCalls, so for a header page the editor is
    // made sure of beforehand. The page number comes from readFaces just above.
    if (faces.form2Page != 0)
        headerEditor();
    m_steps->unload(settings().DefaultPackageName);
    applyFaces();
}

// ---------------------------------------------------------------- set-up

void Form2::SetUpForm2(int pageId)
{
    if (pageId == 0) {
        SetUpForm2Page0();
        return;
    }
    // Loading the pages again from the session writes over what they hold.
    if (!placeBeforeLettingGo(u"the header pages were loaded again over their edits"_s))
        return;
    loadHeaderPages();
    if (Form1::isLoaded()) {
        // The entry may outlive the window, so it holds a QPointer, which turns null when the
        // window is destroyed. It then answers true, as there is nothing left to place.
        QPointer<Form2> window(this);
        Form1::instance().pendingInput.add(session::PendingInput::HeaderWindow,
                                           [window](session::PendingInput::Use) { return !window || window->placeHeaderEdits(); });
    }

    static const struct { QFrame *Form2::*frame; const char *caption; } pages[] = {
        {&Form2::Frame1, "Package Info"},
        {&Form2::Frame3, "Package Name"},
        {&Form2::Frame5, "Prerequisites"},
        {&Form2::Frame24, "Vendor and Logo"},
    };
    if (pageId >= 1 && pageId <= 4) {
        // Page numbers start at 1 while the table and the tabs start at 0: page 3 uses pages[2],
        // Prerequisites, and tab 2.
        showFace(this->*pages[pageId - 1].frame);
        Frame14->hide();
        setWindowTitle(QString::fromLatin1(pages[pageId - 1].caption));
        // Without the block, setting tab 2 could start XTab1_Switch and with it the compile that
        // goes with the user's own change to Prerequisites.
        const QSignalBlocker block(XTab1);
        XTab1->setCurrentTab(pageId - 1);
    }
    XTab1->setVisible(true);
}

// Fills the pages from the session, using the present editor or making one. Callers that want
// nothing kept from the old pages reset the editor first.
void Form2::loadHeaderPages()
{
    header::HeaderEditor &e = headerEditor();
    {
        const QSignalBlocker block(Combo8);
        Combo8->clear();
        // The order is fixed by SignatureAlgorithm, which is used directly as the row: 0 for DSA
        // and 1 for RSA.
        Combo8->addItems({u"DSA Algorithm"_s, u"RSA Algorithm"_s});
        Combo8->setCurrentIndex(session().SignatureAlgorithm);
    }
    // The signals were blocked while the combo was filled, so the page is told of the chosen row
    // here, before setUp().
    e.info.chooseAlgorithm(Combo8->currentIndex());
    e.setUp();
    ShowHeaderPages();
}

// Loads the vendor page separately from the other pages, because OpenHeaderPage needs it before or
// after them depending on the page opened.
void Form2::SetupVendorLogoPage()
{
    headerEditor().setupVendorLogoPage();
    ShowHeaderPages();
}

// Closes the header pages when their session goes away. It does nothing when the window shows one
// of its other pages.
void Form2::DropHeaderPages()
{
    if (Form2Page < 1 || Form2Page > 4)
        return;
    // The session gives way: its commands placed the edits before; any left
    // go in now, while it is still the session the pages were loaded from.
    placeBeforeLettingGo(u"the header pages were dropped with their edits"_s);
    releasePendingInput();
    hide();
    // A compile wait the pages were in ends with them.
    Timer1->stop();
    unsetCursor();
    // If this stayed true, the next applyFaces would start the wait cursor and the timer again.
    faces.waiting = false;
    Frame14->hide();
    XTab1->setEnabled(true);
    editor.reset();
    // What was typed is gone with the pages: the next opening writes the
    // boxes afresh.
    for (QFrame *face : {Frame1, Frame3, Frame5, Frame24})
        for (QLineEdit *box : face->findChildren<QLineEdit *>())
            box->setModified(false);
}

// Withdraws this window from the main window's pending input. It belongs to the add() in
// SetUpForm2 and is called when the pages are dropped or unloaded.
void Form2::releasePendingInput()
{
    if (Form1::isLoaded())
        Form1::instance().pendingInput.remove(session::PendingInput::HeaderWindow);
}

// True while the header pages are loaded and on screen. Callers rely on it for a non-null editor
// as well, so that test must stay part of it.
bool Form2::headerPagesShown() const
{
    return editor && isVisible() && Form2Page >= 1 && Form2Page <= 4;
}

// The pages made again from the session: what the user typed for a new
// dependency stays, every other box shows the session's value.
void Form2::followSession()
{
    // A copy, not a reference, because the reset on the next line destroys the page it comes from.
    // The caller must have made sure that an editor exists.
    const header::PrerequisitesPage typed = editor->prerequisites;
    editor.reset();
    loadHeaderPages();
    editor->setupVendorLogoPage();
    editor->prerequisites.keepTyped(typed);
    // loadHeaderPages has already redrawn once, but mirror() skipped the boxes still marked as
    // typed in. Clearing the marks and redrawing once more brings those to the session's values
    // too.
    for (QFrame *face : {Frame1, Frame3, Frame5, Frame24})
        for (QLineEdit *box : face->findChildren<QLineEdit *>())
            box->setModified(false);
    ShowHeaderPages();
}

// Answers the main window's pending input: writes the edits into the session, then rebuilds the
// pages from it so that they no longer count as edited. It has nothing to ask, so the answer is
// true either way.
bool Form2::placeHeaderEdits()
{
    if (!headerPagesShown() || !editor->edited())
        return true;
    editor->place();
    followSession();
    return true;
}

// Called before the pages are reloaded or dropped. It returns false only when placing through the
// main window was refused; `what` is the text reported if edits remain that could not be placed.
bool Form2::placeBeforeLettingGo(const QString &what)
{
    if (!editor || Form2Page < 1 || Form2Page > 4 || !editor->edited())
        return true;
    if (headerPagesShown() && Form1::isLoaded()
        && !Form1::instance().placePendingInput(session::PendingInput::Use::Write))
        return false;
    // Placing normally ends in followSession, which leaves a new, unedited editor, so the test is
    // made afresh. Edits are still there, for instance, when no main window is loaded or this
    // window is hidden.
    if (editor && editor->edited())
        session::reportLostInput(what);
    return true;
}

// Called with the text about to be compiled, so that edits made in these pages join it. `script`
// is changed in place; with nothing edited, or during the pages' own compile, it stays as it came.
void Form2::sessionCompiling(QString &script)
{
    // A package tab being left has had the edits placed into its own
    // package first (the main window's pending input), so any compile here
    // is of the package the pages were loaded from.
    if (m_ownCompile || !headerPagesShown() || !editor->edited())
        return;
    // The text compiled changed a header statement these pages write too
    // (the package header, the product line, ...): one of the two would be
    // lost unseen, or both kept as two lines, so the user chooses.
    // A dependency the Prerequisites page applied and the text changed as
    // well is asked about the same way.
    const QString loaded = session().SessionScript;
    // Compares the new text with the script the session still holds, which is the one the pages
    // were loaded from. A difference means that the text view changed the same statements.
    const bool headerBoth = header::headerStatementsDiffer(script, loaded);
    const bool dependencyBoth = editor->prerequisites.changedInText(script);
    if (headerBoth || dependencyBoth) {
        const MsgAnswer keep =
            MsgBox(u"The package header was changed both in the text window and in this window.\r\n"
                   "Do you want to keep the changes made in this window?\r\n"
                   "(No keeps the header line of the text window.)"_s,
                   MsgButtons::YesNo, MsgIcon::Question, u"Corvane"_s);
        // "No" has two outcomes. If header statements clash, no page edit is placed at all. If
        // only a dependency clashes, the clashing ones are dropped and the remaining edits are
        // still placed below.
        if (keep != MsgAnswer::Yes) {
            if (headerBoth)
                return; // the pages follow the compiled text
            editor->prerequisites.dropChangedInText(script);
        } else if (headerBoth) {
            // The header statements are taken from the loaded script before the edits are placed,
            // so the text window's version does not remain beside the one these pages write.
            script = header::withHeaderStatementsOf(script, loaded);
        }
    }
    editor->placeOnto(script);
}

// Counterpart of sessionCompiling: after a compile started elsewhere the pages are made again from
// the new session. After their own compile they stay, because the editor is still at work in the
// call that started it.
void Form2::sessionCompiled()
{
    if (!m_ownCompile && headerPagesShown())
        followSession();
}

// Closes the window without a further undo step, for callers that have saved one already. close()
// has finished when it returns, so the flag covers just this closing and is cleared even if the
// window stays open.
void Form2::closeWithoutUndo()
{
    m_undoTaken = true;
    close();
    m_undoTaken = false;
}

void Form2::OpenHeaderPage(int pageId)
{
    // Must come before Form2Page is changed, because placing looks at the page number to tell
    // whether header pages are loaded at all.
    if (!placeBeforeLettingGo(u"the header pages were opened again over their edits"_s))
        return;
    Form2Page = pageId;
    Form2StartTab = pageId - 1;
    // For Package Info the vendor page is loaded first, for the others last. Either way both loads
    // are done before the window is shown.
    if (pageId == 1) {
        SetupVendorLogoPage();
        SetUpForm2(pageId);
    } else {
        SetUpForm2(pageId);
        SetupVendorLogoPage();
    }
    if (const QScreen *screen = QApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    show();
}

// ---------------------------------------------------------------- mirror

void Form2::ShowHeaderPages()
{
    // The data goes one way here, from the models to the controls. Since signals are blocked and
    // unchanged values are left alone, it can be called after any event without starting an
    // action.
    if (!editor)
        return;
    const header::PackageInfoPage &i = editor->info;
    mirror(Text4, i.sisFile);
    mirror(Text5, i.appUid);
    mirror(Text1, i.versions[0]);
    mirror(Text2, i.versions[1]);
    mirror(Text3, i.versions[2]);
    mirror(Text29, i.productFields[0]);
    mirror(Text30, i.productFields[1]);
    mirror(Text31, i.productFields[2]);
    mirror(Text6, i.productUidText);
    mirror(Text7, i.keyFile);
    mirror(Text8, i.certificateFile);
    mirror(Text9, i.keyPassword);
    mirrorCombo(Combo1, i.platformRows, i.platformRow);
    // Selecting row -1 empties the edit field, so the text for a platform without a row of its own
    // has to be written after mirrorCombo.
    if (i.platformRow < 0) {
        const QSignalBlocker block(Combo1);
        Combo1->setEditText(i.platformText);
    }
    mirrorCombo(Combo2, i.typeRows, i.boxes.typeRow);
    mirror(Check5, i.boxes.unicode);
    mirror(Check1, i.boxes.closeApp);
    mirror(Check2, i.boxes.compress);
    mirror(Check14, i.stub);
    mirror(Check3, i.sign);
    for (QWidget *w : {static_cast<QWidget *>(Text7), static_cast<QWidget *>(Text8), static_cast<QWidget *>(Text9),
                       static_cast<QWidget *>(Command2), static_cast<QWidget *>(Command3)})
        w->setEnabled(i.signingEnabled);
    {
        const QSignalBlocker block(Combo8);
        // The row is used only when the combo has it. An empty combo with algorithm 0 gives -1,
        // and with the two rows loaded algorithm 1 selects row 1.
        Combo8->setCurrentIndex(Combo8->count() > session().SignatureAlgorithm ? session().SignatureAlgorithm : -1);
    }

    const header::PackageNamePage &n = editor->names;
    QList<QStringList> rows;
    // The available list has the language first and the package name in the hidden second column.
    // The supported list below has them the other way round, because editRows takes column 0 as
    // the text to edit and column 1 as its language.
    for (const header::LanguageRow &r : n.available)
        rows << QStringList{header::shownLanguage(r.code, r.language), r.packageName};
    mirrorRows(ListView2, rows, currentRow(ListView2));
    rows.clear();
    for (const header::LanguageRow &r : n.supported)
        rows << QStringList{r.packageName, header::shownLanguage(r.code, r.language)};
    mirrorRows(ListView1, rows, currentRow(ListView1));

    const header::PrerequisitesPage &p = editor->prerequisites;
    if (!p.columnHeaders.isEmpty()) {
        // One name column per language: fewer languages, fewer columns.
        ListView3->setColumnCount(int(p.columnHeaders.size()));
        ListView3->setHeaderLabels(p.columnHeaders);
    }
    const int dpi = logicalDpiX() > 0 ? logicalDpiX() : 96;
    // Widths are given in twips: the UID column gets 1400, the three version columns 600 each and
    // the name columns 2000. At 96 dpi, also the fallback for an unusable value, 600 twips are 40
    // pixels.
    for (int c = 0; c < ListView3->columnCount(); ++c)
        ListView3->header()->resizeSection(c, mainwindow::twipsToPixels(c == 0 ? 1400 : c < 4 ? 600 : 2000, dpi));
    rows.clear();
    for (const header::DependencyRow &r : p.rows)
        rows << (QStringList{r.uid, r.major, r.minor, r.build} + r.names);
    // Unlike the other lists, this one follows the row stored in the page, not the view's current
    // row, so a selection made or dropped by the page's rules shows up here.
    mirrorRows(ListView3, rows, p.selectedRow);
    mirror(Text12, p.uid);
    mirror(Text13, p.major);
    mirror(Text14, p.minor);
    mirror(Text15, p.build);
    Command10->setText(p.buttonCaption);
    rows.clear();
    for (const header::NameRow &r : p.names)
        rows << QStringList{r.name, r.language};
    mirrorRows(ListView4, rows, currentRow(ListView4));

    const header::VendorLogoPage &v = editor->vendor;
    mirror(Text35, v.uniqueVendor);
    mirror(Text33, v.logoFile);
    mirror(Text32, v.mimeType);
    mirror(Text34, v.logoTarget);
    {
        const QSignalBlocker block(Combo3);
        Combo3->setCurrentIndex(v.mimeRow);
    }
    rows.clear();
    for (const header::VendorRow &r : v.vendors)
        rows << QStringList{r.name, header::shownLanguage(r.code, r.language)};
    mirrorRows(ListView7, rows, currentRow(ListView7));
}

// ---------------------------------------------------------------- "Input"

void Form2::editRows(int mode, QTreeWidget *view, const QString &headerText)
{
    // Edits the names of a list in the input dialog, beginning at the current row, and hands them
    // back to the page that `mode` names. With no current row no dialog is opened.
    const int row = currentRow(view);
    if (row < 0)
        return;
    dialogs::RowList rows;
    rows.header = headerText;
    for (int r = 0; r < view->topLevelItemCount(); ++r)
        rows.rows << QStringList{view->topLevelItem(r)->text(0), view->topLevelItem(r)->text(1)};
    // The dialog counts rows from 1 and the view from 0: the view's row 2 becomes selected = 3,
    // and cell(3, 1) is the language shown in the caption.
    rows.selected = row + 1;
    Module1::InputDialogMode = mode;
    const QString caption = dialogs::rowCaption(headerText, rows.cell(rows.selected, 1));
    if (hooks.inputDialog) {
        hooks.inputDialog(mode, caption, rows);
    } else {
        Form12::instance().setWindowTitle(caption);
        dialogs::RowInput in;
        // The dialog works on this local list directly, so it must be finished with it when
        // ShowInputDialog returns.
        in.list = &rows;
        QString text = rows.cell(rows.selected, 0);
        Module1::ShowInputDialog(text, in);
    }
    // The rows come back through the pages' own rules.
    for (int r = 0; r < rows.count(); ++r) {
        const QString name = rows.cell(r + 1, 0);
        if (mode == 1)
            editor->names.setPackageName(r, name);
        else if (mode == 2)
            editor->prerequisites.setName(r, name);
        else
            editor->vendor.setVendorName(r, name);
    }
    ShowHeaderPages();
    // The dialog may have moved to another row, so the view follows it. The range test covers a
    // selection that does not match a row of the redrawn list.
    if (rows.selected >= 1 && rows.selected <= view->topLevelItemCount())
        view->setCurrentItem(view->topLevelItem(rows.selected - 1));
}
