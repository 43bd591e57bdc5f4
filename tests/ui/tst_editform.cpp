// The edit window on real widgets: keyboard and mouse as a user drives them,
// the store, the list and the bytes of list.dat after each operation, and the
// way back to the main window.
#include "../support/Recorders.h"

#include "app/AppGlobals.h"
#include "app/CenterForm.h"
#include "platform/Dialogs.h"
#include "platform/Folders.h"
#include "platform/Services.h"
#include "platform/Twips.h"
#include "platform/WindowGeometry.h"
#include "store/RecordStore.h"
#include "ui/edit/DataBox.h"
#include "ui/edit/EditForm.h"
#include "ui/edit/EditLayout.h"
#include "ui/help/HelpForm.h"
#include "ui/main/MainForm.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPaintEvent>
#include <QPlainTextEdit>
#include <QProxyStyle>
#include <QScreen>
#include <QScrollBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

namespace {
// The cursor of a line edit stays on, whenever it is drawn, until the
// guard returned goes.
auto steadyCursor()
{
    const int flashTime = QApplication::cursorFlashTime();
    QApplication::setCursorFlashTime(0);
    return qScopeGuard([flashTime] { QApplication::setCursorFlashTime(flashTime); });
}

// Whether a and b are the same image; where they are not, both are saved
// in the temporary folder, as brevlo-<nameA>.png and brevlo-<nameB>.png.
bool sameOrSaved(const QImage &a, const QString &nameA, const QImage &b, const QString &nameB)
{
    if (a == b)
        return true;
    a.save(QDir::temp().filePath(QStringLiteral("brevlo-%1.png").arg(nameA)));
    b.save(QDir::temp().filePath(QStringLiteral("brevlo-%1.png").arg(nameB)));
    return false;
}

const QByteArray kThree(" 3 \r\ncat\r\nTom\r\ndog\r\nRex\r\nemu\r\nEd\r\n");
const QString kNoHandle = QStringLiteral("You must input a handle for the data.");
const QString kNoData = QStringLiteral("You must input something in the data field.");
const QString kNoSelection = QStringLiteral("You must select a record in the list first.");

enum class Press { MouseOnAdd, EnterInHandle, EnterInData };

// Another program that writes its own version of list.dat once more at
// the moment a save is about to put its file in place.
class WritesDuringTheSave : public WholeFile::Moments
{
public:
    explicit WritesDuringTheSave(QString path)
        : m_path(std::move(path))
    {
    }
    const QByteArray bytes = QByteArrayLiteral(" 1 \r\nowl\r\nHoo\r\n");
    bool mayExchange() const override
    {
        if (!m_done) {
            m_done = true;
            QFile f(m_path + QStringLiteral(".other"));
            if (f.open(QIODevice::WriteOnly))
                f.write(bytes);
            f.close();
            QFile::remove(m_path);
            QFile::rename(m_path + QStringLiteral(".other"), m_path);
        }
        return true;
    }

private:
    QString m_path;
    mutable bool m_done = false;
};
}
Q_DECLARE_METATYPE(Press)

class TestEditForm : public QObject
{
    Q_OBJECT

    RecordingDialogs m_dialogs;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<RecordStore> m_store;
    std::unique_ptr<QWidget> m_main;  // stands in for the main window
    QPointer<EditForm> m_form;

    QString listPath() const { return m_dir->path() + QStringLiteral("/list.dat"); }

    // Another program puts a list.dat of its own in place, as an editor
    // that saves to a new file and renames it does.
    bool replacedElsewhere(const QByteArray &bytes) const
    {
        const QString other = listPath() + QStringLiteral(".other");
        {
            QFile file(other);
            if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
                return false;
        }
        return QFile::remove(listPath()) && QFile::rename(other, listPath());
    }

    QByteArray fileBytes() const
    {
        QFile f(listPath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    void writeFile(const QByteArray &bytes)
    {
        QFile f(listPath());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }

    // Loads the store from the given file and opens the window on it.
    bool open(const QByteArray &file = kThree)
    {
        if (!file.isNull())
            writeFile(file);
        m_store->LoadRecords();
        m_form = new EditForm(*m_store, m_main.get());
        return QTest::qWaitForWindowActive(m_form);
    }

    static QWidget *focused() { return QApplication::focusWidget(); }
    static void key(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) { QTest::keyClick(focused(), k, m); }
    static void type(const QString &text) { QTest::keyClicks(focused(), text); }
    // Adds a record by the keys alone: the handle, Enter, the data, Enter.
    static void addByKeys(const QString &handle, const QString &data)
    {
        type(handle);
        key(Qt::Key_Return);
        type(data);
        key(Qt::Key_Return);
    }
    QStringList changedCopies() const
    {
        return QDir(m_dir->path()).entryList({QStringLiteral("list.dat.changed-*")});
    }

    void clickLine(int row)
    {
        const QModelIndex index = m_form->List1->model()->index(row, 0);
        QTest::mouseClick(m_form->List1->viewport(), Qt::LeftButton, {},
                          m_form->List1->visualRect(index).center());
    }
    static void click(QWidget *w) { QTest::mouseClick(w, Qt::LeftButton); }

    QStringList listLines() const
    {
        QStringList lines;
        const QAbstractItemModel *model = m_form->List1->model();
        for (int i = 0; i < model->rowCount(); ++i)
            lines << model->index(i, 0).data().toString();
        return lines;
    }
    bool noLineSelected() const
    {
        return m_form->List1->selectionModel()->selectedIndexes().isEmpty() && m_form->SelectedRecord() == 0;
    }

    // Replaces what a box holds, as a user does: into it, select all, type.
    static void retype(QWidget *box, const QString &text)
    {
        box->setFocus();
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(box, Qt::Key_Backspace);
        if (!text.isEmpty())
            QTest::keyClicks(box, text);
    }

    // A file of count records, "record <k>" holding "data <k>".
    static QByteArray recordFile(int count)
    {
        QByteArray file = " " + QByteArray::number(count) + " \r\n";
        for (int k = 1; k <= count; ++k)
            file += "record " + QByteArray::number(k) + "\r\ndata " + QByteArray::number(k) + "\r\n";
        return file;
    }

    // The window as it is on the screen: what has been drawn into it, not
    // a fresh rendering of its widgets.
    QImage shown() const
    {
        return m_form->screen()->grabWindow(m_form->winId()).toImage().convertToFormat(QImage::Format_RGB32);
    }

    static EditForm *openEditForm()
    {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (auto *f = qobject_cast<EditForm *>(w); f && f->isVisible())
                return f;
        }
        return nullptr;
    }

private slots:
    void initTestCase()
    {
        Twips::setPerPixelForTesting(15);
        QApplication::setQuitOnLastWindowClosed(false);
        Services::setDialogs(&m_dialogs);
    }

    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        Folders::setProgramFolderPathForTesting(m_dir->path());
        m_store = std::make_unique<RecordStore>();
        m_main = std::make_unique<QWidget>();
        m_dialogs.messages.clear();
    }

    void cleanup()
    {
        delete m_form;
        m_main.reset();
        m_store.reset();
        QDir(m_dir->path()).removeRecursively();
        m_dir.reset();
    }

    void cleanupTestCase() { Services::setDialogs(nullptr); }

