// Form3: the entry editor window's embedded SIS, show-text, remove-file,
// option-list, comment, capabilities and manual script pages.
#include "entryeditor/EntryKinds.h"
#include "entryeditor/TextPages.h"
#include "entryeditor/ui/Form3.h"
#include "entryeditor/ui/Form3Parts.h"
#include "dialogs/ui/Form12.h"
#include "platform/UserInteraction.h"

#include <QCheckBox>
#include <QEvent>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

using namespace entryeditor;
using namespace form3parts;

namespace {

// Builds a flat list: without root decoration the rows show no expand arrows, and the focus frame
// runs across the full row.
QTreeWidget *listView(QWidget *parent, const QString &name, const QStringList &headers)
{
    auto *l = named<QTreeWidget>(parent, name);
    l->setHeaderLabels(headers);
    l->setRootIsDecorated(false);
    l->setAllColumnsShowFocus(true);
    return l;
}

// A blank panel lying over a list while the page is not language dependent.
QFrame *cover(QWidget *parent, const QString &name, QWidget *over)
{
    // Copies the list's geometry once, so the list must already be placed. Both must share the
    // same parent, as the coordinates are relative to it.
    auto *c = named<QFrame>(parent, name);
    c->setGeometry(over->geometry());
    c->setAutoFillBackground(true);
    c->setFrameShape(QFrame::StyledPanel);
    c->raise();
    return c;
}

// Covers and disables the list together: the panel stops the mouse, and the disabled list takes no
// keyboard input. The rows stay in place beneath and show again when the box is checked.
void showCover(QTreeWidget *list, QFrame *cover, bool languageDependent)
{
    list->setEnabled(languageDependent);
    cover->setVisible(!languageDependent);
    if (!languageDependent)
        cover->raise();
}

// The list's selected row; with rows but none chosen, the first (as the
// list shows it selected).
QTreeWidgetItem *selectedRow(QTreeWidget *list)
{
    // Null means the list is empty, so callers test for it before they touch a row.
    if (list->topLevelItemCount() == 0)
        return nullptr;
    return list->currentItem() ? list->currentItem() : list->topLevelItem(0);
}

// Reads the rows in display order, with column 0 as the source and column 1 as the language; cells
// turns them back in the same column order.
QVector<LanguageRow> languageRows(const QTreeWidget *list)
{
    QVector<LanguageRow> rows;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        rows.append({list->topLevelItem(i)->text(0), list->topLevelItem(i)->text(1)});
    return rows;
}

// Replaces the rows without the list sending signals. A selected value of -1, or one past the last
// row, leaves the choice alone.
void setRows(QTreeWidget *list, const QList<QStringList> &rows, int selected)
{
    const QSignalBlocker block(list);
    list->clear();
    for (const QStringList &r : rows)
        new QTreeWidgetItem(list, r);
    if (selected >= 0 && selected < list->topLevelItemCount())
        list->setCurrentItem(list->topLevelItem(selected));
}

QList<QStringList> cells(const QVector<LanguageRow> &rows)
{
    QList<QStringList> out;
    for (const LanguageRow &r : rows)
        out << QStringList{r.source, r.language};
    return out;
}

// Counts from zero, with -1 for no current row, unlike the RowList positions, which count from
// one.
int currentIndex(const QTreeWidget *list)
{
    return list->currentItem() ? list->indexOfTopLevelItem(list->currentItem()) : -1;
}

// Copies the first two columns into the form the input dialog works on.
dialogs::RowList rowList(const QTreeWidget *list, const QString &header)
{
    dialogs::RowList r;
    r.header = header;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        r.rows << QStringList{list->topLevelItem(i)->text(0), list->topLevelItem(i)->text(1)};
    // Shifts to counting from one: the third row, index 2, gives 3. Without a current row, -1 is
    // raised to 0 and gives 1, the first row, in line with selectedRow.
    r.selected = std::max(0, currentIndex(list)) + 1;
    return r;
}

// Writes the dialog's copy back over the existing rows. It neither adds nor removes rows: a copy
// of five rows against a list of three updates three, and a selection of 4 is then ignored.
void takeRowList(QTreeWidget *list, const dialogs::RowList &r)
{
    for (int i = 0; i < r.count() && i < list->topLevelItemCount(); ++i) {
        // RowList::cell is given a row counted from one and a column counted from zero, hence the
        // i + 1.
        list->topLevelItem(i)->setText(0, r.cell(i + 1, 0));
        list->topLevelItem(i)->setText(1, r.cell(i + 1, 1));
    }
    if (r.selected >= 1 && r.selected <= list->topLevelItemCount())
        list->setCurrentItem(list->topLevelItem(r.selected - 1));
}

} // namespace

