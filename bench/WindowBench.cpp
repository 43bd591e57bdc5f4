// What a user waits for at the window, in a large main window over the
// largest store: a real key event into the search box until the box and the
// list have finished drawing, the first keystroke after the program starts
// and after an Add, and "&Add" until the edit list is drawn again. Beside
// them the same keystroke in a plain list model a developer would write in
// a few lines, in the same window.
#include "Dataset.h"
#include "Figures.h"
#include "PaintClock.h"

#include "platform/Folders.h"
#include "store/RecordStore.h"
#include "store/ResultLine.h"
#include "ui/edit/DataBox.h"
#include "ui/edit/EditForm.h"
#include "ui/main/MainForm.h"
#include "ui/widgets/ResultLineDelegate.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPointer>
#include <QStaticText>
#include <QPushButton>
#include <QRadioButton>
#include <QStringListModel>
#include <QTemporaryDir>
#include <QTest>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <memory>
#include <vector>

namespace {
using Clock = PaintClock::Clock;

const QSize kLargeWindow(1600, 1000);

double seconds(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

void settle()
{
    PaintClock::paintsDone(Clock::now());
}

// One key going down and up in the window that has the focus, as the
// window system delivers it; returns when everything it changed is drawn.
// The key goes down, and everything it changed is drawn, before it comes
// up again, as when a user types (the release repaints the box's cursor).
// pressPasses, when given, receives the passes of drawing that the key
// going down took.
double typeKey(QWidget *window, char key, quint64 *pressPasses = nullptr)
{
    QWindow *native = window->windowHandle();
    const Qt::Key code = Qt::Key(Qt::Key_A + (key - 'a'));
    const Clock::time_point start = Clock::now();
    const quint64 before = PaintClock::paints();
    QTest::keyPress(native, code, Qt::NoModifier);
    PaintClock::paintsDone(start);
    if (pressPasses)
        *pressPasses = PaintClock::paints() - before;
    QTest::keyRelease(native, code, Qt::NoModifier);
    return seconds(start, PaintClock::paintsDone(start));
}

void makeActive(QWidget *window, QWidget *focus)
{
    window->show();
    window->activateWindow();
    QApplication::setActiveWindow(window);
    focus->setFocus();
    settle();
}

// Once what the window readies for the next key after it is drawn is done:
// a user's first key comes long after the few milliseconds that takes.
void warmedUp(MainForm &)
{
    // One step on the event loop's turn after the first drawing pass.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    settle();
}

// A program folder of its own, holding the given records as list.dat.
std::unique_ptr<QTemporaryDir> folderWithRecords(int records)
{
    auto dir = std::make_unique<QTemporaryDir>();
    RecordStore store;
    Dataset::fill(store, records);
    QFile file(dir->filePath(QStringLiteral("list.dat")));
    if (!file.open(QIODevice::WriteOnly) || file.write(store.serialize()) < 0)
        qFatal("cannot write the benchmark's record file");
    return dir;
}

// The search window over store, as the program makes it in folder (which
// it loads the record file of, if there is one), at the large size with
// "Both" on.
std::unique_ptr<MainForm> largeWindowIn(const QString &folder, RecordStore &store)
{
    Folders::setProgramFolderPathForTesting(folder);
    auto f = std::make_unique<MainForm>(store);
    f->resize(kLargeWindow);
    f->Option3->setChecked(true);
    return f;
}

MainForm *searchWindowOver(RecordStore &store)
{
    static QTemporaryDir emptyFolder;  // no list.dat to load over the store
    MainForm *f = largeWindowIn(emptyFolder.path(), store).release();
    makeActive(f, f->Text1);
    return f;
}

// The search window over the largest store, in a large window, "Both" on.
MainForm &largeSearchWindow()
{
    static MainForm *form = searchWindowOver(Dataset::store());
    return *form;
}

// The same over records of 2 KB each.
MainForm &largeSearchWindow2k()
{
    static MainForm *form = searchWindowOver(Dataset::largeStore());
    return *form;
}

// What drawing a list needs at least: a window of the list's window's
// size in which the list's viewport is filled and the rows it shows now
// are drawn from static texts prepared beforehand, each as the list draws
// it (the same text, cut to the row, at the same place).
class FloorWindow : public QWidget
{
public:
    explicit FloorWindow(QListView *list)
    {
        QWidget *top = list->window();
        resize(top->size());
        m_canvas = new Canvas(this);
        m_canvas->setGeometry(QRect(list->viewport()->mapTo(top, QPoint(0, 0)), list->viewport()->size()));
        m_canvas->font = list->font();
        m_canvas->base = list->palette().base();
        m_canvas->pen = list->palette().color(QPalette::Text);
        const auto *delegate = qobject_cast<const ResultLineDelegate *>(list->itemDelegate());
        const int margin = list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1;
        for (QModelIndex index = list->indexAt(QPoint(1, 1)); index.isValid();
             index = index.sibling(index.row() + 1, 0)) {
            const QRect rect = list->visualRect(index);
            if (rect.top() >= list->viewport()->height())
                break;
            QStyleOptionViewItem option;
            option.initFrom(list->viewport());
            option.rect = rect;
            option.font = list->font();
            option.widget = list;
            Canvas::Row row;
            row.text.setTextFormat(Qt::PlainText);
            row.text.setText(delegate ? delegate->drawnText(option, index) : index.data().toString());
            row.text.prepare(QTransform(), list->font());
            row.at = QPointF(rect.left() + margin, rect.top() + (rect.height() - row.text.size().height()) / 2);
            m_canvas->rows.append(row);
        }
        makeActive(this, m_canvas);
    }

    int rows() const { return int(m_canvas->rows.size()); }

    // One pass of drawing the floor; returns when it is on the window.
    double draw()
    {
        const Clock::time_point start = Clock::now();
        m_canvas->update();
        return seconds(start, PaintClock::paintsDone(start));
    }

private:
    class Canvas : public QWidget
    {
    public:
        using QWidget::QWidget;

        struct Row
        {
            QStaticText text;
            QPointF at;
        };
        QList<Row> rows;
        QFont font;
        QBrush base;
        QColor pen;

    protected:
        void paintEvent(QPaintEvent *) override
        {
            QPainter painter(this);
            painter.fillRect(rect(), base);
            painter.setFont(font);
            painter.setPen(pen);
            for (const Row &row : std::as_const(rows))
                painter.drawStaticText(row.at, row.text);
        }
    };

    Canvas *m_canvas = nullptr;
};

// What a first key finds of the processor's caches after other work (a
// window shown and readied, records saved): a buffer written and read
// again, so that what the next pass draws into and reads comes from
// further out. Four times the level-2 cache takes the core's own caches;
// twice the last-level cache takes them all, down to memory.
enum class CachesTaken { None, Core, All };

std::size_t cacheSize(int level, std::size_t otherwise)
{
    // As the processor gives it to this machine (a virtual one may be told
    // of less than the chip holds).
    QFile file(QStringLiteral("/sys/devices/system/cpu/cpu0/cache/index%1/size").arg(level));
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray text = file.readAll().trimmed();
        bool ok = false;
        const qint64 kilobytes = text.endsWith('K') ? text.chopped(1).toLongLong(&ok) : 0;
        if (ok && kilobytes > 0)
            return std::size_t(kilobytes) << 10;
    }
    return otherwise;
}

void takeCaches(CachesTaken taken)
{
    if (taken == CachesTaken::None)
        return;
    static const std::size_t core = 4 * cacheSize(2, std::size_t(1) << 20);
    static const std::size_t all = 2 * cacheSize(3, std::size_t(32) << 20);
    static std::vector<unsigned char> other(std::max(core, all));
    static unsigned char round = 0;
    ++round;
    const std::size_t size = taken == CachesTaken::Core ? core : all;
    for (std::size_t i = 0; i < size; i += 64)
        other[i] = static_cast<unsigned char>(other[i] + round);
    unsigned sum = 0;
    for (std::size_t i = 0; i < size; i += 64)
        sum += other[i];
    benchmark::DoNotOptimize(sum);
}

void measureFloor(benchmark::State &state, QListView *list, CachesTaken taken = CachesTaken::None)
{
    FloorWindow floor(list);
    for (auto _ : state) {
        takeCaches(taken);
        state.SetIterationTime(floor.draw());
    }
    state.counters["rows"] = floor.rows();
    floor.hide();
}

// Gives the focus back, when it ends, to the window and the widget that
// had it when it began.
class FocusKept
{
public:
    FocusKept()
        : m_window(QApplication::activeWindow())
        , m_focus(QApplication::focusWidget())
    {
    }
    ~FocusKept()
    {
        if (m_window)
            makeActive(m_window, m_focus ? m_focus.data() : m_window.data());
    }
    FocusKept(const FocusKept &) = delete;
    FocusKept &operator=(const FocusKept &) = delete;

private:
    QPointer<QWidget> m_window;
    QPointer<QWidget> m_focus;
};

// The floor of list as it is now, drawn as measureFloor draws it, into
// turns: what a figure's repetition takes before its own iterations, so
// that the two see the same moment of the machine's load. The floor is
// drawn as a block, not between the figure's iterations: drawn right
// before each of them, it leaves the caches to its own window and makes
// the figure some 10 % slower than a user's input finds it. Afterwards the
// window that was active gets the focus back where it had it.
void floorBeforeFigure(QListView *list, Figures::Turns &turns)
{
    const FocusKept focus;
    FloorWindow floor(list);
    // The first pass, the window's own first one, is not counted.
    floor.draw();
    for (int i = 0; i < 20; ++i)
        turns.floor(floor.draw());
    floor.hide();
}

// The same for the search window's list showing what text finds; the box
// is emptied again.
void listFloorBeforeFigure(MainForm &f, const QString &text, Figures::Turns &turns)
{
    const FocusKept focus;
    makeActive(&f, f.Text1);
    f.Text1->setText(text);
    settle();
    floorBeforeFigure(f.List1, turns);
    f.Text1->setText(QString());
    settle();
}

// The floor of the search window's list, showing what text finds: the
// rows that a key leaving text in the box shows.
void listFloor(benchmark::State &state, MainForm &f, CachesTaken taken = CachesTaken::None,
               const QString &text = QStringLiteral("e"))
{
    // The box searches as it changes only while it has the focus, which
    // an earlier floor's window took.
    makeActive(&f, f.Text1);
    f.Text1->setText(text);
    settle();
    if (f.List1->model()->rowCount() == 0)
        state.SkipWithError("the list shows nothing to draw");
    measureFloor(state, f.List1, taken);
    f.Text1->setText(QString());
    settle();
}

void rasterFloor(benchmark::State &state)
{
    listFloor(state, largeSearchWindow());
}
void rasterFloorAn(benchmark::State &state)
{
    listFloor(state, largeSearchWindow(), CachesTaken::None, QStringLiteral("an"));
}
void rasterFloor2k(benchmark::State &state)
{
    listFloor(state, largeSearchWindow2k());
}
void rasterFloor2kAn(benchmark::State &state)
{
    listFloor(state, largeSearchWindow2k(), CachesTaken::None, QStringLiteral("an"));
}
// The same floor with the processor's caches given to other work before
// each pass, its own or all of them: what a first key after start or after
// an Add can find, at best and at worst.
void rasterFloorCoreCold(benchmark::State &state)
{
    listFloor(state, largeSearchWindow(), CachesTaken::Core);
}
void rasterFloorMemoryCold(benchmark::State &state)
{
    listFloor(state, largeSearchWindow(), CachesTaken::All);
}
BENCHMARK(rasterFloor)->Iterations(20)->Apply(Figures::timedRepeatedly);
BENCHMARK(rasterFloorAn)->Iterations(20)->Apply(Figures::timedRepeatedly);
BENCHMARK(rasterFloor2k)->Iterations(20)->Apply(Figures::timedRepeatedly);
BENCHMARK(rasterFloor2kAn)->Iterations(20)->Apply(Figures::timedRepeatedly);
BENCHMARK(rasterFloorCoreCold)->Iterations(20)->Apply(Figures::timedRepeatedly);
BENCHMARK(rasterFloorMemoryCold)->Iterations(20)->Apply(Figures::timedRepeatedly);

// The search window's list drawn again, showing what "e" finds, rows it
// has drawn before: the list's own share of a keystroke, beside the floor.
void listRepaint(benchmark::State &state, MainForm &f, bool newRows = false)
{
    makeActive(&f, f.Text1);
    f.Text1->setText(QStringLiteral("e"));
    settle();
    for (auto _ : state) {
        if (newRows) {
            // A delegate that has drawn no row yet.
            QAbstractItemDelegate *old = f.List1->itemDelegate();
            f.List1->setItemDelegate(new ResultLineDelegate(f.List1));
            delete old;
        }
        const Clock::time_point start = Clock::now();
        f.List1->viewport()->update();
        state.SetIterationTime(seconds(start, PaintClock::paintsDone(start)));
    }
    f.Text1->setText(QString());
    settle();
}
void listRepaint(benchmark::State &state)
{
    listRepaint(state, largeSearchWindow());
}
void listRepaint2k(benchmark::State &state)
{
    listRepaint(state, largeSearchWindow2k());
}
// The same rows as if never drawn before: what most keystrokes draw.
void listRepaintNewRows(benchmark::State &state)
{
    listRepaint(state, largeSearchWindow(), true);
}
BENCHMARK(listRepaint)->Iterations(20)->Apply(Figures::timedRepeatedly);
BENCHMARK(listRepaintNewRows)->Iterations(20)->Apply(Figures::timedRepeatedly);
BENCHMARK(listRepaint2k)->Iterations(20)->Apply(Figures::timedRepeatedly);

// Types the key that turns before into before + key; the time of that key.
double timeKeystroke(QWidget *window, QLineEdit *box, const QString &before, char key)
{
    box->setText(before);
    settle();
    return typeKey(window, key);
}

// The plain version: every result line that contains the text, ignoring
// case, put into a QStringListModel, which a QListView with lines of one
// height shows, in a window of the same size with the box and the list where
// Brevlo has them.
class PlainWindow : public QWidget
{
public:
    explicit PlainWindow(const RecordStore &store)
        : m_store(store)
    {
        const MainForm &ours = largeSearchWindow();
        resize(ours.size());
        box = new QLineEdit(this);
        box->setGeometry(ours.Text1->geometry().translated(ours.centralWidget()->pos()));
        list = new QListView(this);
        list->setGeometry(ours.List1->geometry().translated(ours.centralWidget()->pos()));
        list->setUniformItemSizes(true);
        list->setModel(&m_model);
        connect(box, &QLineEdit::textChanged, this, [this](const QString &text) {
            QStringList lines;
            if (!text.isEmpty()) {
                for (int n = 1; n <= m_store.RecordCount(); ++n) {
                    const QString &h = m_store.HandleText(n);
                    const QString &d = m_store.DataText(n);
                    if (h.contains(text, Qt::CaseInsensitive) || d.contains(text, Qt::CaseInsensitive))
                        lines.append(resultLine(h, d));
                }
            }
            m_model.setStringList(lines);
        });
        makeActive(this, box);
    }

