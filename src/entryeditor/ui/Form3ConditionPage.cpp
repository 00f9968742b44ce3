// Form3's condition page (Picture4(5)): its controls, their stacking and the
// routing of their events to the page's state (entryeditor::conditions::
// ConditionPage), which the controls then show.
#include "entryeditor/ui/Form3.h"

#include "entryeditor/conditions/ConditionRows.h"

#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QValidator>

#include <array>

using namespace entryeditor::conditions;

namespace {

// The field colour 0xCCCC99 (COLORREF).
const QColor kFieldColour(0x99, 0xCC, 0xCC);

// A typing limit that code writes pass: a text longer than the limit may
// be shortened but not lengthened by typing.
class TypingLimit : public QValidator
{
public:
    using QValidator::QValidator;
    // Zero means no limit, which is how a box starts out until pushText hands over maxLength from
    // the page's state.
    int limit = 0;
    mutable qsizetype known = 0; // the length of the box's text before the edit
    // With limit 10 and a 14-character text written by code, known is 14: a 15th character is
    // refused, deleting one is accepted and lowers known to 13, and typing back up to 14 is then
    // refused.
    State validate(QString &input, int &) const override
    {
        if (limit > 0 && input.size() > limit && input.size() > known)
            return Invalid;
        // Recorded on acceptance alone: a refused edit leaves the box's text as it was, so the
        // remembered length has to stay as well.
        known = input.size();
        return Acceptable;
    }
};

// The text reaches group boxes, line edits, labels and buttons; for another widget type it is
// silently dropped. The object name matters at run time too, because pushConditionPage finds the
// body widgets and the control to focus by name.
template <class T>
T *make(QWidget *parent, const char *name, const QString &text = QString())
{
    auto *w = new T(parent);
    w->setObjectName(QString::fromLatin1(name));
    if constexpr (std::is_same_v<T, QGroupBox>)
        w->setTitle(text);
    else if constexpr (std::is_same_v<T, QLineEdit> || std::is_same_v<T, QLabel> || std::is_same_v<T, QPushButton>)
        w->setText(text);
    return w;
}

QComboBox *makeCombo(QWidget *parent, const char *name)
{
    auto *c = make<QComboBox>(parent, name);
    c->setEditable(true);
    // Without this, pressing Enter would add the typed text as a new row, and pullCombo would then
    // carry that row into the page's state.
    c->setInsertPolicy(QComboBox::NoInsert);
    // The completer belongs to the line edit that setEditable creates, so it can be removed only
    // after that call. With it gone, the box does not finish a typed text by itself.
    c->setCompleter(nullptr);
    return c;
}

void paintField(QWidget *w)
{
    QPalette pal = w->palette();
    pal.setColor(QPalette::Base, kFieldColour);
    w->setPalette(pal);
}

// A blank opaque panel laid over a group.
QFrame *makeCover(QWidget *parent, const char *name)
{
    auto *f = make<QFrame>(parent, name);
    f->setAutoFillBackground(true);
    f->setFrameShape(QFrame::NoFrame);
    return f;
}

// A control's own enabled state; a cover disabling its group does not count.
bool ownEnabled(const QWidget *w)
{
    // Qt sets this attribute on a widget that was disabled itself, not on one that is disabled
    // through its parent. isEnabled() would read false beneath a cover, and the next push would
    // then leave the control disabled after the cover is gone.
    return !w->testAttribute(Qt::WA_ForceDisabled);
}

// Writes the state in a fixed order: rows, then index, then text. Refilling the rows moves the
// current index, and setting the index replaces the edit text, so a different order would lose
// what the state holds.
void pushCombo(QComboBox *box, const ComboState &s)
{
    const QSignalBlocker block(box);
    QStringList rows;
    for (int i = 0; i < box->count(); ++i)
        rows << box->itemText(i);
    // The rows are rebuilt only when they differ, as a push follows each routed event and usually
    // finds the same list.
    if (rows != s.rows) {
        box->clear();
        box->addItems(s.rows);
    }
    box->setCurrentIndex(s.index);
    // Index -1 empties the edit field, so a typed text such as "abc" that belongs to no row has to
    // be put back here.
    if (box->currentText() != s.text)
        box->setEditText(s.text);
    box->setEnabled(s.enabled);
}

void pullCombo(const QComboBox *box, ComboState &s)
{
    s.rows.clear();
    for (int i = 0; i < box->count(); ++i)
        s.rows << box->itemText(i);
    s.index = box->currentIndex();
    s.text = box->currentText();
    s.enabled = ownEnabled(box);
}

// Brings a line edit in line with its state. An equal text is not written again, because setText
// moves the cursor to the end and this runs after each typed character.
void pushText(QLineEdit *box, const TextBoxState &s)
{
    const QSignalBlocker block(box);
    if (box->text() != s.text)
        box->setText(s.text);
    // validator() returns a const pointer, hence the cast. The length is stored after setText so
    // that a text written by code counts as accepted even when it exceeds the limit.
    if (auto *v = const_cast<TypingLimit *>(dynamic_cast<const TypingLimit *>(box->validator()))) {
        v->limit = s.maxLength;
        v->known = s.text.size();
    }
    box->setEnabled(s.enabled);
}

// Reads back text and enabled state but not maxLength, which lives in the page's state alone and
// has to survive the pull.
void pullText(const QLineEdit *box, TextBoxState &s)
{
    s.text = box->text();
    s.enabled = ownEnabled(box);
}

// The page's text boxes with the state each shows.
std::array<std::pair<QLineEdit *, Box>, 7> textBoxesOf(const Form3 &f)
{
    // The pointers are copied when this is called, so the boxes must have been created by then.
    // The Box value is the key that ConditionPage::box and writeText take.
    return {{{f.Text4, Box::Text4},
             {f.Text14, Box::Text14},
             {f.Text16, Box::Text16},
             {f.Text17, Box::Text17},
             {f.Text18, Box::Text18},
             {f.Text19, Box::Text19},
             {f.Text20, Box::Text20}}};
}

// The page's combo boxes with the state each shows.
std::array<std::pair<QComboBox *, ComboState *>, 6> combosOf(const Form3 &f, ConditionPage &m)
{
    // The state pointers lead into m itself, so pullCombo and pushCombo work directly on the page
    // and not on a copy.
    return {{{f.Combo6, &m.Combo6},
             {f.Combo2, &m.Combo2},
             {f.Combo4, &m.Combo4},
             {f.Combo5, &m.Combo5},
             {f.Combo7, &m.Combo7},
             {f.Combo8, &m.Combo8}}};
}

} // namespace