void Form3::showInputDialogDefault(const QString &caption, QString &text, const dialogs::RowInput &input)
{
    Form12::instance().setWindowTitle(caption);
    Module1::ShowInputDialog(text, input);
}

void Form3::filterBox(QLineEdit *box, QString (*filter)(const QString &))
{
    // The filter's own write changes the box again; the result is the same.
    if (m_filtering)
        return;
    // The flag belongs to the window and not to one box. While it is set, a change in another
    // filtered box would pass unfiltered too.
    m_filtering = true;
    const QString kept = filter(box->text());
    // Writing moves the cursor to the end, so a text the filter left as it was is not written
    // again.
    if (kept != box->text())
        box->setText(kept);
    m_filtering = false;
}

// ---------------------------------------------------------------- building

void Form3::buildSourceFrame(QWidget *page, QGroupBox *&frame, const QString &frameName, QLineEdit *&box,
                             const QString &boxName, QPushButton *&button, const QString &buttonName)
{
    // Creates the frame, box and button that two pages share and hands them back through the
    // reference parameters. Nothing is connected here; the caller links the button to its own
    // handler.
    frame = named<QGroupBox>(page, frameName, QStringLiteral("Source File"));
    frame->setGeometry(twr(60, 0, 7260, 720));
    box = named<QLineEdit>(frame, boxName);
    box->setGeometry(twr(120, 300, 6420, 330));
    button = named<QPushButton>(frame, buttonName, QStringLiteral("..."));
    button->setGeometry(twr(6600, 300, 540, 330));
}

void Form3::buildEmbeddedSisPage(QFrame *page)
{
    buildSourceFrame(page, Frame13, QStringLiteral("Frame13"), Text6, QStringLiteral("Text6"), Command1,
                     QStringLiteral("Command1"));
    Text6->setToolTip(QStringLiteral("Specify SIS file"));
    Command1->setToolTip(QStringLiteral("Click here to specify SIS file"));
    connect(Command1, &QPushButton::clicked, this, &Form3::Command1_Click);

    Frame16 = named<QGroupBox>(page, QStringLiteral("Frame16"), QStringLiteral("UID"));
    Frame16->setGeometry(twr(60, 780, 3000, 720));
    // Receives its default before textChanged is connected, so the filter does not run on it while
    // the page is being built.
    Text7 = named<QLineEdit>(Frame16, QStringLiteral("Text7"), DefaultSisUid);
    Text7->setGeometry(twr(120, 300, 2760, 330));
    Text7->setToolTip(QStringLiteral("UID of SIS file"));
    Text7->installEventFilter(this);
    // textChanged also reports writes by code, so the UID read from a picked file and one set by
    // setEmbeddedSisPage go through the filter as well.
    connect(Text7, &QLineEdit::textChanged, this, &Form3::Text7_Change);

    Check4 = named<QCheckBox>(page, QStringLiteral("Check4"), QStringLiteral("Language Dependent"));
    Check4->setGeometry(twr(60, 1620, 2800, 285));
    // clicked comes from the user and not from setChecked. Code that changes the box has to bring
    // the cover in line itself, as the direct call at the end of this function does.
    connect(Check4, &QCheckBox::clicked, this, &Form3::Check4_Click);
    ListView2 = listView(page, QStringLiteral("ListView2"), {QStringLiteral("Source file"), QStringLiteral("Language")});
    ListView2->setGeometry(twr(60, 1950, 7260, 4200));
    ListView2->header()->resizeSection(0, tw(5000));
    ListView2->setToolTip(QStringLiteral("Double click here to specify SIS file"));
    connect(ListView2, &QTreeWidget::itemClicked, this, [this] { ListView2_Click(); });
    connect(ListView2, &QTreeWidget::itemDoubleClicked, this, [this] { ListView2_DblClick(); });
    // Has to follow the list's setGeometry, because cover takes over the geometry the list has at
    // that moment.
    Picture1 = cover(page, QStringLiteral("Picture1"), ListView2);
    // The box starts unchecked, so this first call disables the list and shows the cover over it.
    Check4_Click();
}