    QLineEdit *box = nullptr;
    QListView *list = nullptr;

private:
    const RecordStore &m_store;
    QStringListModel m_model;
};

PlainWindow &plainWindow()
{
    static PlainWindow *w = new PlainWindow(Dataset::store());
    return *w;
}

// "e" into the empty box: nearly every record; "n" after "a": fewer.
// Each repetition begins with the floor of the rows the key leaves, the
// two kept as taken in turns under inTurns.
void paintKeystroke(benchmark::State &state, MainForm &f, const QString &before, char key, const char *inTurns)
{
    Figures::Turns turns(inTurns);
    listFloorBeforeFigure(f, before + QLatin1Char(key), turns);
    makeActive(&f, f.Text1);
    quint64 passes = 0;
    for (auto _ : state) {
        f.Text1->setText(before);
        settle();
        quint64 pressPasses = 0;
        const double took = typeKey(&f, key, &pressPasses);
        state.SetIterationTime(took);
        passes += pressPasses;
        turns.figure(took);
    }
    state.counters["lines"] = f.List1->model()->rowCount();
    // Passes of drawing the key going down takes.
    state.counters["passes"] = benchmark::Counter(double(passes), benchmark::Counter::kAvgIterations);
    const double perKey = double(passes) / double(state.iterations());
    const double most = Figures::medianMs("mostPasses");
    Figures::recordMedian("mostPasses", std::isnan(most) ? perKey : std::max(most, perKey));
}

void plainKeystroke(benchmark::State &state, const QString &before, char key)
{
    PlainWindow &w = plainWindow();
    makeActive(&w, w.box);
    for (auto _ : state)
        state.SetIterationTime(timeKeystroke(&w, w.box, before, key));
    state.counters["lines"] = w.list->model()->rowCount();
}

void paintKeystrokeE(benchmark::State &state)
{
    paintKeystroke(state, largeSearchWindow(), QString(), 'e', "paintKeystrokeE/rasterFloor");
}
void paintKeystrokeAn(benchmark::State &state)
{
    paintKeystroke(state, largeSearchWindow(), QStringLiteral("a"), 'n', "paintKeystrokeAn/rasterFloorAn");
}
void paintKeystroke2kE(benchmark::State &state)
{
    paintKeystroke(state, largeSearchWindow2k(), QString(), 'e', "paintKeystroke2kE/rasterFloor2k");
}
void paintKeystroke2kAn(benchmark::State &state)
{
    paintKeystroke(state, largeSearchWindow2k(), QStringLiteral("a"), 'n', "paintKeystroke2kAn/rasterFloor2kAn");
}
void plainKeystrokeE(benchmark::State &state)
{
    plainKeystroke(state, QString(), 'e');
}
void plainKeystrokeAn(benchmark::State &state)
{
    plainKeystroke(state, QStringLiteral("a"), 'n');
}
BENCHMARK(paintKeystrokeE)->Iterations(20)->Apply(Figures::timedRepeatedly);
BENCHMARK(paintKeystrokeAn)->Iterations(20)->Apply(Figures::timedRepeatedly);
BENCHMARK(paintKeystroke2kE)->Iterations(10)->Apply(Figures::timedRepeatedly);
BENCHMARK(paintKeystroke2kAn)->Iterations(10)->Apply(Figures::timedRepeatedly);
BENCHMARK(plainKeystrokeE)->Iterations(5)->Apply(Figures::timedRepeatedly);
BENCHMARK(plainKeystrokeAn)->Iterations(5)->Apply(Figures::timedRepeatedly);

// The program started afresh over the largest record file: the main window
// loads it, shows at the large size with "Both" on, and once it has drawn
// "e" is typed, timed after keysBefore untimed ones, each followed by
// emptying the box. Given inTurns, each repetition begins with the floor
// the figure is held against (rasterFloor's), the two kept as taken in
// turns.
void keystrokeAfterStart(benchmark::State &state, int keysBefore, const char *inTurns = nullptr)
{
    const std::unique_ptr<QTemporaryDir> folder = folderWithRecords(Dataset::kRecords);
    Figures::Turns turns(inTurns ? inTurns : "");
    if (inTurns)
        listFloorBeforeFigure(largeSearchWindow(), QStringLiteral("e"), turns);
    for (auto _ : state) {
        RecordStore store;
        const std::unique_ptr<MainForm> f = largeWindowIn(folder->path(), store);
        makeActive(f.get(), f->Text1);
        warmedUp(*f);
        for (int i = 0; i < keysBefore; ++i) {
            typeKey(f.get(), 'e');
            f->Text1->setText(QString());
            settle();
        }
        const double took = typeKey(f.get(), 'e');
        state.SetIterationTime(took);
        turns.figure(took);
    }
}
void firstKeystrokeAfterStart(benchmark::State &state)
{
    keystrokeAfterStart(state, 0, "firstKeystrokeAfterStart/rasterFloor");
}
BENCHMARK(firstKeystrokeAfterStart)->Iterations(2)->Apply(Figures::timedRepeatedly);

// The second "e" in that window, which finds warm what the first one left:
// beside the first key, what of that one is the first time alone.
void secondKeystrokeAfterStart(benchmark::State &state)
{
    keystrokeAfterStart(state, 1);
}
BENCHMARK(secondKeystrokeAfterStart)->Iterations(2)->Apply(Figures::timedRepeatedly);

// A store one record short of full, in its own program folder, so that
// every Add succeeds and its save writes no file of the user's.
struct OneShortOfFull
{
    OneShortOfFull()
    {
        Dataset::fill(store, RecordStore::MaxRecords - 1);
        // Its search window is made before any Add has saved into the
        // folder, as the program starts before the user adds anything: it
        // finds no record file there to load over the store. (Made after
        // an Add has saved there, it takes in the file that Add left, a
        // record more than the store keeps once the Add is taken back, and
        // the next Add finds the list full.)
        searchWindow = largeWindowIn(folder.path(), store).release();
    }
    QTemporaryDir folder;
    RecordStore store;
    MainForm *searchWindow = nullptr;
};

OneShortOfFull &oneShortOfFull()
{
    static OneShortOfFull *s = new OneShortOfFull;
    Folders::setProgramFolderPathForTesting(s->folder.path());
    return *s;
}

QList<EditForm *> editWindows()
{
    QList<EditForm *> found;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *e = qobject_cast<EditForm *>(w))
            found.append(e);
    }
    return found;
}

