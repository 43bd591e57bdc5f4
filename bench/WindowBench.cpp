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

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRadioButton>
#include <QStringListModel>
#include <QTemporaryDir>
#include <QTest>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>

namespace {
using Clock = PaintClock::Clock;

constexpr int kRepetitions = 15;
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
double typeKey(QWidget *window, char key)
{
    QWindow *native = window->windowHandle();
    const Qt::Key code = Qt::Key(Qt::Key_A + (key - 'a'));
    const Clock::time_point start = Clock::now();
    QTest::keyClick(native, code, Qt::NoModifier);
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

// The search window over the largest store, in a large window, "Both" on.
MainForm &largeSearchWindow()
{
    static MainForm *form = [] {
        static QTemporaryDir emptyFolder;  // no list.dat to load over the store
        Folders::setProgramFolderPathForTesting(emptyFolder.path());
        auto *f = new MainForm(Dataset::store());
        f->resize(kLargeWindow);
        f->Option3->setChecked(true);
        makeActive(f, f->Text1);
        return f;
    }();
    return *form;
}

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
void paintKeystroke(benchmark::State &state, const QString &before, char key)
{
    MainForm &f = largeSearchWindow();
    makeActive(&f, f.Text1);
    quint64 passes = 0;
    for (auto _ : state) {
        f.Text1->setText(before);
        settle();
        const quint64 paintsBefore = PaintClock::paints();
        state.SetIterationTime(typeKey(&f, key));
        passes += PaintClock::paints() - paintsBefore;
    }
    state.counters["lines"] = f.List1->model()->rowCount();
    // Passes of drawing a keystroke takes.
    state.counters["passes"] = benchmark::Counter(double(passes), benchmark::Counter::kAvgIterations);
}

void plainKeystroke(benchmark::State &state, const QString &before, char key)
{
    PlainWindow &w = plainWindow();
    makeActive(&w, w.box);
    for (auto _ : state)
        state.SetIterationTime(timeKeystroke(&w, w.box, before, key));
    state.counters["lines"] = w.list->model()->rowCount();
}

void paintKeystrokeE(benchmark::State &state) { paintKeystroke(state, QString(), 'e'); }
void paintKeystrokeAn(benchmark::State &state) { paintKeystroke(state, QStringLiteral("a"), 'n'); }
void plainKeystrokeE(benchmark::State &state) { plainKeystroke(state, QString(), 'e'); }
void plainKeystrokeAn(benchmark::State &state) { plainKeystroke(state, QStringLiteral("a"), 'n'); }
BENCHMARK(paintKeystrokeE)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
BENCHMARK(paintKeystrokeAn)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
BENCHMARK(plainKeystrokeE)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
BENCHMARK(plainKeystrokeAn)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);

// The program started afresh over the largest record file: the main window
// loads it, shows at the large size with "Both" on, and the first key is
// typed once it has drawn.
void firstKeystrokeAfterStart(benchmark::State &state)
{
    const std::unique_ptr<QTemporaryDir> folder = folderWithRecords(Dataset::kRecords);
    for (auto _ : state) {
        Folders::setProgramFolderPathForTesting(folder->path());
        RecordStore store;
        auto f = std::make_unique<MainForm>(store);
        f->resize(kLargeWindow);
        f->Option3->setChecked(true);
        makeActive(f.get(), f->Text1);
        state.SetIterationTime(typeKey(f.get(), 'e'));
    }
}
BENCHMARK(firstKeystrokeAfterStart)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);

// A store one record short of full, in its own program folder, so that
// every Add succeeds and its save writes no file of the user's.
struct OneShortOfFull
{
    OneShortOfFull() { Dataset::fill(store, RecordStore::MaxRecords - 1); }
    QTemporaryDir folder;
    RecordStore store;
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
    OneShortOfFull &s = oneShortOfFull();
    static MainForm *f = [&s] {
        auto *form = new MainForm(s.store);
        form->resize(kLargeWindow);
        form->Option3->setChecked(true);
        return form;
    }();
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
        state.SetIterationTime(typeKey(f, 'e'));
        takeBackAdd(s.store);
    }
    f->hide();
}
BENCHMARK(firstKeystrokeAfterAdd)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);

// "&Add" clicked with the mouse until the edit list is drawn again, with
// the save of the whole file in between; the store ends at 32,767 records.
void addToPaint(benchmark::State &state)
{
    OneShortOfFull &s = oneShortOfFull();
    static QWidget *mainWindow = new QWidget;  // lives as long as the program
    EditForm *e = new EditForm(s.store, mainWindow);
    settle();
    for (auto _ : state) {
        fillBoxes(e);
        settle();
        const Clock::time_point start = Clock::now();
        QTest::mouseClick(e->Command1, Qt::LeftButton);
        state.SetIterationTime(seconds(start, PaintClock::paintsDone(start)));
        if (e->List1->model()->rowCount() != RecordStore::MaxRecords)
            state.SkipWithError("the Add did not go through");
        takeBackAdd(s.store);
        e->FillEditList();
        settle();
    }
    e->close();
    settle();
}
BENCHMARK(addToPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);

double worstPaintKeystroke()
{
    return std::max(Figures::medianMs("paintKeystrokeE"), Figures::medianMs("paintKeystrokeAn"));
}

const Figures::Registrar paintKeystrokeMs({"paint_keystroke_ms", "<= 6", worstPaintKeystroke});
const Figures::Registrar firstKeystrokeMs({"first_keystroke_ms", "<= 6", [] {
                                               return std::max(Figures::medianMs("firstKeystrokeAfterStart"),
                                                               Figures::medianMs("firstKeystrokeAfterAdd"));
                                           }});
const Figures::Registrar addToPaintMs({"add_to_paint_ms", "<= 10", [] { return Figures::medianMs("addToPaint"); }});
// Key by key, and the less favourable of the two.
const Figures::Registrar speedupVsFairPeer({"speedup_vs_fair_peer", ">= 10", [] {
                                                return std::min(Figures::medianMs("plainKeystrokeE")
                                                                    / Figures::medianMs("paintKeystrokeE"),
                                                                Figures::medianMs("plainKeystrokeAn")
                                                                    / Figures::medianMs("paintKeystrokeAn"));
                                            }});
}