    // Help opens the viewer on the part of the instructions about this
    // window, and the window stays as it was.
    void helpShowsThisWindowsSection()
    {
        QFile help(m_dir->path() + QStringLiteral("/Brevlo.txt"));
        QVERIFY(help.open(QIODevice::WriteOnly));
        help.write("What Brevlo Does\r\nSearching.\r\n"
                   "     This form allows you to add data, edit and delete it.\r\n"
                   "Add, Replace, Delete.\r\nThe main screen\r\nThe rest.");
        help.close();
        InitApplication();
        QVERIFY(open());
        m_form->Option2->setChecked(true);
        click(m_form->Command3);
        HelpForm *viewer = HelpForm::loaded();
        QVERIFY(viewer);
        QCOMPARE(viewer->Text1->toPlainText(),
                 QStringLiteral("     This form allows you to add data, edit and delete it.\n"
                                "Add, Replace, Delete.\n"));
        QVERIFY(m_form->isVisible());
        QCOMPARE(m_form->EditMode(), EditForm::ModeEdit);
        viewer->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void loadStartsInAddMode()
    {
        QVERIFY(open());
        QCOMPARE(m_form->windowTitle(), QStringLiteral("Edit Data Form"));
        QVERIFY(m_form->Option1->isChecked());
        QCOMPARE(m_form->EditMode(), EditForm::ModeAdd);
        QCOMPARE(m_form->Command1->text(), QStringLiteral("&Add"));
        QVERIFY(m_form->Command3->isVisible());
        QCOMPARE(m_form->Command3->text(), QStringLiteral("&Help"));
        QCOMPARE(listLines(), (QStringList{"cat: Tom", "dog: Rex", "emu: Ed"}));
        QVERIFY(noLineSelected());
        QVERIFY(m_form->Text1->text().isEmpty() && m_form->Text1->isEnabled());
        QVERIFY(m_form->Text2->text().isEmpty() && m_form->Text2->isEnabled());
        QCOMPARE(focused(), m_form->Text1);
        QVERIFY(m_form->HandleActive());
        QVERIFY(m_dialogs.messages.isEmpty());
    }

    // Handle, Enter, data, Enter: the record is added last and saved at
    // once, both boxes empty, the focus back in the handle box, no message.
    void keyboardOnlyAdd_data()
    {
        QTest::addColumn<QString>("handle");
        QTest::addColumn<QString>("data");
        QTest::newRow("plain") << "bank"
                               << "12 34";
        QTest::newRow("blanks only are not empty") << " "
                                                   << "   ";
        QTest::newRow("a handle that exists already") << "cat"
                                                      << "Felix";
        QTest::newRow("quotes and commas") << "\"a, b\""
                                           << " x ,";
    }
    void keyboardOnlyAdd()
    {
        QFETCH(QString, handle);
        QFETCH(QString, data);
        QVERIFY(open());

        type(handle);
        key(Qt::Key_Return);
        QCOMPARE(focused(), m_form->Text2);
        QVERIFY(m_dialogs.messages.isEmpty());
        QCOMPARE(m_store->RecordCount(), 3);

        type(data);
        key(Qt::Key_Return);
        QVERIFY(m_dialogs.messages.isEmpty());
        QCOMPARE(m_store->RecordCount(), 4);
        QCOMPARE(listLines().last(), handle + ": " + data);
        QCOMPARE(listLines().size(), 4);
        QCOMPARE(fileBytes(),
                 QByteArray(" 4 \r\ncat\r\nTom\r\ndog\r\nRex\r\nemu\r\nEd\r\n") + handle.toUtf8() + "\r\n"
                     + data.toUtf8() + "\r\n");
        QVERIFY(m_form->Text1->text().isEmpty());
        QVERIFY(m_form->Text2->text().isEmpty());
        QCOMPARE(focused(), m_form->Text1);
        QVERIFY(m_form->HandleActive());

        // And the next one goes the same way.
        type(QStringLiteral("fox"));
        key(Qt::Key_Enter);
        type(QStringLiteral("Mr"));
        key(Qt::Key_Enter);
        QCOMPARE(listLines().last(), QStringLiteral("fox: Mr"));
        QVERIFY(m_dialogs.messages.isEmpty());
    }

    // A line break typed with Ctrl+Enter or pasted is kept and reads back
    // the same after a new start.
    void lineBreaksAreKept()
    {
        QVERIFY(open());
        QGuiApplication::clipboard()->setText(QStringLiteral("two\r\nlines"));
        QTest::keyClick(m_form->Text1, Qt::Key_V, Qt::ControlModifier);
        key(Qt::Key_Return);
        QCOMPARE(focused(), m_form->Text2);
        type(QStringLiteral("one"));
        key(Qt::Key_Return, Qt::ControlModifier);
        type(QStringLiteral("two"));
        QCOMPARE(m_store->RecordCount(), 3);  // Ctrl+Enter pressed nothing
        key(Qt::Key_Return);
        QVERIFY(m_dialogs.messages.isEmpty());
        QCOMPARE(m_store->RecordCount(), 4);
        QVERIFY(fileBytes().endsWith("emu\r\nEd\r\ntwo\nlines\r\none\ntwo\r\n"));

        RecordStore again;
        again.LoadRecords();
        QCOMPARE(again.RecordCount(), 4);
        QCOMPARE(again.HandleText(4), QStringLiteral("two\nlines"));
        QCOMPARE(again.DataText(4), QStringLiteral("one\ntwo"));
    }

    // The handle box is tested first; a missing data text moves on to the
    // data box only from Enter in the handle box.
    void validationMessages_data()
    {
        QTest::addColumn<QString>("handle");
        QTest::addColumn<QString>("data");
        QTest::addColumn<Press>("press");
        QTest::addColumn<QString>("message");
        QTest::newRow("no handle, mouse on Add") << ""
                                                 << "Tom" << Press::MouseOnAdd << kNoHandle;
        QTest::newRow("no handle, Enter in data") << ""
                                                  << "Tom" << Press::EnterInData << kNoHandle;
        QTest::newRow("neither, Enter in handle") << ""
                                                  << "" << Press::EnterInHandle << kNoHandle;
        QTest::newRow("neither, mouse on Add") << ""
                                               << "" << Press::MouseOnAdd << kNoHandle;
        QTest::newRow("no data, mouse on Add") << "pet"
                                               << "" << Press::MouseOnAdd << kNoData;
        QTest::newRow("no data, Enter in data") << "pet"
                                                << "" << Press::EnterInData << kNoData;
    }
    void validationMessages()
    {
        QFETCH(QString, handle);
        QFETCH(QString, data);
        QFETCH(Press, press);
        QFETCH(QString, message);
        QVERIFY(open());
        // The focus ends in the handle box, where a user who has just typed
        // the handle is.
        retype(m_form->Text2, data);
        retype(m_form->Text1, handle);
        QVERIFY(m_form->HandleActive());

        switch (press) {
        case Press::MouseOnAdd:
            click(m_form->Command1);
            break;
        case Press::EnterInHandle:
            m_form->Text1->setFocus();
            key(Qt::Key_Return);
            break;
        case Press::EnterInData:
            m_form->Text2->setFocus();
            key(Qt::Key_Return);
            break;
        }

        QCOMPARE(m_dialogs.messages.size(), 1);
        QCOMPARE(m_dialogs.messages[0].text, message);
        QCOMPARE(m_dialogs.messages[0].title, QStringLiteral("Error"));
        QCOMPARE(m_dialogs.messages[0].icon, Dialogs::Icon::None);
        QCOMPARE(m_dialogs.messages[0].buttons, Dialogs::Buttons::Ok);
        QCOMPARE(m_store->RecordCount(), 3);
        QCOMPARE(fileBytes(), kThree);
        QCOMPARE(listLines().size(), 3);
        QCOMPARE(m_form->Text1->text(), handle);
        QCOMPARE(m_form->Text2->text(), data);
    }

    void editModeEnterWithEmptyDataShowsMessage()
    {
        QVERIFY(open());
        click(m_form->Option2);
        clickLine(0);
        QCOMPARE(m_form->Text1->text(), QStringLiteral("cat"));
        QCOMPARE(m_form->Text2->text(), QStringLiteral("Tom"));
        retype(m_form->Text2, QString());
        click(m_form->Text1);
        QVERIFY(m_form->HandleActive());
        QTest::keyClick(m_form->Text1, Qt::Key_Return);

        QCOMPARE(m_dialogs.messages.size(), 1);
        QCOMPARE(m_dialogs.messages[0].text, kNoData);
        QCOMPARE(focused(), m_form->Text1);
        QCOMPARE(m_store->DataText(1), QStringLiteral("Tom"));
        QCOMPARE(fileBytes(), kThree);
    }

    void replaceKeepsThePlace()
    {
        QVERIFY(open());
        click(m_form->Option2);
        QCOMPARE(m_form->Command1->text(), QStringLiteral("&Replace"));
        clickLine(1);
        QCOMPARE(m_form->SelectedRecord(), 2);
        QCOMPARE(m_form->Text1->text(), QStringLiteral("dog"));
        QCOMPARE(m_form->Text2->text(), QStringLiteral("Rex"));
        retype(m_form->Text1, QStringLiteral("hound"));
        retype(m_form->Text2, QStringLiteral("Rex II"));
        click(m_form->Command1);

        QVERIFY(m_dialogs.messages.isEmpty());
        QCOMPARE(listLines(), (QStringList{"cat: Tom", "hound: Rex II", "emu: Ed"}));
        QCOMPARE(fileBytes(), QByteArray(" 3 \r\ncat\r\nTom\r\nhound\r\nRex II\r\nemu\r\nEd\r\n"));
        QVERIFY(noLineSelected());
        QVERIFY(m_form->Text1->text().isEmpty());
        QVERIFY(m_form->Text2->text().isEmpty());
        QCOMPARE(m_form->EditMode(), EditForm::ModeEdit);
    }

    void deleteMovesLaterLinesUp()
    {
        QVERIFY(open());
        click(m_form->Option3);
        QCOMPARE(m_form->Command1->text(), QStringLiteral("&Delete"));
        QVERIFY(!m_form->Text1->isEnabled() && !m_form->Text2->isEnabled());
        clickLine(0);
        // The disabled boxes show what Delete will remove.
        QCOMPARE(m_form->Text1->text(), QStringLiteral("cat"));
        QCOMPARE(m_form->Text2->text(), QStringLiteral("Tom"));
        QVERIFY(!m_form->Text1->isEnabled() && !m_form->Text2->isEnabled());
        click(m_form->Command1);

        QVERIFY(m_dialogs.messages.isEmpty());
        QCOMPARE(listLines(), (QStringList{"dog: Rex", "emu: Ed"}));
        QCOMPARE(fileBytes(), QByteArray(" 2 \r\ndog\r\nRex\r\nemu\r\nEd\r\n"));
        QVERIFY(noLineSelected());
        QVERIFY(m_form->Text1->text().isEmpty() && !m_form->Text1->isEnabled());
        QVERIFY(m_form->Text2->text().isEmpty() && !m_form->Text2->isEnabled());

        // Down to nothing: the file then holds the count 0 alone.
        clickLine(1);
        click(m_form->Command1);
        clickLine(0);
        click(m_form->Command1);
        QVERIFY(listLines().isEmpty());
        QCOMPARE(fileBytes(), QByteArray(" 0 \r\n"));
        QVERIFY(m_dialogs.messages.isEmpty());
    }

    void modeSwitchKeepsTheSelection()
    {
        QVERIFY(open());
        click(m_form->Option2);
        clickLine(2);
        click(m_form->Option3);
        QCOMPARE(m_form->SelectedRecord(), 3);
        QCOMPARE(m_form->List1->selectionModel()->selectedIndexes().value(0).row(), 2);
        // The switch empties and disables the boxes.
        QVERIFY(m_form->Text1->text().isEmpty() && !m_form->Text1->isEnabled());
        QVERIFY(m_form->Text2->text().isEmpty() && !m_form->Text2->isEnabled());
        click(m_form->Command1);
        QCOMPARE(listLines(), (QStringList{"cat: Tom", "dog: Rex"}));
        QCOMPARE(fileBytes(), QByteArray(" 2 \r\ncat\r\nTom\r\ndog\r\nRex\r\n"));
        QVERIFY(m_dialogs.messages.isEmpty());
    }

    // A click on the selected line runs the click steps again: in Edit mode
    // it undoes the typing in the boxes; after a switch to Delete mode, the
    // boxes show the record that "&Delete" will remove.
    void reclickRefillsTheBoxes()
    {
        QVERIFY(open());
        click(m_form->Option2);
        clickLine(1);
        QCOMPARE(m_form->Text1->text(), QStringLiteral("dog"));
        retype(m_form->Text1, QStringLiteral("typed"));
        retype(m_form->Text2, QStringLiteral("over"));
        clickLine(1);
        QCOMPARE(m_form->SelectedRecord(), 2);
        QCOMPARE(m_form->Text1->text(), QStringLiteral("dog"));
        QCOMPARE(m_form->Text2->text(), QStringLiteral("Rex"));

        click(m_form->Option3);
        QVERIFY(m_form->Text1->text().isEmpty() && m_form->Text2->text().isEmpty());
        clickLine(1);
        QCOMPARE(m_form->SelectedRecord(), 2);
        QCOMPARE(m_form->Text1->text(), QStringLiteral("dog"));
        QCOMPARE(m_form->Text2->text(), QStringLiteral("Rex"));
        QVERIFY(!m_form->Text1->isEnabled() && !m_form->Text2->isEnabled());
        QCOMPARE(fileBytes(), kThree);
        QVERIFY(m_dialogs.messages.isEmpty());
    }

    // Tabbed into in Edit or Delete mode, the list's first arrow selects the
    // line that has the focus, the first; "&Delete" then removes record 1.
    void firstArrowSelectsTheFocusedLine_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("arrow");
        QTest::newRow("Edit, Down") << 2 << int(Qt::Key_Down);
        QTest::newRow("Delete, Down") << 3 << int(Qt::Key_Down);
        QTest::newRow("Delete, Up") << 3 << int(Qt::Key_Up);
    }
    void firstArrowSelectsTheFocusedLine()
    {
        QFETCH(int, mode);
        QFETCH(int, arrow);
        QVERIFY(open());
        click(mode == 2 ? m_form->Option2 : m_form->Option3);
        // Into the list from the Help button, where the tab order wraps.
        m_form->Command3->setFocus(Qt::TabFocusReason);
        key(Qt::Key_Tab);
        QCOMPARE(focused(), m_form->List1);
        QVERIFY(noLineSelected());
        key(Qt::Key(arrow));
        QCOMPARE(m_form->SelectedRecord(), 1);
        QCOMPARE(m_form->List1->selectionModel()->selectedIndexes().value(0).row(), 0);
        QCOMPARE(m_form->Text1->text(), QStringLiteral("cat"));
        QCOMPARE(m_form->Text2->text(), QStringLiteral("Tom"));
        // The next arrow moves on as usual.
        key(Qt::Key_Down);
        QCOMPARE(m_form->SelectedRecord(), 2);
        if (mode == 3) {
            key(Qt::Key_Up);
            click(m_form->Command1);
            QCOMPARE(listLines(), (QStringList{"dog: Rex", "emu: Ed"}));
        }
    }