// The edit window that the main window's "&Edit Data" opens (other
// benchmarks may have edit windows of their own open).
EditForm *openEditWindow(MainForm &f)
{
    const QList<EditForm *> before = editWindows();
    f.mnuEditData->trigger();
    for (EditForm *e : editWindows()) {
        if (!before.contains(e))
            return e;
    }
    qFatal("the edit window did not open");
}

void fillBoxes(EditForm *e)
{
    e->Text1->setText(QStringLiteral("Quarterly report"));
    e->Text2->setText(QStringLiteral("Shelf 3, second folder from the left, blue cover"));
}

// The record added last taken away again, outside the time measured.
void takeBackAdd(RecordStore &store)
{
    store.DeleteRecord(store.RecordCount());
}

// Add a record in the edit window, close it, and type the first key into
// the main window that comes back.
void firstKeystrokeAfterAdd(benchmark::State &state)
{
    // The floor the figure is held against (rasterFloor's) first.
    Figures::Turns turns("firstKeystrokeAfterAdd/rasterFloor");
    listFloorBeforeFigure(largeSearchWindow(), QStringLiteral("e"), turns);
    OneShortOfFull &s = oneShortOfFull();
    MainForm *f = s.searchWindow;
    makeActive(f, f->Text1);
    f->Text1->setText(QStringLiteral("e"));  // the search has run once before
    settle();
    for (auto _ : state) {
        f->Text1->setText(QString());
        EditForm *e = openEditWindow(*f);
        settle();
        fillBoxes(e);
        e->Command1->click();
        e->Command2->click();
        makeActive(f, f->Text1);
        warmedUp(*f);
        const double took = typeKey(f, 'e');
        state.SetIterationTime(took);
        turns.figure(took);
        takeBackAdd(s.store);
    }
    f->hide();
}
BENCHMARK(firstKeystrokeAfterAdd)->Iterations(2)->Apply(Figures::timedRepeatedly);