// Creates the controls, fixes their stacking and connects their signals. Frame33, Frame34, Frame35
// and their boxes get no geometry here; pushConditionPage places them from the state's fieldRow.
void Form3::buildConditionPage(QFrame *page)
{
    ConditionPage &m = *conditionPage;

    // The page cover lies over everything but the Condition frame.
    Picture5 = makeCover(page, "Picture5");
    // The size is taken once from the page, so the page must have its final size before this runs.
    Picture5->setGeometry(0, 0, page->width(), page->height());
    // As a child of Picture5 the hint disappears with the cover, whatever its own visible flag
    // says.
    Label26 = make<QLabel>(Picture5, "Label26",
                           QStringLiteral("Select condition then click Add to add attributes and conjunction operator "
                                          "to the Expression list or Click Edit in Expression list to Edit the "
                                          "expression"));
    Label26->setWordWrap(true);
    Label26->setAlignment(Qt::AlignCenter);
    {
        QFont f = Label26->font();
        f.setItalic(true);
        Label26->setFont(f);
        QPalette pal = Label26->palette();
        pal.setColor(QPalette::WindowText, Qt::gray);
        Label26->setPalette(pal);
    }
    Label26->setGeometry(twr(600, 2400, 6300, 1200));

    Frame24 = make<QGroupBox>(page, "Frame24", QStringLiteral("Condition"));
    Frame24->setGeometry(twr(60, 0, 2700, 660));
    Combo6 = makeCombo(Frame24, "Combo6");
    Combo6->setGeometry(twr(120, 240, 2460, 330));

    // ---- Statement ----
    Frame37 = make<QGroupBox>(page, "Frame37", QStringLiteral("Statement"));
    Frame37->setGeometry(twr(60, 720, 7455, 1680));
    // The fields sit in a body widget of their own, beside the cover Picture7 in the same frame.
    // pushConditionPage can therefore disable the body without disabling the cover, and it finds
    // the body by this name.
    auto *statement = make<QWidget>(Frame37, "Frame37Body");
    statement->setGeometry(0, 0, Frame37->width(), Frame37->height());

    Frame25 = make<QGroupBox>(statement, "Frame25", QStringLiteral("Attribute"));
    Frame25->setGeometry(twr(120, 240, 4200, 660));
    Combo2 = makeCombo(Frame25, "Combo2");
    Combo2->setGeometry(twr(120, 240, 3360, 330));
    Command7 = make<QPushButton>(Frame25, "Command7", QStringLiteral("..."));
    Command7->setGeometry(twr(3540, 240, 540, 330));

    Frame33 = make<QGroupBox>(statement, "Frame33", QStringLiteral("Op#"));
    Text14 = make<QLineEdit>(Frame33, "Text14");
    Frame34 = make<QGroupBox>(statement, "Frame34", QStringLiteral("Assignment"));
    Combo4 = makeCombo(Frame34, "Combo4");
    Frame35 = make<QGroupBox>(statement, "Frame35", QStringLiteral("Value"));
    Text4 = make<QLineEdit>(Frame35, "Text4");
    // The layouts hide a group by laying another over it: each must cover
    // what lies beneath, caption and frame line too.
    for (QGroupBox *g : {Frame33, Frame34, Frame35})
        g->setAutoFillBackground(true);

    // The two function forms span the whole field row.
    const int rowLeft = 120, rowTop = 960, rowWidth = 5880, rowHeight = 660;
    // The origin 120, 960 is repeated in pushConditionPage for the three plain groups; both places
    // must agree or these forms no longer cover them.
    Frame9 = make<QFrame>(statement, "Frame9");
    Frame9->setAutoFillBackground(true);
    Frame9->setGeometry(twr(rowLeft, rowTop, rowWidth, rowHeight));
    Frame6 = make<QFrame>(statement, "Frame6");
    Frame6->setAutoFillBackground(true);
    Frame6->setGeometry(twr(rowLeft, rowTop, rowWidth, rowHeight));
    struct Group {
        QGroupBox **frame;
        const char *name;
        const char *caption;
        QWidget **box;
        const char *boxName;
        bool combo;
    };
    // Splits the 5880 units of the row evenly among the groups and stores the new widgets through
    // the given slots. Four groups get 1470 units each: frames at 0, 1470, 2940 and 4410, 1410
    // wide to leave a gap of 60, with boxes 1170 wide for a margin of 120 on both sides.
    auto lay = [this](QFrame *parent, std::initializer_list<Group> groups) {
        const int width = 5880 / int(groups.size());
        int left = 0;
        for (const Group &g : groups) {
            *g.frame = make<QGroupBox>(parent, g.name, QString::fromLatin1(g.caption));
            (*g.frame)->setGeometry(twr(left, 0, width - 60, 660));
            if (g.combo)
                *g.box = makeCombo(*g.frame, g.boxName);
            else
                *g.box = make<QLineEdit>(*g.frame, g.boxName);
            (*g.box)->setGeometry(twr(120, 240, width - 300, 330));
            left += width;
        }
    };
    lay(Frame6, {{&Frame29, "Frame29", "App UID", reinterpret_cast<QWidget **>(&Text16), "Text16", false},
                 {&Frame26, "Frame26", "Capability", reinterpret_cast<QWidget **>(&Text17), "Text17", false},
                 {&Frame27, "Frame27", "Assignment", reinterpret_cast<QWidget **>(&Combo7), "Combo7", true},
                 {&Frame28, "Frame28", "Value", reinterpret_cast<QWidget **>(&Text18), "Text18", false}});
    lay(Frame9, {{&Frame30, "Frame30", "Capability", reinterpret_cast<QWidget **>(&Text20), "Text20", false},
                 {&Frame31, "Frame31", "Assignment", reinterpret_cast<QWidget **>(&Combo8), "Combo8", true},
                 {&Frame32, "Frame32", "Value", reinterpret_cast<QWidget **>(&Text19), "Text19", false}});
    Command15 = make<QPushButton>(statement, "Command15", QStringLiteral("Add"));
    // The field row ends at 120 + 5880 = 6000, so a button starting at 6120 stays reachable
    // whichever form is showing.
    Command15->setGeometry(twr(6120, 1140, 1140, 360));
    // Stacking, lowest first: Attribute, Op#, Assignment, Value, Frame9, Frame6, Add.
    for (QWidget *w : std::initializer_list<QWidget *>{Frame25, Frame33, Frame34, Frame35, Frame9, Frame6, Command15})
        w->raise();
    Picture7 = makeCover(Frame37, "Picture7");
    // Starts below the caption and stays inside the border, so the group's title and frame line
    // remain visible while its fields are covered.
    Picture7->setGeometry(twr(30, 210, 7395, 1440));

    // ---- Operator ----
    Frame36 = make<QGroupBox>(page, "Frame36", QStringLiteral("Operator"));
    Frame36->setGeometry(twr(60, 2460, 7455, 780));
    auto *op = make<QWidget>(Frame36, "Frame36Body");
    op->setGeometry(0, 0, Frame36->width(), Frame36->height());
    Combo5 = makeCombo(op, "Combo5");
    Combo5->setGeometry(twr(120, 300, 2400, 330));
    Command14 = make<QPushButton>(op, "Command14", QStringLiteral("Add"));
    Command14->setGeometry(twr(2640, 285, 1140, 360));
    Picture8 = makeCover(Frame36, "Picture8");
    Picture8->setGeometry(twr(30, 210, 7395, 540));

    // ---- expression list and its edits ----
    Frame38 = make<QGroupBox>(page, "Frame38", QStringLiteral("Expression"));
    Frame38->setGeometry(twr(60, 3300, 5940, 3000));
    ListView7 = make<QTreeWidget>(Frame38, "ListView7");
    ListView7->setGeometry(twr(120, 240, 5700, 2640));
    // The second column holds the row's type as text. pullConditionPage reads it back from there
    // to tell operators from statements, so it carries data and is not mere display.
    ListView7->setHeaderLabels({QStringLiteral("Expression"), QStringLiteral("type")});
    ListView7->setRootIsDecorated(false);
    ListView7->header()->resizeSection(0, tw(5400));
    ListView7->setColumnWidth(1, 0);
    ListView7->setMouseTracking(true);
    // An item view receives its mouse events on the viewport, so a filter on the list itself would
    // miss them.
    ListView7->viewport()->installEventFilter(this);
    Frame39 = make<QGroupBox>(page, "Frame39");
    Frame39->setGeometry(twr(6060, 3300, 1455, 1620));
    Command18 = make<QPushButton>(Frame39, "Command18", QStringLiteral("Edit"));
    Command18->setGeometry(twr(120, 240, 1215, 360));
    Command17 = make<QPushButton>(Frame39, "Command17", QStringLiteral("Remove"));
    Command17->setGeometry(twr(120, 690, 1215, 360));
    Command16 = make<QPushButton>(Frame39, "Command16", QStringLiteral("Clear"));
    Command16->setGeometry(twr(120, 1140, 1215, 360));

    // Page stacking: the lists and buttons, then the statement and operator
    // groups, the page cover, and the Condition frame on top of it all.
    for (QWidget *w : std::initializer_list<QWidget *>{Frame38, Frame39, Frame36, Frame37, Picture5, Frame24})
        w->raise();

    for (QLineEdit *t : {Text4, Text14, Text16, Text17, Text18, Text19, Text20}) {
        // The box is the validator's parent and deletes it. pushText finds it again through the
        // box and sets its limit.
        t->setValidator(new TypingLimit(t));
        paintField(t);
    }
    for (QComboBox *c : {Combo2, Combo4, Combo5, Combo6, Combo7, Combo8})
        paintField(c);
    paintField(ListView7);

    // ---- routing ----
    auto route = [this](auto handler) { return [this, handler] { onConditionPage(handler); }; };
    // Uses activated, which Qt sends for a choice by the user and not for setCurrentIndex, so a
    // push cannot start the click handler again. It also comes when the current row is chosen once
    // more.
    auto chosen = [this](QComboBox *box, ComboState ConditionPage::*state, auto click) {
        connect(box, &QComboBox::activated, this, [this, box, state, click](int row) {
            // This runs after the pull, so the chosen row and its text are in the state before
            // click looks at them.
            onConditionPage([&](ConditionPage &p) {
                (p.*state).index = row;
                (p.*state).text = box->itemText(row);
                click(p);
            });
        });
    };
    chosen(Combo6, &ConditionPage::Combo6, [](ConditionPage &p) { p.Combo6_Click(); });
    chosen(Combo2, &ConditionPage::Combo2, [](ConditionPage &p) { p.Combo2_Click(); });
    chosen(Combo4, &ConditionPage::Combo4, [](ConditionPage &p) { p.Combo4_Click(); });
    // These three have nothing to do on a choice, but the round trip still stores the chosen row
    // in the page's state.
    for (auto [box, state] : {std::pair{Combo5, &ConditionPage::Combo5}, std::pair{Combo7, &ConditionPage::Combo7},
                              std::pair{Combo8, &ConditionPage::Combo8}})
        chosen(box, state, [](ConditionPage &) {});
    // Typing into a combo box: Combo6 and Combo2 have handlers; the others
    // only lose their row.
    connect(Combo6->lineEdit(), &QLineEdit::textEdited, this,
            [this](const QString &t) { onConditionPage([&](ConditionPage &p) { p.Combo6_Change(t); }); });
    connect(Combo2->lineEdit(), &QLineEdit::textEdited, this,
            [this](const QString &t) { onConditionPage([&](ConditionPage &p) { p.Combo2_Change(t); }); });
    // A typed text loses its row even if it equals one: index becomes -1 and the text stands
    // alone. textEdited is sent for typing and not for writes by code, so pushCombo does not come
    // back here.
    for (auto [box, state] : {std::pair{Combo4, &ConditionPage::Combo4}, std::pair{Combo5, &ConditionPage::Combo5},
                              std::pair{Combo7, &ConditionPage::Combo7}, std::pair{Combo8, &ConditionPage::Combo8}})
        connect(box->lineEdit(), &QLineEdit::textEdited, this, [this, state](const QString &t) {
            onConditionPage([&](ConditionPage &p) {
                (p.*state).index = -1;
                (p.*state).text = t;
            });
        });
    const auto boxes = textBoxesOf(*this);
    for (auto [edit, b] : boxes) {
        const Box which = b;
        // The new text goes through writeText, so the page can react to it; pushText then shows
        // whatever the state holds afterwards.
        connect(edit, &QLineEdit::textEdited, this,
                [this, which](const QString &t) { onConditionPage([&](ConditionPage &p) { p.writeText(which, t); }); });
    }
    connect(Command7, &QPushButton::clicked, this, route([](ConditionPage &p) { p.Command7_Click(); }));
    connect(Command14, &QPushButton::clicked, this, route([](ConditionPage &p) { p.Command14_Click(); }));
    connect(Command15, &QPushButton::clicked, this, route([](ConditionPage &p) { p.Command15_Click(); }));
    connect(Command16, &QPushButton::clicked, this, route([](ConditionPage &p) { p.Command16_Click(); }));
    connect(Command17, &QPushButton::clicked, this, route([](ConditionPage &p) { p.Command17_Click(); }));
    connect(Command18, &QPushButton::clicked, this, route([](ConditionPage &p) { p.Command18_Click(); }));
    // The clicked item is not passed on; the handler sees it through the selected row that
    // pullConditionPage reads from the list.
    connect(ListView7, &QTreeWidget::itemClicked, this, route([](ConditionPage &p) { p.ListView7_ItemClick(); }));
    connect(ListView7, &QTreeWidget::itemDoubleClicked, this,
            route([](ConditionPage &p) { p.ListView7_DblClick(); }));

    m.host = host;
}