void Form3::buildShowTextPage(QFrame *page)
{
    buildSourceFrame(page, Frame11, QStringLiteral("Frame11"), Text5, QStringLiteral("Text5"), Command2,
                     QStringLiteral("Command2"));
    connect(Command2, &QPushButton::clicked, this, &Form3::Command2_Click);

    Check6 = named<QCheckBox>(page, QStringLiteral("Check6"), QStringLiteral("Text Option"));
    Check6->setGeometry(twr(60, 810, 2400, 285));
    connect(Check6, &QCheckBox::clicked, this, &Form3::Check6_Click);
    // Radio buttons exclude one another among the children of one parent, so the four get this
    // frame to themselves.
    auto *choices = named<QFrame>(page, QStringLiteral("Picture14"));
    choices->setGeometry(twr(300, 1140, 7020, 630));
    struct Choice { QRadioButton **option; const char *name; const char *caption; QLabel **label; const char *labelName;
                    double left, top; };
    const Choice rows[] = {
        {&Option7, "Option7", "Text Skip", &Label29, "Label29", 0, 0},
        {&Option8, "Option8", "Text Abort", &Label30, "Label30", 0, 315},
        {&Option10, "Option10", "Text Continue", &Label31, "Label31", 3300, 0},
        {&Option9, "Option9", "Text Exit", &Label32, "Label32", 3300, 315},
    };
    // Creates a button and its "?" label for each row and stores both through the slots. A QLabel
    // has no clicked signal, so the labels get an event filter and pageEvent turns the mouse
    // release into the help call.
    for (const Choice &c : rows) {
        *c.option = named<QRadioButton>(choices, QString::fromLatin1(c.name), QString::fromLatin1(c.caption));
        (*c.option)->setGeometry(twr(c.left, c.top, 1620, 285));
        *c.label = named<QLabel>(choices, QString::fromLatin1(c.labelName), QStringLiteral("?"));
        (*c.label)->setGeometry(twr(c.left + 1680, c.top, 300, 285));
        (*c.label)->setCursor(Qt::PointingHandCursor);
        (*c.label)->installEventFilter(this);
    }
    Check5 = named<QCheckBox>(page, QStringLiteral("Check5"), QStringLiteral("Language Dependent"));
    Check5->setGeometry(twr(60, 1860, 2800, 285));
    connect(Check5, &QCheckBox::clicked, this, &Form3::Check5_Click);
    ListView3 = listView(page, QStringLiteral("ListView3"), {QStringLiteral("Source file"), QStringLiteral("Language")});
    ListView3->setGeometry(twr(60, 2190, 7260, 3960));
    ListView3->header()->resizeSection(0, tw(5000));
    connect(ListView3, &QTreeWidget::itemClicked, this, [this] { ListView3_Click(); });
    connect(ListView3, &QTreeWidget::itemDoubleClicked, this, [this] { ListView3_DblClick(); });
    Picture3 = cover(page, QStringLiteral("Picture3"), ListView3);
    // Gives the group a starting choice. Check6_Click then disables the buttons, since the option
    // starts unchecked, but the choice remains.
    Option10->setChecked(true);
    Check5_Click();
    Check6_Click();
}

