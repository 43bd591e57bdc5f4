// The search window's behaviour: the search box's focus, key and change
// handlers, the options, the search itself and the result click.
#include "ui/main/MainForm.h"

#include "platform/Clipboard.h"
#include "store/RecordStore.h"
#include "ui/main/ResultLineDelegate.h"
#include "ui/main/ResultListModel.h"

#include <QCoreApplication>
#include <QEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QRadioButton>

#include <functional>

namespace {
// Hands a control's events to a handler of the form; the handler returns
// true when it has dealt with the event in place of the control.
class EventHook : public QObject
{
public:
    using Handler = std::function<bool(QEvent *)>;

    EventHook(QObject *watched, Handler handler)
        : QObject(watched)
        , m_handler(std::move(handler))
    {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override { return m_handler(event); }

private:
    Handler m_handler;
};
}

void MainForm::setUpSearch()
{
    m_results = new ResultListModel(this);
    List1->setModel(m_results);
    // Every line has the same height: the view lays out tens of thousands of
    // lines without asking each one for its size.
    List1->setUniformItemSizes(true);
    List1->setItemDelegate(new ResultLineDelegate(List1));

    // The notice shows its text from the start, also where the font on this
    // machine is wider than the box.
    lblNomatchesFound->setCursorPosition(0);

    new EventHook(Text1, [this](QEvent *event) {
        switch (event->type()) {
        case QEvent::FocusIn:
            Text1_GotFocus();
            break;
        case QEvent::FocusOut:
            Text1_LostFocus();
            break;
        case QEvent::KeyPress:
            Text1_KeyDown();
            break;
        default:
            break;
        }
        return false;
    });
    new EventHook(List1, [this](QEvent *event) {
        if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) {
            // The list's own copy key would put "handle: data" on the
            // clipboard over the data that selecting the line put there.
            const auto *key = static_cast<QKeyEvent *>(event);
            if (key->matches(QKeySequence::Copy)) {
                event->accept();
                return event->type() == QEvent::KeyPress;
            }
        }
        return event->type() == QEvent::KeyPress && selectFirstLineOnArrow(static_cast<QKeyEvent *>(event));
    });

    // The tab order is a ring; the search box is where it starts, so it takes
    // the focus when the window is first shown.
    Text1->setFocus();

    connect(Text1, &QLineEdit::textChanged, this, [this] { Text1_Change(); });
    for (QRadioButton *option : {Option1, Option2, Option3}) {
        connect(option, &QRadioButton::toggled, this, [this](bool checked) {
            if (checked)
                Option_Click();
        });
    }
    // The list's click is the user changing the selected line, with the
    // mouse or the keys; filling or clearing the list from code raises none.
    connect(List1->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (!m_fillingList)
            List1_Click();
    });
}

void MainForm::Text1_GotFocus()
{
    SearchTyping = -1;
}

void MainForm::Text1_KeyDown()
{
    SearchTyping = -1;
}

void MainForm::Text1_LostFocus()
{
    SearchTyping = 0;
}

void MainForm::Text1_Change()
{
    if (SearchTyping)
        SearchRecords();
    showNoticeIfNoMatches();
}

void MainForm::Option_Click()
{
    SearchRecords();
}

RecordSearch::Field MainForm::selectedField() const
{
    if (Option3->isChecked())
        return RecordSearch::Field::Both;
    if (Option2->isChecked())
        return RecordSearch::Field::Data;
    return RecordSearch::Field::Handle;
}

void MainForm::SearchRecords()
{
    // The whole text, blanks included.
    const QString text = Text1->text();
    QList<qint16> found;
    // Nothing can select another option while the search runs, so the
    // option read here is the one in force for every record.
    if (!text.isEmpty())
        found = m_search.find(text, selectedField());
    // Clearing and refilling happen in one go, so the view lays out and
    // draws the list once.
    m_fillingList = true;
    m_results->setLines(m_store.handleSlots(), m_store.dataSlots(), std::move(found));
    m_fillingList = false;
    showNoticeIfNoMatches();
}

void MainForm::showNoticeIfNoMatches()
{
    lblNomatchesFound->setVisible(m_results->lineCount() == 0 && !Text1->text().isEmpty());
}

void MainForm::List1_Click()
{
    const QModelIndexList selected = List1->selectionModel()->selectedIndexes();
    if (selected.isEmpty())
        return;
    const qint16 n = m_search.findResultLine(m_results->line(selected.first().row()));
    if (n == 0)
        return;
    // The record is chosen before other handlers get a chance to run.
    const QString data = m_store.DataText(n);
    Clipboard::clear();
    QCoreApplication::processEvents();
    Clipboard::setText(data);
}

bool MainForm::selectFirstLineOnArrow(const QKeyEvent *event)
{
    // With no line selected, the first arrow key selects the line that has
    // the keyboard focus (the first one when the list has just been entered)
    // instead of moving past it.
    if ((event->key() != Qt::Key_Down && event->key() != Qt::Key_Up)
        || (event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    if (m_results->lineCount() == 0 || List1->selectionModel()->hasSelection())
        return false;
    QModelIndex line = List1->currentIndex();
    if (!line.isValid())
        line = m_results->index(0);
    List1->selectionModel()->setCurrentIndex(line, QItemSelectionModel::ClearAndSelect);
    return true;
}
