#include "ui/edit/EditForm.h"

#include "app/CenterForm.h"
#include "platform/Accessibility.h"
#include "platform/Dialogs.h"
#include "platform/Fonts.h"
#include "platform/Services.h"
#include "platform/Twips.h"
#include "platform/Yield.h"
#include "store/RecordStore.h"
#include "ui/edit/ActionButton.h"
#include "ui/edit/DataBox.h"
#include "ui/edit/RecordSaving.h"
#include "ui/help/HelpForm.h"
#include "ui/main/LineClick.h"
#include "ui/widgets/ResultLineDelegate.h"
#include "ui/widgets/ResultListModel.h"
#include "ui/widgets/ResultListView.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRadioButton>

#include <cmath>
#include <limits>

namespace {
// Designed client area of the window, in twips; its place is replaced by
// centring when the window loads.
constexpr double kClientWidth = 6690, kClientHeight = 5940;

const QString kErrorTitle = QStringLiteral("Error");

// A control's rectangle in pixels, kept inside its window (or the frame)
// where the rules end it a fraction of a pixel beyond.
void place(QWidget *w, const EditLayout::Rect &r)
{
    w->setGeometry(EditLayout::pixelRect(r, w->parentWidget()->size(), Twips::perPixel()));
}

QFont boldFont()
{
    return Fonts::controlFont(true);
}
}

EditForm::EditForm(RecordStore &store, QWidget *mainWindow)
    : QWidget(nullptr)
    , m_store(store)
    , m_mainWindow(mainWindow)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Edit Data Form"));
    // A window of its own for screen readers, not a part of another one.
    Accessibility::setRole(this, QAccessible::Window);
    createControls();
    giveMinimumHeight();
    resize(Twips::toPixels(kClientWidth), Twips::toPixels(kClientHeight));
    Form_Load();
}

EditForm::~EditForm()
{
    // Taking the controls down moves the focus; the buttons are gone by then.
    disconnect(m_focusWatch);
}

void EditForm::createControls()
{
    const QFont bold = boldFont();

    Frame1 = new QGroupBox(QStringLiteral("Operation"), this);
    Frame1->setFont(bold);
    Option1 = new QRadioButton(QStringLiteral("Add"), Frame1);
    Option2 = new QRadioButton(QStringLiteral("Edit"), Frame1);
    Option3 = new QRadioButton(QStringLiteral("Delete"), Frame1);
    for (QRadioButton *o : {Option1, Option2, Option3})
        o->setFont(bold);

    List1 = new ResultListView(this);
    m_listModel = new ResultListModel(this);
    List1->setModel(m_listModel);
    List1->setItemDelegate(new ResultLineDelegate(List1));
    List1->setSelectionMode(QAbstractItemView::SingleSelection);
    List1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    List1->setUniformItemSizes(true);
    List1->setAccessibleName(QStringLiteral("Records"));

    Label1 = new QLabel(QStringLiteral("Handle"), this);
    Text1 = new QLineEdit(this);
    // No limit of its own: a handle read from the file may be of any length.
    Text1->setMaxLength(std::numeric_limits<int>::max());
    Label2 = new QLabel(QStringLiteral("Data"), this);
    Text2 = new DataBox(this);
    for (QLabel *l : {Label1, Label2}) {
        l->setFont(bold);
        l->setAlignment(Qt::AlignRight | Qt::AlignTop);
    }
    // Screen readers name the boxes by their labels.
    Label1->setBuddy(Text1);
    Label2->setBuddy(Text2);
    Text1->setAccessibleName(Label1->text());
    Text2->setAccessibleName(Label2->text());

    Command1 = new ActionButton(QStringLiteral("&Add"), this);
    Command3 = new QPushButton(QStringLiteral("&Help"), this);
    Command2 = new QPushButton(QStringLiteral("&Close"), this);
    for (QPushButton *b : {Command1, Command3, Command2}) {
        b->setFont(bold);
        // A button that has the focus takes Enter itself; from anywhere
        // else Enter goes to the default button (keyPressEvent).
        b->setAutoDefault(true);
    }
    Command1->setDefault(true);
    // Enter presses the action button from everywhere but another button,
    // which takes Enter itself while it has the focus; so the action button
    // is drawn as the default one whenever no other button has the focus.
    // (Outside a dialog, a button that loses the focus drops that look.)
    m_focusWatch = connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        Command1->setDefault(now != Command2 && now != Command3);
    });

    const EditLayout::Controls &c = m_layout;
    place(Frame1, c.Frame1);
    place(Option1, c.Option1);
    place(Option2, c.Option2);
    place(Option3, c.Option3);
    place(List1, c.List1);
    place(Label1, c.Label1);
    place(Text1, c.Text1);
    place(Label2, c.Label2);
    place(Text2, c.Text2);
    place(Command1, c.Command1);
    place(Command3, c.Command3);
    place(Command2, c.Command2);
    // The controls without a bold font take the window's, on each of them:
    // a desktop font set for all programs leaves the window as designed.
    Fonts::setOnControls(this, Fonts::controlFont());
    growCaptions();

    setTabOrder(List1, Text1);
    setTabOrder(Text1, Text2);
    setTabOrder(Text2, Command1);
    setTabOrder(Command1, Command2);
    setTabOrder(Command2, Option1);
    setTabOrder(Option1, Option2);
    setTabOrder(Option2, Option3);
    setTabOrder(Option3, Command3);

    connect(Option1, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            Option1_Click();
    });
    connect(Option2, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            Option2_Click();
    });
    connect(Option3, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            Option3_Click();
    });
    // Every click on a line runs the click steps, also on the line already
    // selected: it fills the boxes again with what the record holds.
    new LineClick(
        List1, [this] { return m_listChangingFromCode; }, [this] { List1_Click(); });
    connect(Text1, &QLineEdit::textChanged, this, &EditForm::Text1_Change);
    connect(Text2, &DataBox::changed, this, &EditForm::Text2_Change);
    connect(Command1, &QPushButton::clicked, this, &EditForm::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &EditForm::Command2_Click);
    connect(Command3, &QPushButton::clicked, this, &EditForm::Command3_Click);

    List1->installEventFilter(this);
    Text1->installEventFilter(this);
    Text2->installEventFilter(this);
}