// The floor of the edit list, showing every record, as after an Add.
void editListFloor(benchmark::State &state)
{
    OneShortOfFull &s = oneShortOfFull();
    static QWidget *mainWindow = new QWidget;  // lives as long as the program
    EditForm *e = new EditForm(s.store, mainWindow);
    settle();
    measureFloor(state, e->List1);
    e->close();
    settle();
}
BENCHMARK(editListFloor)->Iterations(20)->Apply(Figures::timedRepeatedly);

// The same floor drawn where each Add's click comes in the figure below:
// after an Add of its own, saved, taken back and refilled, as between two
// measured Adds. The save's syncs leave the thread asleep and its core
// idle while the disk takes the file, and what is drawn next pays for
// waking it; the floor above is drawn in a loop that never sleeps.
void editListFloorAfterSave(benchmark::State &state)
{
    OneShortOfFull &s = oneShortOfFull();
    static QWidget *mainWindow = new QWidget;  // lives as long as the program
    EditForm *e = new EditForm(s.store, mainWindow);
    settle();
    {
        FloorWindow floor(e->List1);
        for (auto _ : state) {
            fillBoxes(e);
            settle();
            QTest::mouseClick(e->Command1, Qt::LeftButton);
            settle();
            if (s.store.RecordCount() != RecordStore::MaxRecords || s.store.lastSaveFailed())
                state.SkipWithError("the Add did not go through");
            takeBackAdd(s.store);
            e->FillEditList();
            settle();
            state.SetIterationTime(floor.draw());
        }
        state.counters["rows"] = floor.rows();
        floor.hide();
    }
    e->close();
    settle();
}
BENCHMARK(editListFloorAfterSave)->Iterations(5)->Apply(Figures::timedRepeatedly);