// Rebuilds the state from the controls before a handler runs. What the controls cannot tell is
// left as the last handler set it: fieldRow, the text limits, the list's tooltip and a pending
// focus request.
void Form3::pullConditionPage()
{
    ConditionPage &m = *conditionPage;
    // Taken over again on each pull, so a host set after the page was built still reaches the
    // state.
    m.host = host;
    for (auto [box, state] : combosOf(*this, m))
        pullCombo(box, *state);
    const auto boxes = textBoxesOf(*this);
    for (auto [edit, b] : boxes)
        pullText(edit, m.box(b));
    m.ListView7.items.clear();
    m.ListView7.selected = 0;
    for (int i = 0; i < ListView7->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = ListView7->topLevelItem(i);
        // A type text of "2", with or without spaces around it, makes an operator; anything else,
        // an empty text included, makes a statement.
        m.ListView7.items.append({item->text(0), item->text(1).trimmed() == QLatin1String("2")
                                                       ? ExpressionItem::Type::Operator
                                                       : ExpressionItem::Type::Statement});
        // Selection counts from one and 0 means none: the third row, i = 2, gives 3. If several
        // rows are selected, the first one counts.
        if (item->isSelected() && !m.ListView7.selected)
            m.ListView7.selected = i + 1;
    }
    m.Command14 = Command14->text();
    m.Command15 = Command15->text();
    m.Command18 = Command18->text();
    m.Command16Enabled = ownEnabled(Command16);
    m.Command17Enabled = ownEnabled(Command17);
    m.Command18Enabled = ownEnabled(Command18);
    // isHidden tells the control's own flag. isVisible would be false for everything while the
    // page or window is not showing, and the flags in the state would be lost.
    m.Picture5Visible = !Picture5->isHidden();
    m.Label26Visible = !Label26->isHidden();
    m.Picture7Visible = !Picture7->isHidden();
    m.Picture8Visible = !Picture8->isHidden();
    m.Frame6Visible = !Frame6->isHidden();
    m.Frame9Visible = !Frame9->isHidden();
    m.Frame26Caption = Frame26->title();
    m.Frame30Caption = Frame30->title();
}