    // The action button keeps the default look once the focus has passed
    // over it; while another button has the focus, that one takes Enter and
    // has the look instead.
    void actionButtonStaysTheDefault()
    {
        QVERIFY(open());
        QVERIFY(m_form->Command1->isDefault());
        m_form->Command1->setFocus(Qt::TabFocusReason);
        key(Qt::Key_Tab);
        QCOMPARE(focused(), m_form->Command2);
        QVERIFY(!m_form->Command1->isDefault());
        m_form->Text1->setFocus(Qt::MouseFocusReason);
        QVERIFY(m_form->Command1->isDefault());
        m_form->Command1->setFocus(Qt::TabFocusReason);
        m_form->Text2->setFocus(Qt::TabFocusReason);
        QVERIFY(m_form->Command1->isDefault());
        click(m_form->Command3);  // Help: the viewer opens over it
        QTRY_VERIFY(HelpForm::loaded());
        HelpForm::loaded()->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_form));
        m_form->Text1->setFocus(Qt::MouseFocusReason);
        QVERIFY(m_form->Command1->isDefault());
        // Enter still adds.
        retype(m_form->Text1, QStringLiteral("fox"));
        retype(m_form->Text2, QStringLiteral("Red"));
        key(Qt::Key_Return);
        QCOMPARE(listLines().value(3), QStringLiteral("fox: Red"));
    }

    // In Add mode the list never keeps the focus: it goes on to the box
    // that is to be filled next.
    void addModeTabIntoTheList_data()
    {
        QTest::addColumn<QString>("handle");
        QTest::addColumn<QString>("data");
        QTest::addColumn<bool>("fromHelp");
        QTest::addColumn<bool>("landsInData");
        QTest::newRow("Shift+Tab, handle only") << "pet"
                                                << "" << false << true;
        QTest::newRow("Shift+Tab, both empty") << ""
                                               << "" << false << false;
        QTest::newRow("Shift+Tab, both filled") << "pet"
                                                << "Rex" << false << false;
        QTest::newRow("Shift+Tab, data only") << ""
                                              << "Rex" << false << false;
        QTest::newRow("Tab from Help, handle only") << "pet"
                                                    << "" << true << true;
        QTest::newRow("Tab from Help, both empty") << ""
                                                   << "" << true << false;
    }
    void addModeTabIntoTheList()
    {
        QFETCH(QString, handle);
        QFETCH(QString, data);
        QFETCH(bool, fromHelp);
        QFETCH(bool, landsInData);
        QVERIFY(open());
        clickLine(1);  // a line the got-focus rule is to let go
        retype(m_form->Text1, handle);
        retype(m_form->Text2, data);
        if (fromHelp) {
            m_form->Command3->setFocus(Qt::TabFocusReason);
            key(Qt::Key_Tab);
        } else {
            m_form->Text1->setFocus(Qt::TabFocusReason);
            key(Qt::Key_Backtab, Qt::ShiftModifier);
        }
        QCOMPARE(focused(), landsInData ? static_cast<QWidget *>(m_form->Text2) : m_form->Text1);
        QCOMPARE(m_form->HandleActive(), !landsInData);
        QVERIFY(noLineSelected());
        QCOMPARE(m_form->Text1->text(), handle);
        QCOMPARE(m_form->Text2->text(), data);
    }

    // Replace or Delete with no line selected changes nothing and says so.
    void noSelection_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("replace");
        QTest::newRow("replace, nothing selected") << kThree << true;
        QTest::newRow("delete, nothing selected") << kThree << false;
        QTest::newRow("replace in an empty list") << QByteArray() << true;
        QTest::newRow("delete in an empty list") << QByteArray() << false;
    }
    void noSelection()
    {
        QFETCH(QByteArray, file);
        QFETCH(bool, replace);
        QVERIFY(open(file));
        click(replace ? m_form->Option2 : m_form->Option3);
        if (replace) {
            retype(m_form->Text1, QStringLiteral("new"));
            retype(m_form->Text2, QStringLiteral("thing"));
        }
        click(m_form->Command1);

        QCOMPARE(m_dialogs.messages.size(), 1);
        QCOMPARE(m_dialogs.messages[0].text, kNoSelection);
        QCOMPARE(m_dialogs.messages[0].title, QStringLiteral("Error"));
        QCOMPARE(m_store->RecordCount(), file.isNull() ? 0 : 3);
        QCOMPARE(fileBytes(), file.isNull() ? QByteArray("<missing>") : kThree);
    }

    // Replace checks its boxes first, in their order, as with a selection;
    // only then is a missing selection reported.
    void replaceChecksTheBoxesBeforeTheSelection()
    {
        QVERIFY(open());
        click(m_form->Option2);
        click(m_form->Command1);
        retype(m_form->Text1, QStringLiteral("new"));
        click(m_form->Command1);
        QCOMPARE(m_dialogs.messages.size(), 2);
        QCOMPARE(m_dialogs.messages[0].text, kNoHandle);
        QCOMPARE(m_dialogs.messages[1].text, kNoData);
        QCOMPARE(fileBytes(), kThree);
    }

    void replaceAfterAReplaceNeedsANewSelection()
    {
        QVERIFY(open());
        click(m_form->Option2);
        clickLine(0);
        retype(m_form->Text2, QStringLiteral("Tim"));
        click(m_form->Command1);
        retype(m_form->Text1, QStringLiteral("again"));
        retype(m_form->Text2, QStringLiteral("more"));
        click(m_form->Command1);
        QCOMPARE(m_dialogs.messages.size(), 1);
        QCOMPARE(m_dialogs.messages[0].text, kNoSelection);
        QCOMPARE(fileBytes(), QByteArray(" 3 \r\ncat\r\nTim\r\ndog\r\nRex\r\nemu\r\nEd\r\n"));
    }

    void addWhenTheListIsFull()
    {
        QByteArray full(" 32767 \r\n");
        for (int i = 0; i < 32767; ++i)
            full += "h\r\nd\r\n";
        QVERIFY(open(full));
        QCOMPARE(listLines().size(), 32767);
        retype(m_form->Text1, QStringLiteral("one"));
        retype(m_form->Text2, QStringLiteral("more"));
        QTest::keyClick(m_form->Text2, Qt::Key_Return);

        QCOMPARE(m_dialogs.messages.size(), 1);
        QVERIFY(m_dialogs.messages[0].text.contains(QStringLiteral("32767")));
        QCOMPARE(m_dialogs.messages[0].title, QStringLiteral("Error"));
        QCOMPARE(m_store->RecordCount(), 32767);
        QCOMPARE(listLines().size(), 32767);
        QCOMPARE(m_form->Text1->text(), QStringLiteral("one"));
        QCOMPARE(m_form->Text2->text(), QStringLiteral("more"));
        QCOMPARE(fileBytes(), full);
    }

    // The change is on the screen before the save waits for the disk: when
    // a failed save is told, from inside the save, the list has drawn the
    // lines as they are now and the boxes are empty; the click returns only
    // once the save is over, so the message comes before anything after it.
    void theChangeIsDrawnBeforeTheSave_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("linesAfter");
        QTest::newRow("Add") << int(EditForm::ModeAdd) << 4;
        QTest::newRow("Replace") << int(EditForm::ModeEdit) << 3;
        QTest::newRow("Delete") << int(EditForm::ModeDelete) << 2;
    }
    void theChangeIsDrawnBeforeTheSave()
    {
        QFETCH(int, mode);
        QFETCH(int, linesAfter);
        QVERIFY(open());
        QVERIFY(QFile::remove(listPath()));
        QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("list.dat")));

        // The rows the list had when its viewport last drew, and whether
        // the button was last drawn up.
        struct PaintWatch : QObject
        {
            QAbstractItemModel *model = nullptr;
            QPushButton *button = nullptr;
            int rowsDrawn = -1;
            bool buttonDrawnUp = false;
            bool eventFilter(QObject *watched, QEvent *event) override
            {
                if (event->type() == QEvent::Paint) {
                    if (watched == button)
                        buttonDrawnUp = !button->isDown();
                    else
                        rowsDrawn = model->rowCount();
                }
                return false;
            }
        } watch;
        watch.model = m_form->List1->model();
        watch.button = m_form->Command1;
        m_form->List1->viewport()->installEventFilter(&watch);
        m_form->Command1->installEventFilter(&watch);

        struct AtMessage : RecordingDialogs
        {
            std::function<void()> seen;
            Answer message(QWidget *w, const QString &text, const QString &title, Icon icon,
                           Buttons buttons) override
            {
                seen();
                return RecordingDialogs::message(w, text, title, icon, buttons);
            }
        } dialogs;
        int rowsDrawnAtMessage = -1;
        bool buttonUpAtMessage = false;
        QString handleAtMessage = QStringLiteral("<not told>");
        QString dataAtMessage;
        dialogs.seen = [&] {
            rowsDrawnAtMessage = watch.rowsDrawn;
            buttonUpAtMessage = watch.buttonDrawnUp;
            handleAtMessage = m_form->Text1->text();
            dataAtMessage = m_form->Text2->text();
        };
        Services::setDialogs(&dialogs);
        const auto restore = qScopeGuard([this] { Services::setDialogs(&m_dialogs); });

        if (mode == EditForm::ModeAdd) {
            retype(m_form->Text1, QStringLiteral("fox"));
            retype(m_form->Text2, QStringLiteral("Red"));
        } else {
            click(mode == EditForm::ModeEdit ? m_form->Option2 : m_form->Option3);
            clickLine(1);
            if (mode == EditForm::ModeEdit)
                retype(m_form->Text2, QStringLiteral("Rex II"));
        }
        // No paint between the change and the click's end but the window's own.
        QCoreApplication::processEvents();
        watch.rowsDrawn = -1;
        click(m_form->Command1);

        QCOMPARE(dialogs.messages.size(), 1);
        QVERIFY2(dialogs.messages[0].text.contains(QStringLiteral("list.dat")),
                 qPrintable(dialogs.messages[0].text));
        QCOMPARE(rowsDrawnAtMessage, linesAfter);
        QVERIFY(buttonUpAtMessage);
        QCOMPARE(handleAtMessage, QString());
        QCOMPARE(dataAtMessage, QString());
        QVERIFY(m_store->lastSaveFailed());
        QCOMPARE(listLines().size(), linesAfter);
    }

    // An Add draws only what it changed, and the window then shows exactly
    // what it shows once the list is filled again from scratch: at the
    // top of a long list (the new line out of sight), scrolled to its end,
    // with a short list (the new line in the space below the others), with
    // a line under the pointer (which a refill forgets), and after a line
    // was selected in the list. Replace and Delete, which change lines in
    // place, draw the list anew as before.
    void theChangeLooksAsAfterARefill_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("records");
        QTest::addColumn<bool>("atEnd");
        QTest::addColumn<bool>("hovered");
        QTest::addColumn<bool>("selected");
        const int add = EditForm::ModeAdd;
        QTest::newRow("Add, long list at the top") << add << 60 << false << false << false;
        QTest::newRow("Add, long list at its end") << add << 60 << true << false << false;
        QTest::newRow("Add, short list") << add << 3 << false << false << false;
        // As many lines as the list shows whole: the new one brings the
        // scroll bar, which narrows every line.
        QTest::newRow("Add, the list just full") << add << 0 << false << false << false;
        QTest::newRow("Add, a line hovered") << add << 60 << false << true << false;
        QTest::newRow("Add, short list, a line hovered") << add << 3 << false << true << false;
        QTest::newRow("Add, at its end, a line hovered") << add << 60 << true << true << false;
        QTest::newRow("Add, a line selected") << add << 60 << false << false << true;
        QTest::newRow("Replace") << int(EditForm::ModeEdit) << 60 << false << false << true;
        QTest::newRow("Delete, at its end") << int(EditForm::ModeDelete) << 60 << true << false << true;
    }
    void theChangeLooksAsAfterARefill()
    {
        QFETCH(int, mode);
        QFETCH(int, records);
        QFETCH(bool, atEnd);
        QFETCH(bool, hovered);
        QFETCH(bool, selected);
        // The cursor in the handle box stays on; the line under the pointer
        // has a look of its own, as many desktop styles give it.
        const auto restore = steadyCursor();
        struct HoverStyle : QProxyStyle
        {
            void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                               const QWidget *widget) const override
            {
                if (element == PE_PanelItemViewItem && (option->state & State_MouseOver))
                    painter->fillRect(option->rect, QColor(255, 160, 0));
                else
                    QProxyStyle::drawPrimitive(element, option, painter, widget);
            }
            void polish(QWidget *widget) override
            {
                QProxyStyle::polish(widget);
                if (auto *view = qobject_cast<QAbstractItemView *>(widget))
                    view->viewport()->setAttribute(Qt::WA_Hover);
            }
            using QProxyStyle::polish;
        } hoverStyle;
        const bool justFull = records == 0;
        if (justFull) {
            QVERIFY(open(recordFile(1)));
            const int lineHeight = m_form->List1->visualRect(m_form->List1->model()->index(0, 0)).height();
            QVERIFY(lineHeight > 0);
            records = m_form->List1->viewport()->height() / lineHeight;
            delete m_form;
        }
        QVERIFY(open(recordFile(records)));
        m_form->List1->setStyle(&hoverStyle);
        const auto unstyle = qScopeGuard([this] {
            if (m_form)
                m_form->List1->setStyle(nullptr);
        });
        QScrollBar *bar = m_form->List1->verticalScrollBar();
        const bool barBefore = bar->isVisible();
        const int line = atEnd ? records - 3 : 1;  // one that shows
        const auto lineRect = [this](int row) {
            return m_form->List1->visualRect(m_form->List1->model()->index(row, 0));
        };
        if (mode != EditForm::ModeAdd)
            click(mode == EditForm::ModeEdit ? m_form->Option2 : m_form->Option3);
        if (atEnd)
            bar->setValue(bar->maximum());
        if (selected)
            clickLine(line);
        if (mode == EditForm::ModeEdit)
            retype(m_form->Text2, QStringLiteral("changed"));
        else if (mode == EditForm::ModeAdd) {
            retype(m_form->Text1, QStringLiteral("fox"));
            retype(m_form->Text2, QStringLiteral("Red"));
        }
        QTest::mouseMove(m_form->Label1);
        if (hovered) {
            QTest::mouseMove(m_form->List1->viewport(), lineRect(line).center());
            const QPoint at = m_form->List1->viewport()->mapTo(m_form, lineRect(line).center());
            const auto colourAt = [this](QPoint point) {
                const QImage image = shown();
                return image.pixelColor((QPointF(point) * image.devicePixelRatio()).toPoint());
            };
            QTRY_COMPARE(colourAt(at), QColor(255, 160, 0));
        }
        const int value = bar->value();
        // The lines that a refill draws otherwise: no longer current,
        // selected or under the pointer.
        QRegion marked;
        if (const QModelIndex current = m_form->List1->currentIndex(); current.isValid())
            marked += lineRect(current.row());
        for (const QModelIndex &index : m_form->List1->selectionModel()->selectedIndexes())
            marked += lineRect(index.row());
        if (hovered)
            marked += lineRect(line);
        QCoreApplication::processEvents();

        // What the list draws while the change is made, and whether
        // anything is left to draw once it is over.
        struct PaintWatch : QObject
        {
            QRegion listDrawn;
            QWidget *listViewport = nullptr;
            bool eventFilter(QObject *watched, QEvent *event) override
            {
                if (event->type() == QEvent::Paint && watched == listViewport)
                    listDrawn += static_cast<QPaintEvent *>(event)->region();
                return false;
            }
        } watch;
        watch.listViewport = m_form->List1->viewport();
        watch.listViewport->installEventFilter(&watch);
        // The keyboard leaves the pointer where it is.
        if (mode == EditForm::ModeAdd)
            QTest::keyClick(m_form->Text2, Qt::Key_Return);
        else
            click(m_form->Command1);
        watch.listViewport->removeEventFilter(&watch);
        QVERIFY(m_dialogs.messages.isEmpty());
        const int recordsAfter = records
            + (mode == EditForm::ModeAdd          ? 1
                   : mode == EditForm::ModeDelete ? -1
                                                  : 0);
        QCOMPARE(m_store->RecordCount(), recordsAfter);
        QCOMPARE(bar->value(), qMin(value, bar->maximum()));
        // A scroll bar that the change brings is placed, and the lines it
        // narrows drawn, on the event loop's next turn.
        if (justFull) {
            QVERIFY(!barBefore);
            QTRY_VERIFY(bar->isVisible());
        }
        if (mode == EditForm::ModeAdd && bar->isVisible() == barBefore) {
            // The new line where it shows, the marked lines, nothing else.
            const QRegion newLine = QRegion(lineRect(records)) & watch.listViewport->rect();
            QVERIFY2((newLine - watch.listDrawn).isEmpty(), "the new line was not drawn");
            QVERIFY2((watch.listDrawn - newLine - marked).isEmpty(), "lines that did not change were drawn");
        }
        if (justFull)
            QCoreApplication::processEvents();
        const QImage afterChange = shown();
        // All of it was drawn before the click was over: nothing is left.
        struct PaintCount : QObject
        {
            int paints = 0;
            bool eventFilter(QObject *, QEvent *event) override
            {
                paints += event->type() == QEvent::Paint;
                return false;
            }
        } after;
        qApp->installEventFilter(&after);
        QCoreApplication::processEvents();
        qApp->removeEventFilter(&after);
        QCOMPARE(after.paints, 0);

        m_form->FillEditList();  // every line again, from a reset
        QCoreApplication::processEvents();
        QCOMPARE(bar->value(), qMin(value, bar->maximum()));
        QVERIFY(noLineSelected());
        QVERIFY(!m_form->List1->currentIndex().isValid());
        const QImage afterRefill = shown();
        QCOMPARE(afterChange.size(), afterRefill.size());
        QVERIFY2(
            sameOrSaved(afterChange, QStringLiteral("after-change"), afterRefill, QStringLiteral("after-refill")),
            "the window differs from one whose list was filled again (both saved in the temporary folder)");
    }

    // The action button shows pressed for as long as the mouse button or
    // the key is held, and is drawn up once, with what the click changed:
    // nothing is left to draw after the click, and the window then looks
    // exactly as when all of it is drawn anew. A release that clicks
    // nothing, or a click that is refused, draws the button up too.
    void theButtonIsDrawnUpOnce_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("how");  // "mouse", "space", "outside"
        QTest::addColumn<QString>("handle");
        QTest::addColumn<int>("recordsAfter");
        QTest::addColumn<bool>("told");
        const int add = EditForm::ModeAdd;
        QTest::newRow("Add") << add << QStringLiteral("mouse") << QStringLiteral("fox") << 4 << false;
        QTest::newRow("Add, space bar") << add << QStringLiteral("space") << QStringLiteral("fox") << 4 << false;
        QTest::newRow("Add refused") << add << QStringLiteral("mouse") << QString() << 3 << true;
        QTest::newRow("released outside")
            << add << QStringLiteral("outside") << QStringLiteral("fox") << 3 << false;
        QTest::newRow("Replace") << int(EditForm::ModeEdit) << QStringLiteral("mouse") << QStringLiteral("fox")
                                 << 3 << false;
        QTest::newRow("Delete") << int(EditForm::ModeDelete) << QStringLiteral("mouse") << QString() << 2
                                << false;
    }
    void theButtonIsDrawnUpOnce()
    {
        QFETCH(int, mode);
        QFETCH(QString, how);
        QFETCH(QString, handle);
        QFETCH(int, recordsAfter);
        QFETCH(bool, told);
        const auto restore = steadyCursor();
        QVERIFY(open());
        QPushButton *button = m_form->Command1;
        if (mode != EditForm::ModeAdd) {
            click(mode == EditForm::ModeEdit ? m_form->Option2 : m_form->Option3);
            clickLine(1);
        }
        if (mode != EditForm::ModeDelete) {
            retype(m_form->Text1, handle);
            retype(m_form->Text2, QStringLiteral("Red"));
        }
        if (how == QLatin1String("space"))
            button->setFocus(Qt::TabFocusReason);
        QCoreApplication::processEvents();

        // Whether the button was down each time it was drawn, and how
        // often anything was drawn.
        struct PaintWatch : QObject
        {
            QPushButton *button = nullptr;
            QList<bool> buttonDown;
            int paints = 0;
            bool eventFilter(QObject *watched, QEvent *event) override
            {
                if (event->type() == QEvent::Paint) {
                    ++paints;
                    if (watched == button)
                        buttonDown.append(button->isDown());
                }
                return false;
            }
        } watch;
        watch.button = button;
        qApp->installEventFilter(&watch);
        const auto unwatch = qScopeGuard([&watch] { qApp->removeEventFilter(&watch); });

        if (how == QLatin1String("space"))
            QTest::keyPress(button, Qt::Key_Space);
        else
            QTest::mousePress(button, Qt::LeftButton);
        QCOMPARE(watch.buttonDown, QList<bool>{true});
        QCoreApplication::processEvents();
        QCOMPARE(watch.buttonDown, QList<bool>{true});  // still held
        watch.buttonDown.clear();

        if (how == QLatin1String("space"))
            QTest::keyRelease(button, Qt::Key_Space);
        else if (how == QLatin1String("outside"))
            QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(button->width() + 20, button->height() / 2));
        else
            QTest::mouseRelease(button, Qt::LeftButton);
        // A change is drawn before the click is over; anything else on
        // the window's next pass.
        const bool changed = recordsAfter != 3 || mode == EditForm::ModeEdit;
        QCOMPARE(watch.buttonDown, changed ? QList<bool>{false} : QList<bool>{});
        QCoreApplication::processEvents();
        QCOMPARE(watch.buttonDown, QList<bool>{false});
        QVERIFY(!button->isDown());
        QCOMPARE(m_store->RecordCount(), recordsAfter);
        QCOMPARE(m_dialogs.messages.size(), told ? 1 : 0);
        watch.paints = 0;
        QCoreApplication::processEvents();
        QCOMPARE(watch.paints, 0);

        const QImage afterClick = shown();
        m_form->repaint();
        const QImage drawnAnew = shown();
        QVERIFY2(sameOrSaved(afterClick, QStringLiteral("after-click"), drawnAnew, QStringLiteral("drawn-anew")),
                 "the window differs from itself drawn anew (both saved in the temporary folder)");
    }

    // A folder in the place of list.dat cannot be written over, even by root.
    void failingSave()
    {
        QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("list.dat")));
        QVERIFY(open(QByteArray()));
        type(QStringLiteral("a"));
        key(Qt::Key_Return);
        type(QStringLiteral("1"));
        key(Qt::Key_Return);

        QCOMPARE(m_dialogs.messages.size(), 1);
        const RecordedMessage told = m_dialogs.messages[0];
        QVERIFY2(told.text.contains(QStringLiteral("list.dat")), qPrintable(told.text));
        QVERIFY2(told.text.contains(QStringLiteral("directory")), qPrintable(told.text));
        QCOMPARE(told.icon, Dialogs::Icon::Exclamation);
        // The record stays in the store and the list; the window goes on.
        QCOMPARE(m_store->RecordCount(), 1);
        QCOMPARE(listLines(), QStringList{"a: 1"});
        QVERIFY(m_form->Text1->text().isEmpty() && m_form->Text2->text().isEmpty());
        QCOMPARE(focused(), m_form->Text1);
        QVERIFY(m_store->lastSaveFailed());

        // Once the file can be written the next change writes everything.
        QVERIFY(QDir(m_dir->path()).rmdir(QStringLiteral("list.dat")));
        type(QStringLiteral("b"));
        key(Qt::Key_Return);
        type(QStringLiteral("2"));
        key(Qt::Key_Return);
        QCOMPARE(m_dialogs.messages.size(), 1);
        QCOMPARE(fileBytes(), QByteArray(" 2 \r\na\r\n1\r\nb\r\n2\r\n"));
        QVERIFY(!m_store->lastSaveFailed());
    }

    // Another program rewrote list.dat while the window was open: the next
    // Add keeps that file beside it first and says once which copy holds it.
    void aChangeMadeElsewhereIsKeptAndToldOnce()
    {
        QVERIFY(open());
        const QByteArray theirs(" 1 \r\nfox\r\nRed\r\n");
        QVERIFY(replacedElsewhere(theirs));

        addByKeys(QStringLiteral("eel"), QStringLiteral("Ed"));
        const QStringList copies = changedCopies();
        QCOMPARE(copies.size(), 1);
        QFile copy(m_dir->filePath(copies.first()));
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), theirs);
        QCOMPARE(fileBytes(), QByteArray(" 4 ") + kThree.mid(3) + "eel\r\nEd\r\n");

        QCOMPARE(m_dialogs.messages.size(), 1);
        const RecordedMessage told = m_dialogs.messages[0];
        QVERIFY2(told.text.contains(QStringLiteral("Another program had changed list.dat"))
                     && told.text.contains(copies.first()) && told.text.contains(m_dir->path()),
                 qPrintable(told.text));
        QCOMPARE(told.title, QStringLiteral("Brevlo"));
        QCOMPARE(told.icon, Dialogs::Icon::Exclamation);
        // The window goes on as after any Add.
        QCOMPARE(focused(), m_form->Text1);

        type(QStringLiteral("gnu"));
        key(Qt::Key_Return);
        type(QStringLiteral("Gus"));
        key(Qt::Key_Return);
        QCOMPARE(m_dialogs.messages.size(), 1);
        QCOMPARE(changedCopies(), copies);
    }

    // Another program that changed list.dat before a save and again while
    // it went on: both of its versions are kept, and the one message names
    // both copies.
    void everyCopyASaveKeptIsNamed()
    {
        const WritesDuringTheSave elsewhere(listPath());
        m_store = std::make_unique<RecordStore>(&elsewhere);
        QVERIFY(open());
        const QByteArray theirs(" 1 \r\nfox\r\nRed\r\n");
        QVERIFY(replacedElsewhere(theirs));

        addByKeys(QStringLiteral("eel"), QStringLiteral("Ed"));
        const QStringList copies = changedCopies();
        QCOMPARE(copies.size(), 2);
        QSet<QByteArray> kept;
        for (const QString &copy : copies) {
            QFile f(m_dir->filePath(copy));
            QVERIFY(f.open(QIODevice::ReadOnly));
            kept.insert(f.readAll());
        }
        QCOMPARE(kept, (QSet<QByteArray>{theirs, elsewhere.bytes}));
        QCOMPARE(fileBytes(), QByteArray(" 4 ") + kThree.mid(3) + "eel\r\nEd\r\n");
        QCOMPARE(m_dialogs.messages.size(), 1);
        const QString told = m_dialogs.messages[0].text;
        QVERIFY2(told.contains(copies[0]) && told.contains(copies[1]), qPrintable(told));
        // Closed before the store goes, which the window reads.
        delete m_form;
        m_store.reset();
    }

    // A change that could not be saved is tried once more when the program
    // is closed, and the user hears of it if that fails too.
    void closingRetriesAFailedSave_data()
    {
        QTest::addColumn<bool>("writableAtClose");
        QTest::newRow("the file can be written by then") << true;
        QTest::newRow("it still cannot be written") << false;
    }
    void closingRetriesAFailedSave()
    {
        QFETCH(bool, writableAtClose);
        QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("list.dat")));
        MainForm main(*m_store);
        // The folder in the place of list.dat is reported at the start.
        QCOMPARE(m_dialogs.messages.size(), 1);
        QVERIFY2(m_dialogs.messages[0].text.contains(QStringLiteral("not a regular file")),
                 qPrintable(m_dialogs.messages[0].text));
        main.show();
        QVERIFY(QTest::qWaitForWindowActive(&main));
        main.mnuEditData->trigger();
        EditForm *edit = openEditForm();
        QVERIFY(edit);
        QVERIFY(QTest::qWaitForWindowActive(edit));
        type(QStringLiteral("kept"));
        key(Qt::Key_Return);
        type(QStringLiteral("safe"));
        key(Qt::Key_Return);
        QCOMPARE(m_dialogs.messages.size(), 2);
        key(Qt::Key_Escape);
        QVERIFY(main.isVisible());

        if (writableAtClose)
            QVERIFY(QDir(m_dir->path()).rmdir(QStringLiteral("list.dat")));
        main.close();
        if (writableAtClose) {
            QCOMPARE(m_dialogs.messages.size(), 2);
            QCOMPARE(fileBytes(), QByteArray(" 1 \r\nkept\r\nsafe\r\n"));
        } else {
            // The failed save is told, and the records are kept in a copy
            // beside the folder that stands in the file's place.
            QCOMPARE(m_dialogs.messages.size(), 4);
            QVERIFY(m_dialogs.messages[2].text.contains(QStringLiteral("list.dat")));
            QCOMPARE(m_dialogs.messages[2].icon, Dialogs::Icon::Exclamation);
            const QStringList copies = QDir(m_dir->path()).entryList({QStringLiteral("list.dat.brevlo-*")});
            QCOMPARE(copies.size(), 1);
            QFile copy(m_dir->filePath(copies.first()));
            QVERIFY(copy.open(QIODevice::ReadOnly));
            QCOMPARE(copy.readAll(), QByteArray(" 1 \r\nkept\r\nsafe\r\n"));
            QVERIFY2(m_dialogs.messages[3].text.contains(copies.first())
                         && m_dialogs.messages[3].text.contains(QStringLiteral("a directory")),
                     qPrintable(m_dialogs.messages[3].text));
        }
    }

    void closingAfterGoodSavesWritesNothing()
    {
        writeFile(kThree);
        MainForm main(*m_store);
        main.show();
        QVERIFY(QTest::qWaitForWindowActive(&main));
        QFile::remove(listPath());
        main.close();
        QCOMPARE(fileBytes(), QByteArray("<missing>"));
        QVERIFY(m_dialogs.messages.isEmpty());
    }

    // "&Edit Data" typed ahead while the edit window loads opens no second
    // window, whose list would go out of date with the first one's changes.
    void editDataOpensOneWindowAtATime()
    {
        writeFile(kThree);
        MainForm main(*m_store);
        main.show();
        QVERIFY(QTest::qWaitForWindowActive(&main));
        for (int i = 0; i < 3; ++i)
            QMetaObject::invokeMethod(main.mnuEditData, &QAction::trigger, Qt::QueuedConnection);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        int open = 0;
        for (QWidget *w : QApplication::topLevelWidgets())
            open += qobject_cast<EditForm *>(w) != nullptr;
        QCOMPARE(open, 1);
        EditForm *edit = openEditForm();
        QVERIFY(edit);
        edit->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Closed, it can be opened again.
        main.mnuEditData->trigger();
        QVERIFY(openEditForm());
        openEditForm()->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Esc typed ahead of the edit window closes it while its load lets
    // pending events run: the main window stays shown, and the edit window
    // is gone once the load is over; the next opening works.
    void closedWhileLoading()
    {
        writeFile(kThree);
        MainForm main(*m_store);
        main.show();
        QVERIFY(QTest::qWaitForWindowActive(&main));
        bool typedAhead = false;
        QTimer::singleShot(0, &main, [&] {
            EditForm *edit = openEditForm();
            if (!edit)
                return;
            typedAhead = true;
            QTest::keyClick(edit, Qt::Key_Escape);
        });
        main.mnuEditData->trigger();
        QVERIFY(typedAhead);
        QVERIFY(main.isVisible());
        QVERIFY(!openEditForm());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (QWidget *w : QApplication::topLevelWidgets())
            QVERIFY(!qobject_cast<EditForm *>(w));

        main.mnuEditData->trigger();
        QPointer<EditForm> edit = openEditForm();
        QVERIFY(edit);
        QVERIFY(!main.isVisible());
        QCOMPARE(focused(), edit->Text1);
        edit->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(main.isVisible());
    }

    // A handle longer than a line box holds by default comes back whole
    // when only the data of its record is replaced.
    void replaceKeepsALongHandle()
    {
        const QByteArray handle(40000, 'h');
        QVERIFY(open(" 1 \r\n" + handle + "\r\nold\r\n"));
        click(m_form->Option2);
        clickLine(0);
        QCOMPARE(m_form->Text1->text().size(), 40000);
        retype(m_form->Text2, QStringLiteral("new"));
        click(m_form->Command1);
        QCOMPARE(m_store->HandleText(1).size(), 40000);
        QCOMPARE(fileBytes(), " 1 \r\n" + handle + "\r\nnew\r\n");
    }

    // "&Edit Data" opens the window centred and hides the main window; every
    // way out brings the main window back as it was.
    void openAndCloseFromTheMainWindow_data()
    {
        QTest::addColumn<int>("route");
        QTest::newRow("Close button") << 0;
        QTest::newRow("Esc") << 1;
        QTest::newRow("close box") << 2;
    }
    void openAndCloseFromTheMainWindow()
    {
        QFETCH(int, route);
        writeFile(kThree);
        MainForm main(*m_store);
        main.show();
        QVERIFY(QTest::qWaitForWindowActive(&main));
        main.Text1->setText(QStringLiteral("do"));
        main.Option2->setChecked(true);

        main.mnuEditData->trigger();
        QPointer<EditForm> edit = openEditForm();
        QVERIFY(edit);
        m_form = edit;
        QVERIFY(!main.isVisible());
        const WindowGeometry::Outer outer = WindowGeometry::outer(edit);
        const CenteredPosition centre = centeredPosition(
            WindowGeometry::screenWidth(edit), WindowGeometry::screenHeight(edit), outer.width, outer.height);
        QVERIFY(qAbs(outer.left - centre.left) <= 15 && qAbs(outer.top - centre.top) <= 15);

        click(edit->Option3);
        clickLine(0);
        switch (route) {
        case 0:
            click(edit->Command2);
            break;
        case 1:
            QTest::keyClick(edit->List1, Qt::Key_Escape);
            break;
        case 2:
            edit->close();
            break;
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(edit.isNull());
        QVERIFY(main.isVisible());
        QCOMPARE(main.Text1->text(), QStringLiteral("do"));
        QVERIFY(main.Option2->isChecked());
        QCOMPARE(fileBytes(), kThree);

        // The next opening starts afresh.
        main.mnuEditData->trigger();
        edit = openEditForm();
        QVERIFY(edit);
        QVERIFY(QTest::qWaitForWindowActive(edit));
        QCOMPARE(edit->EditMode(), EditForm::ModeAdd);
        QCOMPARE(edit->Command1->text(), QStringLiteral("&Add"));
        QVERIFY(edit->Text1->isEnabled() && edit->Text1->text().isEmpty());
        QCOMPARE(edit->SelectedRecord(), 0);
        QCOMPARE(focused(), edit->Text1);
        click(edit->Command2);
        QVERIFY(main.isVisible());
    }

    void dataBoxSignalsRealChangesOnly()
    {
        DataBox box;
        QSignalSpy spy(&box, &DataBox::changed);
        box.setText(QStringLiteral("abc"));
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy.last().at(0).toString(), QStringLiteral("abc"));
        box.setText(QStringLiteral("abc"));
        QCOMPARE(spy.size(), 1);

        // A change of format alone is no change of text.
        QTextCursor cursor(box.document());
        cursor.select(QTextCursor::Document);
        QTextCharFormat bold;
        bold.setFontWeight(QFont::Bold);
        cursor.mergeCharFormat(bold);
        QCOMPARE(spy.size(), 1);

        box.show();
        box.moveCursor(QTextCursor::End);
        QTest::keyClick(&box, Qt::Key_D);
        QCOMPARE(spy.size(), 2);
        QCOMPARE(box.text(), QStringLiteral("abcd"));

        // Line breaks read back as LF; other characters as typed.
        box.setText(QStringLiteral("a\u00a0b\nc"));
        QCOMPARE(box.text(), QStringLiteral("a\u00a0b\nc"));
        QTest::keyClick(&box, Qt::Key_Return, Qt::ShiftModifier);
        QCOMPARE(box.text().count(u'\n'), 1);  // only Ctrl+Enter types one
        box.setText(QString());
        QCOMPARE(spy.last().at(0).toString(), QString());
    }

    // The window lays its controls out by the resize rules for its client
    // area plus the frame allowance of 120 x 405 twips, whatever frame it
    // really has, and the window system keeps the client area at least
    // 2865 twips (3270 less the allowance) high. The rules end the row of
    // buttons 5 twips below the client area: it ends at the bottom edge.
    void resizeAppliesTheRules()
    {
        QVERIFY(open());
        const auto setClient = [this](float w, float h) {
            m_form->resize(Twips::toPixels(w), Twips::toPixels(h));
        };
        const auto allInside = [this] {
            for (const QWidget *w : m_form->findChildren<QWidget *>()) {
                if (w->isWindow() || !w->isVisibleTo(m_form))
                    continue;
                QVERIFY2(w->parentWidget()->rect().contains(w->geometry()),
                         qPrintable(w->metaObject()->className()));
            }
        };
        // The rules' 6690 x 5940.
        setClient(6570, 5535);
        QCOMPARE(m_form->layout().List1.height, 3035.0f);
        QCOMPARE(m_form->List1->geometry(), Twips::toPixelRect(120, 720, 6330, 3035));
        QCOMPARE(m_form->Text1->geometry(), Twips::toPixelRect(840, 3855, 5610, 375));
        QCOMPARE(m_form->Text2->geometry(), Twips::toPixelRect(840, 4330, 5610, 615));
        QCOMPARE(m_form->Command1->geometry(), Twips::toPixelRect(120, 5045, 1095, 495));
        QCOMPARE(m_form->Command3->geometry(), Twips::toPixelRect(2797.5, 5045, 1095, 495));
        QCOMPARE(m_form->Command2->geometry(), Twips::toPixelRect(5355, 5045, 1095, 495));
        QCOMPARE(m_form->Option3->geometry(), Twips::toPixelRect(5035, 240, 1095, 255));
        QCOMPARE(m_form->Command1->geometry().bottom() + 1, m_form->height());
        allInside();

        // The designed client area: the list 229 pixels high, the boxes at
        // 284 and 316, the buttons at 363.
        setClient(6690, 5940);
        QCOMPARE(m_form->List1->geometry(), QRect(8, 48, 430, 229));
        QCOMPARE(m_form->Text1->geometry().top(), 284);
        QCOMPARE(m_form->Label1->geometry().top(), 284);
        QCOMPARE(m_form->Text2->geometry().top(), 316);
        QCOMPARE(m_form->Label2->geometry().top(), 316);
        for (const QWidget *button : {m_form->Command1, m_form->Command2, m_form->Command3})
            QCOMPARE(button->geometry().top(), 363);
        allInside();

        setClient(6570, 750);
        QCOMPARE(m_form->height(), Twips::toPixels(2865));
        QCOMPARE(m_form->layout().List1.height, 365.0f);
        QCOMPARE(m_form->List1->height(), 24);
        QCOMPARE(m_form->Text1->geometry().top(), 79);
        QCOMPARE(m_form->Text2->geometry().top(), 111);
        QCOMPARE(m_form->Command1->geometry().top(), 158);
        QCOMPARE(m_form->Command1->geometry().bottom() + 1, m_form->height());

        // No minimum width; what cannot be applied keeps its last value.
        setClient(480, 4500);
        QCOMPARE(m_form->width(), Twips::toPixels(480));
        QCOMPARE(m_form->layout().List1.width, 240.0f);
        QCOMPARE(m_form->layout().Text1.width, 5610.0f);
        QCOMPARE(m_form->Text1->width(), Twips::toPixels(5610));
    }

    // At 144 DPI the row of buttons would round to a pixel below the client
    // area; it ends at the bottom edge, and no control moves for it.
    void aFractionOfAPixelBeyondIsKeptInside()
    {
        Twips::setPerPixelForTesting(10);
        const auto restore = qScopeGuard([] { Twips::setPerPixelForTesting(15); });
        QVERIFY(open());
        m_form->resize(669, 594);  // 6690 x 5940 twips
        QCOMPARE(m_form->List1->geometry(), QRect(12, 72, 645, 344));
        QCOMPARE(m_form->Text2->geometry().top(), 474);  // 473.5
        for (const QWidget *button : {m_form->Command1, m_form->Command2, m_form->Command3}) {
            QCOMPARE(button->geometry().top(), 545);
            QCOMPARE(button->geometry().bottom() + 1, 594);
        }
    }
};

QTEST_MAIN(TestEditForm)
#include "tst_editform.moc"