void Form3::buildOptionListPage(QFrame *page)
{
    ListView4 = listView(page, QStringLiteral("ListView4"), {QStringLiteral("Option")});
    ListView4->setGeometry(twr(60, 0, 2400, 4920));
    ListView4->setToolTip(OptionListTooltip);
    connect(ListView4, &QTreeWidget::itemClicked, this, [this] { ListView4_ItemClick(); });
    connect(ListView4, &QTreeWidget::itemDoubleClicked, this, [this] { ListView4_DblClick(); });
    ListView5 = listView(page, QStringLiteral("ListView5"), {QStringLiteral("Label"), QStringLiteral("Language")});
    ListView5->setGeometry(twr(2520, 0, 4800, 4920));
    ListView5->header()->resizeSection(0, tw(3000));
    ListView5->setToolTip(OptionListTooltip);
    connect(ListView5, &QTreeWidget::itemDoubleClicked, this, [this] { ListView5_DblClick(); });
    // Double clicks on the empty part of a list count too.
    ListView4->viewport()->installEventFilter(this);
    ListView5->viewport()->installEventFilter(this);

    struct Button { QPushButton **slot; const char *name; const char *caption; void (Form3::*handler)(); double left; };
    const Button buttons[] = {
        {&Command3, "Command3", "Add Option", &Form3::Command3_Click, 60},
        {&Command20, "Command20", "Delete Option", &Form3::Command20_Click, 1620},
        {&Command19, "Command19", "Clear Option", &Form3::Command19_Click, 3180},
    };
    // The lefts 60, 1620 and 3180 with a width of 1500 leave gaps of 60 between the buttons.
    for (const Button &b : buttons) {
        *b.slot = named<QPushButton>(page, QString::fromLatin1(b.name), QString::fromLatin1(b.caption));
        (*b.slot)->setGeometry(twr(b.left, 5040, 1500, 360));
        connect(*b.slot, &QPushButton::clicked, this, b.handler);
    }
    Label12 = named<QLabel>(page, QStringLiteral("Label12"), OptionListHint);
    Label12->setGeometry(twr(60, 5520, 7260, 300));
}

void Form3::buildCapabilitiesPage(QFrame *page)
{
    ListView6 = listView(page, QStringLiteral("ListView6"), {QStringLiteral("KEY"), QStringLiteral("Value")});
    ListView6->setGeometry(twr(60, 0, 7260, 4800));
    ListView6->header()->resizeSection(0, tw(3600));
    connect(ListView6, &QTreeWidget::itemDoubleClicked, this, [this] { ListView6_DblClick(); });
    // As on the option list page, this lets pageEvent see a double click below the last row.
    ListView6->viewport()->installEventFilter(this);

    Frame19 = named<QGroupBox>(page, QStringLiteral("Frame19"), QStringLiteral("Key"));
    Frame19->setGeometry(twr(60, 4920, 2400, 720));
    Text11 = named<QLineEdit>(Frame19, QStringLiteral("Text11"), QStringLiteral("0"));
    Text11->setGeometry(twr(120, 300, 2160, 330));
    // The filter runs on each change, so Command5_Click can take the two texts as they are.
    connect(Text11, &QLineEdit::textChanged, this, &Form3::Text11_Change);
    Frame20 = named<QGroupBox>(page, QStringLiteral("Frame20"), QStringLiteral("Value"));
    Frame20->setGeometry(twr(2520, 4920, 2400, 720));
    Text12 = named<QLineEdit>(Frame20, QStringLiteral("Text12"), QStringLiteral("0"));
    Text12->setGeometry(twr(120, 300, 2160, 330));
    connect(Text12, &QLineEdit::textChanged, this, &Form3::Text12_Change);
    Command5 = named<QPushButton>(page, QStringLiteral("Command5"), QStringLiteral("Add New"));
    Command5->setGeometry(twr(5040, 5220, 1080, 360));
    connect(Command5, &QPushButton::clicked, this, &Form3::Command5_Click);
    Command6 = named<QPushButton>(page, QStringLiteral("Command6"), QStringLiteral("Delete"));
    Command6->setGeometry(twr(6240, 5220, 1080, 360));
    connect(Command6, &QPushButton::clicked, this, &Form3::Command6_Click);
}

void Form3::buildTextPages()
{
    // Kinds count from one and the page array from zero, so the page of a kind is found at its
    // number minus one.
    Frame12 = named<QGroupBox>(Picture4[RemoveFileKind - 1], QStringLiteral("Frame12"),
                               QStringLiteral("File/Content To Remove"));
    Frame12->setGeometry(twr(60, 0, 7260, 720));
    Text8 = named<QLineEdit>(Frame12, QStringLiteral("Text8"));
    Text8->setGeometry(twr(120, 300, 7020, 330));

    // Builds the frame and text box that the comment and script pages have in common; the two
    // differ only in page, names and caption.
    auto multiLine = [this](QFrame *page, QGroupBox *&frame, const char *frameName, const char *caption,
                            QPlainTextEdit *&box, const char *boxName) {
        frame = named<QGroupBox>(page, QString::fromLatin1(frameName), QString::fromLatin1(caption));
        frame->setGeometry(twr(60, 0, 7260, 6120));
        box = named<QPlainTextEdit>(frame, QString::fromLatin1(boxName));
        box->setGeometry(twr(120, 300, 7020, 5700));
        // Without wrapping, a new line on the screen is a real line break in the text, which
        // matters where the text is saved line by line.
        box->setLineWrapMode(QPlainTextEdit::NoWrap);
        box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    };
    multiLine(Picture4[CommentKind - 1], Frame17, "Frame17", "Comment", Text10, "Text10");
    multiLine(Picture4[ManualScriptKind - 1], Frame18, "Frame18", "Manual Input PKG Script", Text13, "Text13");
}