// ---- Load and unload -------------------------------------------------------

void EditForm::Form_Load()
{
    Option1->setChecked(true);  // runs the Add option handler
    CenterForm(this);
    Text1->setText(QString());
    Text2->setText(QString());
    FillEditList();
    show();
    activateWindow();
    // Esc typed ahead may close the window while pending events run; it is
    // destroyed only once this load is over, and then takes no focus.
    setAttribute(Qt::WA_DeleteOnClose, false);
    if (!YieldGuard(this).yield())
        return;
    setAttribute(Qt::WA_DeleteOnClose, true);
    if (m_closed) {
        deleteLater();
        return;
    }
    Text1->setFocus(Qt::OtherFocusReason);
}

void EditForm::Form_Unload()
{
    if (m_mainWindow) {
        m_mainWindow->show();
        m_mainWindow->activateWindow();
    }
}

void EditForm::closeEvent(QCloseEvent *event)
{
    Form_Unload();
    event->accept();
    m_closed = true;
}

// ---- The list --------------------------------------------------------------

void EditForm::FillEditList()
{
    // Every record in store order; the lines are put together only when
    // they are drawn, so a refill costs the same whatever the count.
    // Records added at the end reach the list as lines added to it, the
    // others staying as they are drawn. The list is left as a refill
    // leaves it all the same: no line selected or current, and none drawn
    // as under the pointer until the pointer moves, as if it had left.
    const int linesBefore = m_listModel->lineCount();
    m_listChangingFromCode = true;
    m_listModel->setEveryLine(m_store.texts(), m_store.RecordCount());
    if (linesBefore > 0 && m_listModel->lineCount() > linesBefore) {
        QEvent left(QEvent::Leave);
        QCoreApplication::sendEvent(List1->viewport(), &left);
    }
    List1->selectionModel()->clear();
    m_listChangingFromCode = false;
    m_SelectedRecord = 0;
}

void EditForm::setListSelectionNone()
{
    m_listChangingFromCode = true;
    List1->selectionModel()->clear();
    m_listChangingFromCode = false;
    m_SelectedRecord = 0;
}

