// What screen readers are told, through Qt's accessibility interfaces (the
// ones its AT-SPI bridge serves): every control named, every window a
// window or a dialog, the notice a static text, and the link a link with
// its address.
#include "../support/Recorders.h"

#include "app/AppGlobals.h"
#include "platform/FileAssociation.h"
#include "platform/Folders.h"
#include "platform/Services.h"
#include "store/RecordStore.h"
#include "ui/edit/DataBox.h"
#include "ui/edit/EditForm.h"
#include "ui/help/AboutBox.h"
#include "ui/help/WebSite.h"
#include "ui/main/MainForm.h"

#include <QAccessible>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {
// Answers the program lookup with one fixed path, so that the command started by the link in
// aboutBox() can be compared exactly, whatever browser the machine has.
class FixedAssociation : public FileAssociation
{
public:
    int findExecutable(const QString &, const QString &, QString &buffer) override
    {
        const QString program = QStringLiteral("/usr/bin/browser");
        // Overwrites the start of the caller's buffer in place. The path is 16 characters, so it
        // fills positions 0 to 15 and the null goes to position 16; the buffer must therefore come
        // in with at least 17 characters.
        buffer.replace(0, program.size(), program);
        buffer[program.size()] = QChar(u'\0');
        return FindExecutableResult::Found;
    }
    // Leaves the buffer alone and reports no handler, so the path that aboutBox() expects can come
    // only from findExecutable().
    int findSchemeHandler(const QString &, QString &) override { return FindExecutableResult::NoAssociation; }
};

// Null when Qt has no interface for the object. The interface belongs to Qt's own cache, so
// callers must not delete it.
QAccessibleInterface *iface(QObject *o)
{
    return QAccessible::queryAccessibleInterface(o);
}
}

class TestAccessibility : public QObject
{
    Q_OBJECT

    QTemporaryDir m_folder;
    RecordingDialogs m_dialogs;
    RecordingStarter m_starter;
    FixedAssociation m_association;

    // A failed check returns from this helper only: the test is marked as failed, but the calling
    // slot goes on to its next line.
    static void expect(QObject *o, QAccessible::Role role, const QString &name)
    {
        QAccessibleInterface *i = iface(o);
        QVERIFY2(i, qPrintable(o->objectName()));
        QCOMPARE(i->role(), role);
        QCOMPARE(i->text(QAccessible::Name), name);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_folder.isValid());
        // Set before InitApplication(), so that start-up already works with the temporary folder.
        Folders::setProgramFolderPathForTesting(m_folder.path());
        InitApplication();
        VersionText = BuildVersionText();
        Services::setDialogs(&m_dialogs);
        Services::setProgramStarter(&m_starter);
        Services::setFileAssociation(&m_association);
    }
    void cleanupTestCase()
    {
        // Services was given plain pointers to members of this object, so they are taken back
        // while the members still exist.
        Services::setDialogs(nullptr);
        Services::setProgramStarter(nullptr);
        Services::setFileAssociation(nullptr);
    }

    void mainWindow()
    {
        // Declared before the window built on it, and so destroyed after it.
        RecordStore store;
        MainForm f(store);
        // isVisible() on the notice further down is true only if its window is shown too.
        f.show();
        expect(&f, QAccessible::Window, QStringLiteral("Brevlo"));
        expect(f.Text1, QAccessible::EditableText, QStringLiteral("Search for"));
        expect(f.List1, QAccessible::List, QStringLiteral("Records found"));
        expect(f.Frame1, QAccessible::Grouping, QStringLiteral("Search"));
        expect(f.Option1, QAccessible::RadioButton, QStringLiteral("Handle"));
        expect(f.Option2, QAccessible::RadioButton, QStringLiteral("Data"));
        expect(f.Option3, QAccessible::RadioButton, QStringLiteral("Both"));

        // The notice: a text that appears, not a box to type in or to tab to.
        QAccessibleInterface *notice = iface(f.lblNomatchesFound);
        QCOMPARE(notice->role(), QAccessible::StaticText);
        QCOMPARE(notice->text(QAccessible::Name), QStringLiteral("No matches found!"));
        QVERIFY(!notice->editableTextInterface());
        QVERIFY(!notice->state().focusable);

        // No record was added to the store, so this text can match nothing, and the notice must be
        // up as soon as setText() returns.
        f.Text1->setText(QStringLiteral("nothing like it"));
        QVERIFY(f.lblNomatchesFound->isVisible());
        QCOMPARE(iface(f.lblNomatchesFound)->role(), QAccessible::StaticText);
    }

    void editWindow()
    {
        RecordStore store;
        QWidget main;
        QPointer<EditForm> f = new EditForm(store, &main);
        expect(f, QAccessible::Window, QStringLiteral("Edit Data Form"));
        expect(f->List1, QAccessible::List, QStringLiteral("Records"));
        expect(f->Text1, QAccessible::EditableText, QStringLiteral("Handle"));
        expect(f->Text2, QAccessible::EditableText, QStringLiteral("Data"));
        expect(f->Frame1, QAccessible::Grouping, QStringLiteral("Operation"));
        expect(f->Option1, QAccessible::RadioButton, QStringLiteral("Add"));
        expect(f->Option2, QAccessible::RadioButton, QStringLiteral("Edit"));
        expect(f->Option3, QAccessible::RadioButton, QStringLiteral("Delete"));
        // The action button's caption follows the chosen mode. The form opens in Add, so the
        // button shares its name with Option1 and only the role tells them apart.
        expect(f->Command1, QAccessible::Button, QStringLiteral("Add"));
        expect(f->Command2, QAccessible::Button, QStringLiteral("Close"));
        expect(f->Command3, QAccessible::Button, QStringLiteral("Help"));
        f->close();
        // Carries out pending deleteLater() calls now, with no event loop running, while the store
        // still exists.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void aboutBox()
    {
        AboutBox &box = AboutBox::showBox();
        expect(&box, QAccessible::Dialog, QStringLiteral("About Brevlo"));
        expect(box.Command1, QAccessible::Button, QStringLiteral("Ok"));

        // The link: named by its caption, its address told, no focus, and
        // pressing it opens the home page.
        QAccessibleInterface *link = iface(box.Label4);
        QCOMPARE(link->role(), QAccessible::Link);
        QCOMPARE(link->text(QAccessible::Name), homePageCaption());
        QCOMPARE(link->text(QAccessible::Description), HomePageAddress);
        QVERIFY(link->state().linked);
        QVERIFY(!link->state().focusable);
        QCOMPARE(box.Label4->focusPolicy(), Qt::NoFocus);
        QAccessibleActionInterface *actions = link->actionInterface();
        QVERIFY(actions);
        QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
        // Emptied first, so that the list compared below holds this press alone.
        m_starter.started.clear();
        actions->doAction(QAccessibleActionInterface::pressAction());
        // Exactly one start: the program, then the address as its only argument. The path must end
        // at the null written by FixedAssociation, with nothing of the buffer after it.
        QCOMPARE(m_starter.started, (QList<QStringList>{{QStringLiteral("/usr/bin/browser"), HomePageAddress}}));
        box.close();
        // A deletion left pending by close() happens here, so the reference must not be used
        // afterwards.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

// Creates the QApplication that widgets need, then runs the slots in the order declared, except
// that initTestCase() comes first and cleanupTestCase() last.
QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