// "&Add" clicked with the mouse until the edit list is drawn again, with
// the save of the whole file in between; the store ends at 32,767 records.
void addToPaint(benchmark::State &state)
{
    OneShortOfFull &s = oneShortOfFull();
    static QWidget *mainWindow = new QWidget;  // lives as long as the program
    EditForm *e = new EditForm(s.store, mainWindow);
    settle();
    // The floor of the list the Add leaves (editListFloor's) first.
    Figures::Turns turns("addToPaint/editListFloor");
    floorBeforeFigure(e->List1, turns);
    for (auto _ : state) {
        fillBoxes(e);
        settle();
        const Clock::time_point start = Clock::now();
        QTest::mouseClick(e->Command1, Qt::LeftButton);
        const double took = seconds(start, PaintClock::paintsDone(start));
        state.SetIterationTime(took);
        if (e->List1->model()->rowCount() != RecordStore::MaxRecords)
            state.SkipWithError("the Add did not go through");
        takeBackAdd(s.store);
        e->FillEditList();
        settle();
        turns.figure(took);
    }
    e->close();
    settle();
}
BENCHMARK(addToPaint)->Iterations(5)->Apply(Figures::timedRepeatedly);

// The same click with nothing behind it: the button drawn pressed and
// released and the focus taken from the handle box, which every Add pays
// before its own work starts.
void addClickAlone(benchmark::State &state)
{
    OneShortOfFull &s = oneShortOfFull();
    static QWidget *mainWindow = new QWidget;  // lives as long as the program
    EditForm *e = new EditForm(s.store, mainWindow);
    QObject::disconnect(e->Command1, &QPushButton::clicked, nullptr, nullptr);
    settle();
    for (auto _ : state) {
        fillBoxes(e);
        makeActive(e, e->Text1);  // where an Add leaves the focus
        const Clock::time_point start = Clock::now();
        QTest::mouseClick(e->Command1, Qt::LeftButton);
        state.SetIterationTime(seconds(start, PaintClock::paintsDone(start)));
        if (s.store.RecordCount() != RecordStore::MaxRecords - 1)
            state.SkipWithError("the click changed the records");
    }
    e->close();
    settle();
}
BENCHMARK(addClickAlone)->Iterations(5)->Apply(Figures::timedRepeatedly);