void EditForm::List1_Click()
{
    const QModelIndexList selected = List1->selectionModel()->selectedIndexes();
    m_SelectedRecord = selected.isEmpty() ? 0 : static_cast<qint16>(selected.first().row() + 1);

    // Slot 0 of the store is an empty text, so a line deselected by the user
    // empties the boxes.
    const auto handleOf = [this](qint16 n) { return n > 0 ? m_store.HandleText(n) : QString(); };
    const auto dataOf = [this](qint16 n) { return n > 0 ? m_store.DataText(n) : QString(); };

    switch (m_EditMode) {
    case ModeAdd:
        Text1->setEnabled(true);
        Text2->setEnabled(true);
        break;
    case ModeEdit:
        Text1->setText(handleOf(m_SelectedRecord));
        Text2->setText(dataOf(m_SelectedRecord));
        Text1->setEnabled(true);
        Text2->setEnabled(true);
        break;
    case ModeDelete:
        Text1->setText(handleOf(m_SelectedRecord));
        Text2->setText(dataOf(m_SelectedRecord));
        break;
    }
}

void EditForm::List1_GotFocus()
{
    if (m_EditMode != ModeAdd)
        return;
    setListSelectionNone();
    // In Add mode the list never keeps the focus: it goes to the box that
    // is to be filled next.
    if (Text1->text().isEmpty())
        Text1->setFocus(Qt::OtherFocusReason);
    else if (Text2->text().isEmpty())
        Text2->setFocus(Qt::OtherFocusReason);
    else
        Text1->setFocus(Qt::OtherFocusReason);
}

// ---- The options -----------------------------------------------------------
// The mode is set before the boxes are emptied: the change handlers that the
// emptying runs read it.

void EditForm::Option1_Click()
{
    Command1->setText(QStringLiteral("&Add"));
    Fonts::growToCaption(Command1);
    m_EditMode = ModeAdd;
    Text1->setEnabled(true);
    Text2->setEnabled(true);
    Text1->setText(QString());
    Text2->setText(QString());
}

void EditForm::Option2_Click()
{
    Command1->setText(QStringLiteral("&Replace"));
    Fonts::growToCaption(Command1);
    m_EditMode = ModeEdit;
    Text1->setEnabled(true);
    Text2->setEnabled(true);
    Text1->setText(QString());
    Text2->setText(QString());
}

void EditForm::Option3_Click()
{
    Command1->setText(QStringLiteral("&Delete"));
    Fonts::growToCaption(Command1);
    m_EditMode = ModeDelete;
    Text1->setText(QString());
    Text2->setText(QString());
    Text1->setEnabled(false);
    Text2->setEnabled(false);
}

// ---- The handle box's focus and the two boxes' changes --------------------

void EditForm::Text1_GotFocus()
{
    m_HandleActive = true;
}

void EditForm::Text1_LostFocus()
{
    m_HandleActive = false;
}

void EditForm::Text1_Change()
{
    if (m_EditMode == ModeAdd || m_EditMode == ModeEdit)
        m_HandleActive = true;
}

void EditForm::Text2_GotFocus()
{
    if (m_EditMode == ModeAdd || m_EditMode == ModeEdit)
        m_HandleActive = false;
}

void EditForm::Text2_Change()
{
    if (m_EditMode == ModeAdd || m_EditMode == ModeEdit)
        m_HandleActive = false;
}

bool EditForm::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::FocusIn) {
        if (watched == Text1)
            Text1_GotFocus();
        else if (watched == Text2)
            Text2_GotFocus();
        else if (watched == List1)
            List1_GotFocus();
    } else if (type == QEvent::FocusOut && watched == Text1) {
        Text1_LostFocus();
    }
    return QWidget::eventFilter(watched, event);
}

// ---- The buttons -----------------------------------------------------------

void EditForm::showError(const QString &text)
{
    Services::dialogs().message(this, text, kErrorTitle, Dialogs::Icon::None, Dialogs::Buttons::Ok);
}

bool EditForm::recordIsSelected()
{
    if (m_SelectedRecord >= 1 && m_SelectedRecord <= m_store.RecordCount())
        return true;
    showError(QStringLiteral("You must select a record in the list first."));
    return false;
}

void EditForm::Command1_Click()
{
    switch (m_EditMode) {
    case ModeAdd:
        addRecord();
        break;
    case ModeEdit:
        replaceRecord();
        break;
    case ModeDelete:
        deleteRecord();
        break;
    }
}