// ---------------------------------------------------------------- page values

EmbeddedSisPageValue Form3::embeddedSisPageValue() const
{
    EmbeddedSisPageValue v;
    // Without a host the number of rows shown stands in for the language count.
    v.LanguageCount = host ? host->LanguageCount() : ListView2->topLevelItemCount();
    v.source = Text6->text();
    v.uid = Text7->text();
    v.languageDependent = Check4->isChecked();
    v.rows = languageRows(ListView2);
    return v;
}

void Form3::setEmbeddedSisPage(const EmbeddedSisPageValue &v)
{
    // Rows and boxes first (their reactions run), texts after.
    setRows(ListView2, cells(v.rows), v.rows.isEmpty() ? -1 : 0);
    setCheck4(v.languageDependent);
    Text6->setText(v.source);
    // Goes through Text7_Change, so the box may end up with the filtered form of v.uid and not the
    // value itself.
    Text7->setText(v.uid);
}

ShowTextPageValue Form3::showTextPageValue() const
{
    ShowTextPageValue v;
    v.LanguageCount = host ? host->LanguageCount() : ListView3->topLevelItemCount();
    v.file = Text5->text();
    v.textOption = Check6->isChecked();
    // The buttons exclude one another, so the order of the tests does not matter. None results
    // when no button is checked, a state that setShowTextPage can produce.
    v.choice = Option7->isChecked()    ? TextChoice::Skip
               : Option8->isChecked()  ? TextChoice::Abort
               : Option10->isChecked() ? TextChoice::Continue
               : Option9->isChecked()  ? TextChoice::Exit
                                       : TextChoice::None;
    v.languageDependent = Check5->isChecked();
    v.rows = languageRows(ListView3);
    return v;
}

void Form3::setShowTextPage(const ShowTextPageValue &v)
{
    // Rows and boxes first (their reactions run), texts after.
    setRows(ListView3, cells(v.rows), v.rows.isEmpty() ? -1 : 0);
    setCheck6(v.textOption);
    setCheck5(v.languageDependent);
    // The pairs must match the tests in showTextPageValue, or a saved choice would come back as a
    // different one.
    const std::pair<QRadioButton *, TextChoice> buttons[] = {
        {Option7, TextChoice::Skip}, {Option8, TextChoice::Abort}, {Option10, TextChoice::Continue},
        {Option9, TextChoice::Exit}};
    for (const auto &[button, choice] : buttons) {
        // Exclusive buttons can only be cleared one by one with the group off.
        button->setAutoExclusive(false);
        // Setting a button here does not clear the others, because its exclusiveness is off; they
        // are cleared in their own turn. With TextChoice::None all four end up unchecked.
        button->setChecked(choice == v.choice);
        button->setAutoExclusive(true);
    }
    Text5->setText(v.file);
}

// Gathers the page into one value that the option buttons change and hand back to
// setOptionListPage. The label list's header text is part of it, since it changes along with the
// page.
OptionListPage Form3::optionListPage() const
{
    OptionListPage p;
    p.text = OptionListText;
    for (int i = 0; i < ListView4->topLevelItemCount(); ++i)
        p.options << ListView4->topLevelItem(i)->text(0);
    p.selectedOption = currentIndex(ListView4);
    p.labels = languageRows(ListView5);
    p.selectedLabel = currentIndex(ListView5);
    p.labelHeader = ListView5->headerItem()->text(0);
    return p;
}

void Form3::setOptionListPage(const OptionListPage &p)
{
    OptionListText = p.text;
    QList<QStringList> options;
    for (const QString &o : p.options)
        options << QStringList{o};
    // setRows blocks the list's signals and UpdateListview4 is not called here, so a caller that
    // needs the refresh has to ask for it.
    setRows(ListView4, options, p.selectedOption);
    setRows(ListView5, cells(p.labels), p.selectedLabel);
    ListView5->headerItem()->setText(0, p.labelHeader);
}