double worstPaintKeystroke()
{
    return std::max(Figures::medianMs("paintKeystrokeE"), Figures::medianMs("paintKeystrokeAn"));
}

Figures::Value worstOf(const char *a, const char *b)
{
    return Figures::worse(Figures::of(a), Figures::of(b));
}

// The first keys, after start and after an Add: the less favourable.
Figures::Value firstKeys()
{
    return worstOf("firstKeystrokeAfterStart", "firstKeystrokeAfterAdd");
}

const Figures::Registrar paintKeystrokeMs("paint_keystroke_ms", "<= 6", worstPaintKeystroke);
const Figures::Registrar firstKeystrokeMs("first_keystroke_ms", "<= 6", [] { return firstKeys().median; });
const Figures::Registrar addToPaintMs("add_to_paint_ms", "<= 10", [] { return Figures::medianMs("addToPaint"); });
// Key by key, and the less favourable of the two.
const Figures::Registrar speedupVsFairPeer("speedup_vs_fair_peer", ">= 10", [] {
    return std::min(Figures::medianMs("plainKeystrokeE") / Figures::medianMs("paintKeystrokeE"),
                    Figures::medianMs("plainKeystrokeAn") / Figures::medianMs("paintKeystrokeAn"));
});
// The list's own drawing, without the search, the box and the scroll bar.
const Figures::Registrar listRepaintVsFloor({"list_repaint_vs_floor", "",
                                             [] { return Figures::ratioOf("listRepaint", "rasterFloor"); }});
