// The edit window's figures: refilling its list after a change, and
// rewriting the record file whole, both with the largest store.
#include "Dataset.h"
#include "Figures.h"

#include "platform/Folders.h"
#include "store/RecordStore.h"
#include "ui/edit/EditForm.h"

#include <QApplication>
#include <QFileInfo>
#include <QListView>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {
using Clock = std::chrono::steady_clock;

// A program folder of its own, so that saving writes no file of the user's.
QString benchFolder()
{
    static QTemporaryDir dir;
    return dir.path();
}

EditForm &editWindow()
{
    static EditForm *form = [] {
        Folders::setProgramFolderPathForTesting(benchFolder());
        static QWidget mainWindow;
        auto *f = new EditForm(Dataset::store(), &mainWindow);
        QCoreApplication::processEvents();
        return f;
    }();
    return *form;
}

void fillEditList(benchmark::State &state)
{
    EditForm &f = editWindow();
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        f.FillEditList();
        // As the user sees it: laid out and drawn once.
        f.List1->doItemsLayout();
        f.List1->viewport()->repaint();
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        QCoreApplication::processEvents();
    }
    state.counters["lines"] = f.List1->model()->rowCount();
}
BENCHMARK(fillEditList)->Iterations(20)->Apply(Figures::timedRepeatedly);

void saveRecords(benchmark::State &state)
{
    Folders::setProgramFolderPathForTesting(benchFolder());
    const RecordStore &store = Dataset::store();
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        const RecordStore::SaveResult result = store.SaveRecords();
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        if (!result.ok)
            state.SkipWithError(qPrintable(result.error));
    }
    state.counters["bytes"] = double(QFileInfo(RecordStore::recordFilePath()).size());
}
BENCHMARK(saveRecords)->Iterations(10)->Apply(Figures::timedRepeatedly);

const Figures::Registrar fillEditListMs("fill_edit_list_ms", "<= 5",
                                        [] { return Figures::medianMs("fillEditList"); });
const Figures::Registrar saveMs("save_ms", "<= 50", [] { return Figures::medianMs("saveRecords"); });
}