QVector<KeyValueRow> Form3::keyValueRows() const
{
    QVector<KeyValueRow> rows;
    for (int i = 0; i < ListView6->topLevelItemCount(); ++i)
        rows.append({ListView6->topLevelItem(i)->text(0), ListView6->topLevelItem(i)->text(1)});
    return rows;
}

// Reloads the pairs in the given order and leaves no row current, which is what the -1 stands for.
void Form3::setKeyValueRows(const QVector<KeyValueRow> &rows)
{
    QList<QStringList> c;
    for (const KeyValueRow &r : rows)
        c << QStringList{r.key, r.value};
    setRows(ListView6, c, -1);
}

// ---------------------------------------------------------------- builders

QString Form3::SaveEmbeddedSISData() { return placed(buildEmbeddedSisStatement(embeddedSisPageValue())); }

QString Form3::SaveShowTextData() { return placed(buildShowTextStatement(showTextPageValue())); }

QString Form3::SaveRemoveFileData() { return placed(buildRemoveStatement(Text8->text())); }

QString Form3::SaveCommentData()
{
    // The build yields two texts: the statement to save and the text the box should show. The box
    // is written only if it differs, since setPlainText also drops the undo history and the cursor
    // position.
    const CommentBuild c = buildCommentStatement(Text10->toPlainText());
    // The user sees the semicolons the breaks gained.
    if (c.box != Text10->toPlainText())
        Text10->setPlainText(c.box);
    return placed(c.build);
}

QString Form3::SaveCapabilitiesData() { return placed(buildCapabilitiesStatement(keyValueRows(), platformOf())); }

// The refresh is a callback that may be unset, in which case nothing happens.
void Form3::UpdateListview4()
{
    if (pages.UpdateListview4)
        pages.UpdateListview4();
}

void Form3::UpdateListview5()
{
    if (pages.UpdateListview5)
        pages.UpdateListview5();
}

// ---------------------------------------------------------------- page 2

void Form3::Check4_Click() { showCover(ListView2, Picture1, Check4->isChecked()); }

// Lets the user pick a SIS file and fills the page from it. The page is written only after the
// file was accepted; cancelling or a refused file leaves path, row and UID as they were.
void Form3::Command1_Click()
{
    FileDialogRequest req;
    req.mode = FileDialogRequest::Mode::Open;
    req.filter = sisPickerFilter(platformOf());
    req.title = SisPickerTitle;
    const FileDialogAnswer answer = FileDialog(req);
    if (!answer.accepted || answer.paths.isEmpty())
        return;
    const QString path = answer.paths.first();
    const SisPick pick = readPickedSis(path, platformOf());
    // The stub notice is separate from the outcome, so a stub can be reported and still be
    // accepted, or be followed by the refusal message.
    if (pick.stub)
        MsgBox(StubSisMessage, MsgButtons::Ok, MsgIcon::Information, kTitle);
    if (pick.outcome != SisPick::Outcome::Accepted) {
        MsgBox(pick.message, MsgButtons::Ok, MsgIcon::Exclamation, kTitle);
        return;
    }
    Text6->setText(path);
    // The plain form too: checking "Language Dependent" later shows it.
    if (QTreeWidgetItem *row = selectedRow(ListView2))
        row->setText(0, path);
    Text7->setText(pick.uid);
    // The focus is moved only while the window shows, so the function can also run without a
    // visible window.
    if (isVisible())
        Text7->setFocus();
}

// Copies the row's path into the source box. Text6 thus follows the row that Command1_Click would
// replace.
void Form3::ListView2_Click()
{
    if (QTreeWidgetItem *row = selectedRow(ListView2))
        Text6->setText(row->text(0));
}

void Form3::ListView2_DblClick() { Command1_Click(); }

void Form3::Text7_Change() { filterBox(Text7, &sisUidFilter); }

// Completes the entry once the user leaves the box. If the result differs, writing it runs
// Text7_Change and so the filter.
void Form3::Text7_LostFocus() { Text7->setText(sisUidLostFocus(Text7->text())); }

// ---------------------------------------------------------------- page 3

void Form3::Check5_Click() { showCover(ListView3, Picture3, Check5->isChecked()); }