const Figures::Registrar listNewRowsVsFloor({"list_new_rows_vs_floor", "", [] {
                                                 return Figures::ratioOf("listRepaintNewRows", "rasterFloor");
                                             }});
// Each key over the floor of the rows it leaves on the list ("an" shows
// rows with more letters than "e" does), the less favourable of the two.
Figures::Value keysOverTheirFloors(const char *e, const char *floorE, const char *an, const char *floorAn)
{
    return Figures::worse(Figures::ratioOf(e, floorE), Figures::ratioOf(an, floorAn));
}

// Each key over the floor drawn in turns with it, the less favourable of
// the two.
const Figures::Registrar paintKeystrokeVsFloor({"paint_keystroke_vs_floor", "<= 1.5", [] {
                                                    return Figures::worseInTurns(
                                                        "paintKeystrokeE/rasterFloor",
                                                        "paintKeystrokeAn/rasterFloorAn");
                                                }});
// As first printed: over the floors' own benchmarks, run apart.
const Figures::Registrar paintKeystrokeVsFloorApart({"paint_keystroke_vs_floor_apart", "", [] {
                                                         return keysOverTheirFloors(
                                                             "paintKeystrokeE", "rasterFloor", "paintKeystrokeAn",
                                                             "rasterFloorAn");
                                                     }});
