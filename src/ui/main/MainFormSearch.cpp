// The search window's behaviour: the search box's focus, key and change
// handlers, the options, the search itself and the result click.
#include "ui/main/MainForm.h"

#include "app/AfterFirstPaint.h"
#include "platform/Clipboard.h"
#include "platform/Yield.h"
#include "store/RecordStore.h"
#include "ui/main/LineClick.h"
#include "ui/widgets/ClickThroughTip.h"
#include "ui/widgets/ResultLineDelegate.h"
#include "ui/widgets/ResultListModel.h"

#include <QApplication>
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
    // Once the list has been drawn after the window shows, what the first
    // key needs is readied (warmUpForNextKey).
    List1->viewport()->installEventFilter(this);

    // Until the user types, the box says what it is for, and where the
    // records come from.
    Text1->setPlaceholderText(SearchPlaceholder);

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
            // Esc empties the box, and so the list, as search boxes do.
            if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape
                && static_cast<QKeyEvent *>(event)->modifiers() == Qt::NoModifier && !Text1->text().isEmpty()) {
                Text1->clear();
                return true;
            }
            break;
        default:
            break;
        }
        return false;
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
    // The list's click: every change of the selected line by the user, with
    // the mouse or the keys, and every mouse click on a line, also on the one
    // already selected; filling or clearing the list from code raises none.
    new LineClick(
        List1, [this] { return m_fillingList; }, [this] { List1_Click(); });
}

void MainForm::Text1_GotFocus()
{
    SearchTyping = -1;
    // The window was drawn before it had the focus: the input method is
    // readied once the box is drawn with its text cursor, before the first
    // key.
    if (m_warmUp && !m_warmUpAfterPaint && !m_inputMethodReady)
        AfterFirstPaint::run(this, [this] {
            if (!m_inputMethodReady)
                readyInputMethod();
        });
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
    const RecordSearch::Field field = selectedField();
    if (!text.isEmpty()) {
        // A letter typed on to the last text can only leave out records.
        const LastSearch &last = m_lastSearch;
        if (last.field == field && last.generation == m_store.generation()
            && RecordSearch::extends(text, last.text)) {
            found = m_search.findWithin(last.records, last.text, text, field);
        } else {
            found = m_search.find(text, field);
        }
    }
    m_lastSearch = {text, field, m_store.generation(), found};
    // Clearing and refilling happen in one go, so the view lays out and
    // draws the list once.
    m_fillingList = true;
    m_results->setLines(m_store.texts(), std::move(found));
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
    const QPersistentModelIndex line = selected.first();
    const qint16 n = m_search.findResultLine(m_results->line(line.row()));
    if (n == 0)
        return;
    // The record is chosen before other handlers get a chance to run.
    const QString data = m_store.DataText(n);
    const quint64 copy = ++m_copiesBegun;
    Clipboard::clear();
    if (!YieldGuard(this).yield())
        return;
    // A key or click during the yield began a copy of another line, which
    // has put its own data there: this one is out of date and writes
    // nothing, so that the clipboard ends with the selected line's data.
    if (copy != m_copiesBegun)
        return;
    Clipboard::setText(data);
    showCopiedTip(line);
}

void MainForm::showCopiedTip(const QModelIndex &line)
{
    // Said where the user looks, for a moment, without a box to close and
    // without taking the focus. A line that a search let run meanwhile has
    // taken away has nowhere to show it.
    if (!line.isValid() || !List1->isVisible())
        return;
    const QRect rect = List1->visualRect(line).intersected(List1->viewport()->rect());
    if (rect.isEmpty())
        return;
    // The note lies over the lines below the copied one, which the user
    // may well click next: the clicks go through it.
    ClickThroughTip::showText(List1->viewport()->mapToGlobal(rect.bottomLeft()), CopiedTipText, List1->viewport(),
                              rect, CopiedTipMilliseconds);
}