void Form3::Check6_Click()
{
    // Clearing the option keeps the chosen button for the next time.
    const bool on = Check6->isChecked();
    // The labels are disabled along with the buttons, and pageEvent tests for that before it opens
    // a help topic.
    for (QWidget *w : std::initializer_list<QWidget *>{Option7, Option8, Option10, Option9, Label29, Label30, Label31,
                                                       Label32})
        w->setEnabled(on);
}

// Picks the text file for the current language row and writes it to both the row and the source
// box. With an empty list there is no row: the title gets an empty language and only the box is
// filled.
void Form3::Command2_Click()
{
    QTreeWidgetItem *row = selectedRow(ListView3);
    FileDialogRequest req;
    req.mode = FileDialogRequest::Mode::Open;
    req.filter = QStringLiteral("All Files (*)");
    req.title = textPickerTitle(row ? row->text(1) : QString());
    const FileDialogAnswer answer = FileDialog(req);
    if (!answer.accepted || answer.paths.isEmpty())
        return;
    Text5->setText(answer.paths.first());
    if (row)
        row->setText(0, answer.paths.first());
}

void Form3::ListView3_Click()
{
    if (QTreeWidgetItem *row = selectedRow(ListView3))
        Text5->setText(row->text(0));
}

void Form3::ListView3_DblClick() { Command2_Click(); }

void Form3::OpenHelp(int topic)
{
    // Without a host the help request is dropped silently.
    if (host)
        host->OpenHelp(topic);
}

void Form3::Label29_Click() { OpenHelp(92); }

void Form3::Label30_Click() { OpenHelp(93); }

void Form3::Label31_Click() { OpenHelp(94); }

void Form3::Label32_Click() { OpenHelp(95); }

// ---------------------------------------------------------------- page 5

void Form3::Command3_Click()
{
    // The option buttons share one pattern: read the page into a value, change the value, write it
    // back. The lists are then rebuilt from a consistent state, not patched item by item.
    OptionListPage p = optionListPage();
    p.addOption();
    setOptionListPage(p);
}

void Form3::Command20_Click()
{
    OptionListPage p = optionListPage();
    p.deleteOption();
    setOptionListPage(p);
    // Deleting can move the selection to another option. Code that selects a row sends no
    // itemClicked, so the refresh a click would cause is called directly.
    UpdateListview4();
}

void Form3::Command19_Click()
{
    OptionListPage p = optionListPage();
    p.clearOptions();
    setOptionListPage(p);
}

void Form3::ListView4_ItemClick() { UpdateListview4(); }

void Form3::ListView4_DblClick() { editOptionLabel(); }

void Form3::ListView5_DblClick() { editOptionLabel(); }

// Edits the labels of the chosen option in the input dialog. The dialog works on copies, and the
// two callbacks below keep these copies and the window's lists in step while it is open.
void Form3::editOptionLabel()
{
    // With no option there is nothing to label, so a first one is added.
    if (ListView4->topLevelItemCount() == 0)
        Command3_Click();
    // The mode is shared state in Module1 and has to be set before the dialog is called; the key
    // and value list uses 5.
    Module1::InputDialogMode = 4;
    QTreeWidgetItem *label = selectedRow(ListView5);
    const QString caption = labelInputCaption(ListView5->headerItem()->text(0), label ? label->text(1) : QString());
    QString text = label ? label->text(0) : QString();

    // The dialog edits copies of the two lists; the refreshers bring the
    // window in line with them and back.
    dialogs::RowList labels = rowList(ListView5, ListView5->headerItem()->text(0));
    dialogs::RowList options = rowList(ListView4, ListView4->headerItem()->text(0));
    // Run after a refresher may have rewritten the lists. It replaces the label rows completely
    // but takes only the selection of the options, whose rows keep their copied texts.
    auto readBack = [&] {
        labels = rowList(ListView5, labels.header);
        options.selected = std::max(0, currentIndex(ListView4)) + 1;
    };
    dialogs::RowInput input;
    input.list = &labels;
    input.options = &options;
    // For a change of option in the dialog: makes that option current in the window, runs the
    // refresher and fetches the resulting labels.
    input.updateListview4 = [&] {
        if (options.selected >= 1 && options.selected <= ListView4->topLevelItemCount())
            ListView4->setCurrentItem(ListView4->topLevelItem(options.selected - 1));
        UpdateListview4();
        // readBack sets the selection from the window's current row. If the dialog stands on label
        // 2 and the window on label 1, the dialog would jump to 1, so its own position is kept and
        // restored.
        const int at = labels.selected;
        readBack();
        labels.selected = at;
    };
    input.updateListview5 = [&] {
        // Must come first: readBack replaces the copy with the window's rows, and edits not yet
        // written there would be lost.
        takeRowList(ListView5, labels);
        UpdateListview5();
        const int at = labels.selected;
        readBack();
        labels.selected = at;
    };
    // The input holds pointers to local variables and callbacks that refer to them, so the dialog
    // must be finished when this returns. The text is not read afterwards; the results arrive
    // through labels.
    showInputDialog(caption, text, input);
    // Brings over edits made since the last refresh, or all of them if the dialog did not call
    // updateListview5.
    takeRowList(ListView5, labels);
}

