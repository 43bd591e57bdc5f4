// The search window's figures: a keystroke from the text change to the
// refilled list drawn once, against the straightforward version, and the
// scan over every record against one pass of memmem.
#include "Dataset.h"
#include "Figures.h"

#include "platform/Folders.h"
#include "store/RecordSearch.h"
#include "store/RecordStore.h"
#include "store/ResultLine.h"
#include "ui/main/MainForm.h"
#include "ui/widgets/ResultListModel.h"

#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QRadioButton>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;

// What the user types: a first letter, then a second one with a realistic
// number of matches among the handles.
const QString kFirst = QStringLiteral("a");
const QString kSecond = QStringLiteral("an");
// Two single letters, each found in nearly every record's handle or data.
const QString kCommon[2] = {QStringLiteral("e"), QStringLiteral("a")};

double seconds(Clock::time_point from)
{
    return std::chrono::duration<double>(Clock::now() - from).count();
}

// The list as the window system would have it after the change: laid out
// and drawn once.
void drawList(QListView *list)
{
    list->doItemsLayout();
    list->viewport()->repaint();
}

void settle()
{
    QCoreApplication::processEvents();
}

// The search window over the generated store, shown offscreen, with the
// search box holding the focus as when the user types.
MainForm &searchWindow()
{
    static MainForm *form = [] {
        static QTemporaryDir emptyFolder;  // no list.dat to load over the store
        Folders::setProgramFolderPathForTesting(emptyFolder.path());
        auto *f = new MainForm(Dataset::store());
        f->show();
        f->activateWindow();
        QApplication::setActiveWindow(f);
        f->Text1->setFocus();
        settle();
        return f;
    }();
    return *form;
}

void setSearchText(MainForm &f, const QString &text)
{
    // A key going down in the box: the change searches even if the window
    // system kept the focus elsewhere.
    f.SearchTyping = -1;
    f.Text1->setText(text);
}

// The straightforward version: a QListWidget refilled with addItem, each
// record tested with QString::contains ignoring case.
class NaiveWindow : public QWidget
{
public:
    explicit NaiveWindow(const RecordStore &store)
        : m_store(store)
    {
        const MainForm &ours = searchWindow();
        resize(ours.centralWidget()->size());
        box = new QLineEdit(this);
        box->setGeometry(ours.Text1->geometry());
        list = new QListWidget(this);
        list->setGeometry(ours.List1->geometry());
        connect(box, &QLineEdit::textChanged, this, [this](const QString &text) {
            list->clear();
            if (text.isEmpty())
                return;
            for (int n = 1; n <= m_store.RecordCount(); ++n) {
                if (m_store.HandleText(n).contains(text, Qt::CaseInsensitive))
                    list->addItem(resultLine(m_store.HandleText(n), m_store.DataText(n)));
            }
        });
        show();
        settle();
    }

    QLineEdit *box = nullptr;
    QListWidget *list = nullptr;

private:
    const RecordStore &m_store;
};

NaiveWindow &naiveWindow()
{
    static NaiveWindow *w = new NaiveWindow(Dataset::store());
    return *w;
}

void keystroke(benchmark::State &state)
{
    MainForm &f = searchWindow();
    f.Option1->click();
    for (auto _ : state) {
        setSearchText(f, kFirst);
        drawList(f.List1);
        settle();
        const Clock::time_point start = Clock::now();
        setSearchText(f, kSecond);
        drawList(f.List1);
        state.SetIterationTime(seconds(start));
        settle();
    }
    state.counters["lines"] = f.resultLines()->lineCount();
}
BENCHMARK(keystroke)->Iterations(40)->Apply(Figures::timedRepeatedly);

void worstKeystroke(benchmark::State &state)
{
    MainForm &f = searchWindow();
    f.Option3->click();
    int which = 0;
    setSearchText(f, kCommon[1]);
    drawList(f.List1);
    settle();
    for (auto _ : state) {
        which = 1 - which;
        const Clock::time_point start = Clock::now();
        setSearchText(f, kCommon[which]);
        drawList(f.List1);
        state.SetIterationTime(seconds(start));
        settle();
    }
    state.counters["lines"] = f.resultLines()->lineCount();
    f.Option1->click();
}
BENCHMARK(worstKeystroke)->Iterations(40)->Apply(Figures::timedRepeatedly);

void naiveKeystroke(benchmark::State &state)
{
    NaiveWindow &w = naiveWindow();
    for (auto _ : state) {
        w.box->setText(kFirst);
        drawList(w.list);
        settle();
        const Clock::time_point start = Clock::now();
        w.box->setText(kSecond);
        drawList(w.list);
        state.SetIterationTime(seconds(start));
        settle();
    }
    state.counters["lines"] = w.list->count();
}
BENCHMARK(naiveKeystroke)->Iterations(4)->Apply(Figures::timedRepeatedly);

void scan(benchmark::State &state)
{
    RecordSearch search(Dataset::store());
    qsizetype found = search.find(kSecond, RecordSearch::Field::Both).size();  // builds the buffers
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        const QList<qint16> hits = search.find(kSecond, RecordSearch::Field::Both);
        state.SetIterationTime(seconds(start));
        found = hits.size();
        benchmark::DoNotOptimize(found);
    }
    state.counters["records"] = double(found);
}
BENCHMARK(scan)->Iterations(100)->Apply(Figures::timedRepeatedly);

void memmemPass(benchmark::State &state)
{
    // The folded texts laid end to end, as the search keeps them.
    const SearchColumns &columns = Dataset::store().columns();
    const QByteArray needle = kSecond.toCaseFolded().toUtf8();
    const char *hay = columns.bytes();
    const size_t hayBytes = size_t(columns.size());
    const size_t needleBytes = size_t(needle.size());
    size_t occurrences = 0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        size_t count = 0;
        const char *from = hay;
        const char *end = hay + hayBytes;
        while (const void *hit = memmem(from, size_t(end - from), needle.constData(), needleBytes)) {
            ++count;
            from = static_cast<const char *>(hit) + 1;
        }
        state.SetIterationTime(seconds(start));
        occurrences = count;
        benchmark::DoNotOptimize(occurrences);
    }
    state.counters["occurrences"] = double(occurrences);
}
BENCHMARK(memmemPass)->Iterations(100)->Apply(Figures::timedRepeatedly);

const Figures::Registrar keystrokeMs("keystroke_ms", "<= 3", [] { return Figures::medianMs("keystroke"); });
const Figures::Registrar worstKeystrokeMs("worst_keystroke_ms", "<= 10",
                                          [] { return Figures::medianMs("worstKeystroke"); });
// Against a version no one would write; the fair comparison is
// speedup_vs_fair_peer.
const Figures::Registrar speedupVsNaive("speedup_vs_naive", "", [] {
    return Figures::medianMs("naiveKeystroke") / Figures::medianMs("keystroke");
});
// The split scan of the 2 KB records against the same scan on one thread.
const Figures::Registrar scan2kSplitVsOneThread(
    {"scan_2k_split_vs_one_thread", "", [] {
         return Figures::ratio(Figures::worse(Figures::of("scan2kE"), Figures::of("scan2kAn")),
                               Figures::worse(Figures::of("scan2kOneThreadE"), Figures::of("scan2kOneThreadAn")));
     }});
const Figures::Registrar scanVsMemmem("scan_vs_memmem", "<= 1.0",
                                      [] { return Figures::medianMs("scan") / Figures::medianMs("memmemPass"); });
}