// Shows the state on the controls. Contents come first, then geometry, covers and enabled states,
// and the focus last, since it depends on which controls ended up enabled.
void Form3::pushConditionPage()
{
    ConditionPage &m = *conditionPage;
    for (auto [box, state] : combosOf(*this, m))
        pushCombo(box, *state);
    const auto boxes = textBoxesOf(*this);
    for (auto [edit, b] : boxes)
        pushText(edit, m.box(b));

    {
        const QSignalBlocker block(ListView7);
        // An unchanged list keeps its items; a difference in count, text or type rebuilds it from
        // scratch.
        bool same = ListView7->topLevelItemCount() == m.ListView7.count();
        for (int i = 0; same && i < m.ListView7.count(); ++i) {
            const QTreeWidgetItem *item = ListView7->topLevelItem(i);
            same = item->text(0) == m.ListView7.items.at(i).text && item->text(1) == m.ListView7.items.at(i).typeText();
        }
        if (!same) {
            ListView7->clear();
            for (const ExpressionItem &e : m.ListView7.items) {
                auto *item = new QTreeWidgetItem(ListView7, QStringList{e.text, e.typeText()});
                item->setBackground(0, kFieldColour);
            }
        }
        ListView7->clearSelection();
        // With nothing selected the index is 0 - 1 = -1, for which topLevelItem returns null, so
        // the list stays without a selection.
        if (QTreeWidgetItem *item = ListView7->topLevelItem(m.ListView7.selected - 1)) {
            ListView7->setCurrentItem(item);
            item->setSelected(true);
        }
        ListView7->setToolTip(m.ListView7ToolTip);
    }

    Command14->setText(m.Command14);
    Command15->setText(m.Command15);
    Command18->setText(m.Command18);
    Command16->setEnabled(m.Command16Enabled);
    Command17->setEnabled(m.Command17Enabled);
    Command18->setEnabled(m.Command18Enabled);
    Frame26->setTitle(m.Frame26Caption);
    Frame30->setTitle(m.Frame30Caption);

    const FieldRowLayout &l = m.fieldRow;
    const int rowLeft = 120, rowTop = 960;
    // The lefts in fieldRow are relative to the row, so a Frame33Left of 0 puts the group at 120
    // within the body widget.
    Frame33->setGeometry(twr(rowLeft + l.Frame33Left, rowTop, l.Frame33Width, 660));
    Text14->setGeometry(twr(120, 240, l.Frame33Width - 240, 330));
    Frame34->setGeometry(twr(rowLeft + l.Frame34Left, rowTop, l.Frame34Width, 660));
    Combo4->setGeometry(twr(120, 240, l.Combo4Width, 330));
    Frame35->setGeometry(twr(rowLeft + l.Frame35Left, rowTop, l.Frame35Width, 660));
    Text4->setGeometry(twr(120, 240, l.Text4Width, 330));

    // A cover is raised over its group, and the group beneath takes neither
    // mouse nor keyboard while it shows.
    auto cover = [](QFrame *panel, QWidget *beneath, bool visible) {
        panel->setVisible(visible);
        if (visible)
            panel->raise();
        // Disables the controls through their parent, leaving their own flags alone; ownEnabled
        // relies on this at the next pull.
        beneath->setEnabled(!visible);
    };
    Frame6->setVisible(m.Frame6Visible);
    Frame9->setVisible(m.Frame9Visible);
    cover(Picture7, Frame37->findChild<QWidget *>(QStringLiteral("Frame37Body")), m.Picture7Visible);
    cover(Picture8, Frame36->findChild<QWidget *>(QStringLiteral("Frame36Body")), m.Picture8Visible);
    // Frame24 is left out on purpose of these: Combo6 has to stay usable while the page cover
    // shows.
    for (QWidget *w : std::initializer_list<QWidget *>{Frame37, Frame36, Frame38, Frame39})
        w->setEnabled(!m.Picture5Visible);
    Picture5->setVisible(m.Picture5Visible);
    Label26->setVisible(m.Label26Visible);
    // Picture5 spans the whole page, the place of Frame24 included, so the Condition frame has to
    // lie above it.
    Frame24->raise();

    // A focus request is the object name of a control and is used once. It is cleared even if the
    // control was missing, disabled or not showing, so it cannot take the focus after a later
    // event.
    if (!m.focus.isEmpty()) {
        if (QWidget *w = Picture4[5]->findChild<QWidget *>(m.focus); w && isVisible() && w->isEnabled())
            w->setFocus();
        if (m.Text4SelectAll && m.focus == QLatin1String("Text4"))
            Text4->selectAll();
        m.focus.clear();
        m.Text4SelectAll = false;
    }
}

// The single path for events: controls to state, handler, state to controls. A handler should
// change the state alone, because the push overwrites what it wrote directly to the controls shown
// from that state.
void Form3::onConditionPage(const std::function<void(ConditionPage &)> &handler)
{
    pullConditionPage();
    handler(*conditionPage);
    pushConditionPage();
}

// Saving takes the same round trip, so the statement is built from what the controls hold now, and
// changes the page makes while saving are shown. The handler runs before onConditionPage returns,
// so line is filled by then.
QString Form3::SaveConditionBlockData()
{
    QString line;
    onConditionPage([&line](ConditionPage &p) { line = p.SaveConditionBlockData(); });
    return line;
}