// As the figure was first printed: both keys over the rows of "e".
const Figures::Registrar paintKeystrokeVsEFloor({"paint_keystroke_vs_e_floor", "", [] {
                                                     return Figures::ratio(
                                                         worstOf("paintKeystrokeE", "paintKeystrokeAn"),
                                                         Figures::of("rasterFloor"));
                                                 }});
const Figures::Registrar firstKeystrokeVsFloor({"first_keystroke_vs_floor", "<= 1.5", [] {
                                                    return Figures::worseInTurns(
                                                        "firstKeystrokeAfterStart/rasterFloor",
                                                        "firstKeystrokeAfterAdd/rasterFloor");
                                                }});
const Figures::Registrar firstKeystrokeVsFloorApart({"first_keystroke_vs_floor_apart", "", [] {
                                                         return Figures::ratio(firstKeys(),
                                                                               Figures::of("rasterFloor"));
                                                     }});
// The first key after start over the second one in the same window.
const Figures::Registrar firstVsSecondKeystroke({"first_vs_second_keystroke", "", [] {
                                                     return Figures::ratioOf("firstKeystrokeAfterStart",
                                                                             "secondKeystrokeAfterStart");
                                                 }});
// What of the first key is the memory its drawing must reach: the same
// first keys against the floor drawn with the processor's own caches taken,
// and with all of them taken.
const Figures::Registrar firstKeystrokeVsCoreColdFloor({"first_keystroke_vs_core_cold_floor", "", [] {
                                                            return Figures::ratio(
                                                                firstKeys(), Figures::of("rasterFloorCoreCold"));
                                                        }});
const Figures::Registrar
    firstKeystrokeVsMemoryColdFloor({"first_keystroke_vs_memory_cold_floor", "", [] {
                                         return Figures::ratio(firstKeys(), Figures::of("rasterFloorMemoryCold"));
                                     }});
const Figures::Registrar paintKeystroke2kVsFloor({"paint_keystroke_2k_vs_floor", "<= 2.5", [] {
                                                      return Figures::worseInTurns(
                                                          "paintKeystroke2kE/rasterFloor2k",
                                                          "paintKeystroke2kAn/rasterFloor2kAn");
                                                  }});
const Figures::Registrar paintKeystroke2kVsFloorApart({"paint_keystroke_2k_vs_floor_apart", "", [] {
                                                           return keysOverTheirFloors(
                                                               "paintKeystroke2kE", "rasterFloor2k",
                                                               "paintKeystroke2kAn", "rasterFloor2kAn");
                                                       }});
const Figures::Registrar paintKeystroke2kVsEFloor({"paint_keystroke_2k_vs_e_floor", "", [] {
                                                       return Figures::ratio(
                                                           worstOf("paintKeystroke2kE", "paintKeystroke2kAn"),
                                                           Figures::of("rasterFloor2k"));
                                                   }});
// 1 when no keystroke took more than one pass of drawing: the list and
// the search box reached the window together.
const Figures::Registrar oneDrawingPass("one_drawing_pass", ">= 1", [] {
    const double most = Figures::medianMs("mostPasses");
    return std::isnan(most) ? most : (most <= 1.0 ? 1.0 : 0.0);
});
const Figures::Registrar addVsFloor({"add_vs_floor", "<= 1.5",
                                     [] { return Figures::inTurns("addToPaint/editListFloor"); }});
const Figures::Registrar addVsFloorApart({"add_vs_floor_apart", "",
                                          [] { return Figures::ratioOf("addToPaint", "editListFloor"); }});
// The same Add over the floor drawn as soon after a save as each Add's
// click comes: what is left once waking from the save's sleep is paid on
// both sides.
const Figures::Registrar addVsFloorAfterSave({"add_vs_floor_after_save", "", [] {
                                                  return Figures::ratioOf("addToPaint", "editListFloorAfterSave");
                                              }});
// What the click alone costs of that, before anything is added.
const Figures::Registrar addClickVsFloor({"add_click_alone_vs_floor", "",
                                          [] { return Figures::ratioOf("addClickAlone", "editListFloor"); }});
}