// ---------------------------------------------------------------- page 8

void Form3::Text11_Change() { filterBox(Text11, &capabilityNumberFilter); }

void Form3::Text12_Change() { filterBox(Text12, &capabilityNumberFilter); }

// Appends the pair as a new last row, which the list then owns. Existing keys are not looked at,
// so entering a key twice gives two rows.
void Form3::Command5_Click()
{
    new QTreeWidgetItem(ListView6, QStringList{Text11->text(), Text12->text()});
}

void Form3::Command6_Click()
{
    // An empty list returns at once and leaves the focus where it is; otherwise the list gets the
    // focus back from the button, even if no row was removed. Deleting an item also takes it out
    // of the list.
    if (ListView6->topLevelItemCount() == 0)
        return;
    // With rows but none chosen nothing is removed.
    if (QTreeWidgetItem *row = ListView6->currentItem())
        delete row;
    if (isVisible())
        ListView6->setFocus();
}

void Form3::ListView6_DblClick()
{
    if (ListView6->topLevelItemCount() == 0) {
        MsgBox(NoKeyValueMessage, MsgButtons::Ok, MsgIcon::None, kTitle);
        return;
    }
    Module1::InputDialogMode = 5;
    // Without a current row the copy starts at the first one, as rowList never gives a selection
    // below 1.
    dialogs::RowList rows = rowList(ListView6, ListView6->headerItem()->text(0));
    dialogs::RowInput input;
    input.list = &rows;
    // Evaluated when the dialog asks, not now, so it follows the window title if that changes
    // while the dialog is open.
    input.keyValuePageShown = [this] { return kindFromCaption(windowTitle()) == CapabilitiesKind; };
    QString text;
    showInputDialog(dialogs::keyValueCaption(platformOf()), text, input);
    // Changed keys and values return through the copy, and the dialog's last position becomes the
    // list's current row.
    takeRowList(ListView6, rows);
}

// ---------------------------------------------------------------- events

bool Form3::pageEvent(QObject *watched, QEvent *e)
{
    // Returning true marks the event as handled; false leaves it to the caller and to the widget
    // itself. The labels react to the release of the mouse button, without a look at which button
    // it was.
    if (e->type() == QEvent::MouseButtonRelease) {
        const std::pair<QLabel *, void (Form3::*)()> labels[] = {
            {Label29, &Form3::Label29_Click}, {Label30, &Form3::Label30_Click},
            {Label31, &Form3::Label31_Click}, {Label32, &Form3::Label32_Click}};
        for (const auto &[label, handler] : labels)
            if (watched == label && label->isEnabled()) {
                (this->*handler)();
                return true;
            }
    }
    if (e->type() == QEvent::MouseButtonDblClick) {
        // A double click off the rows: the item signal does not fire.
        const std::pair<QTreeWidget *, void (Form3::*)()> lists[] = {
            {ListView4, &Form3::ListView4_DblClick}, {ListView5, &Form3::ListView5_DblClick},
            {ListView6, &Form3::ListView6_DblClick}};
        for (const auto &[list, handler] : lists)
            if (watched == list->viewport()) {
                const auto *me = static_cast<QMouseEvent *>(e);
                // The position is relative to the watched viewport, which is what itemAt expects.
                // Over a row the event is passed on and itemDoubleClicked calls the same handler;
                // acting here as well would open the dialog twice.
                if (!list->itemAt(me->position().toPoint())) {
                    (this->*handler)();
                    return true;
                }
            }
    }
    return false;
}