void EditForm::addRecord()
{
    if (Text1->text().isEmpty()) {
        showError(QStringLiteral("You must input a handle for the data."));
        return;
    }
    if (Text2->text().isEmpty()) {
        // Enter in the handle box moves on to the data box: a record can be
        // entered with the keyboard alone.
        if (m_HandleActive)
            Text2->setFocus(Qt::OtherFocusReason);
        else
            showError(QStringLiteral("You must input something in the data field."));
        return;
    }
    if (!m_store.AppendRecord(Text1->text(), Text2->text())) {
        showError(QStringLiteral("The list cannot hold more than 32767 records. "
                                 "Delete a record before you add another one."));
        return;
    }
    FillEditList();
    Text1->setText(QString());
    Text2->setText(QString());
    Text1->setFocus(Qt::OtherFocusReason);
    drawBeforeSaving();
    // A failed save is reported there; the record stays in the store and
    // the list, and the next save that succeeds writes it.
    saveAfterChange(m_store, this);
}

void EditForm::replaceRecord()
{
    if (Text1->text().isEmpty()) {
        showError(QStringLiteral("You must input a handle for the data."));
        return;
    }
    if (Text2->text().isEmpty()) {
        showError(QStringLiteral("You must input something in the data field."));
        return;
    }
    if (!recordIsSelected())
        return;
    m_store.ReplaceRecord(m_SelectedRecord, Text1->text(), Text2->text());
    FillEditList();
    setListSelectionNone();
    Text1->setText(QString());
    Text2->setText(QString());
    drawBeforeSaving();
    saveAfterChange(m_store, this);
}

void EditForm::deleteRecord()
{
    if (!recordIsSelected())
        return;
    m_store.DeleteRecord(m_SelectedRecord);
    FillEditList();
    setListSelectionNone();
    Text1->setText(QString());
    Text2->setText(QString());
    drawBeforeSaving();
    saveAfterChange(m_store, this);
}

void EditForm::drawBeforeSaving()
{
    // The save waits for the disk to hold the file; the window shows the
    // change first: what the change left to be drawn (the list's changed
    // lines and scroll bar, the emptied boxes, the focus, the button) is
    // drawn now, in one pass, rather than once the click is over. The list
    // is laid out already. The save itself still ends before the click
    // does, so nothing that comes after the click can find it pending.
    QCoreApplication::sendPostedEvents(window(), QEvent::UpdateRequest);
}

void EditForm::Command2_Click()
{
    if (m_mainWindow)
        m_mainWindow->show();
    close();  // unloads the window, which destroys it
}

void EditForm::Command3_Click()
{
    // The section that describes this window; the window stays as it is.
    ShowInstructions(QStringLiteral("     This form allows you to add data, edit"),
                     QStringLiteral("The main screen"));
}

void EditForm::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // The focus stays where it is.
        if (Command1->isEnabled() && Command1->isVisible())
            Command1->click();
        event->accept();
        return;
    case Qt::Key_Escape:
        Command2->click();
        event->accept();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

// ---- Resizing --------------------------------------------------------------

void EditForm::giveMinimumHeight()
{
    // A minimum of the client area: it holds whatever frame the window
    // manager draws.
    setMinimumHeight(static_cast<int>(std::ceil(EditLayout::MinimumClientHeight / Twips::perPixel())));
}

void EditForm::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    applyLayout();
}

void EditForm::applyLayout()
{
    EditLayout::layoutForClient(m_layout, Twips::fromPixels(width()), Twips::fromPixels(height()));

    const EditLayout::Controls &c = m_layout;
    place(Frame1, c.Frame1);
    place(Option2, c.Option2);
    place(Option3, c.Option3);
    place(List1, c.List1);
    place(Label1, c.Label1);
    place(Text1, c.Text1);
    place(Label2, c.Label2);
    place(Text2, c.Text2);
    place(Command1, c.Command1);
    place(Command3, c.Command3);
    place(Command2, c.Command2);
    growCaptions();
}

void EditForm::growCaptions()
{
    // A caption that the font on this machine makes wider than designed
    // grows its control from the same left and top rather than being cut.
    // Not the option frame: its width is the resize rule's at every width
    // the user gives the window, down to the narrowest, where its caption
    // is cut as the frame's edge passes it.
    for (QWidget *control : std::initializer_list<QWidget *>{Option1, Option2, Option3, Label1, Label2, Command1,
                                                             Command3, Command2})
        Fonts::growToCaption(control);
}
