#include "ui/main/MainForm.h"

#include "app/AppGlobals.h"
#include "app/SingleInstance.h"
#include "app/WindowSettings.h"
#include "platform/Accessibility.h"
#include "platform/Dialogs.h"
#include "platform/Folders.h"
#include "platform/Fonts.h"
#include "platform/ReadableColour.h"
#include "platform/Services.h"
#include "platform/Clipboard.h"
#include "platform/Terminator.h"
#include "platform/Twips.h"
#include "platform/WindowGeometry.h"
#include "store/RecordStore.h"
#include "ui/main/MainCommands.h"
#include "ui/help/AboutBox.h"
#include "ui/help/HelpForm.h"
#include "ui/edit/EditForm.h"
#include "ui/edit/RecordSaving.h"
#include "ui/main/MainFormResize.h"
#include "ui/widgets/ResultListView.h"

#include <QAction>
#include <QCloseEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLayout>
#include <QListView>
#include <QMenuBar>
#include <QRadioButton>
#include <QShortcut>
#include <QShowEvent>
#include <QTimer>

#include <cmath>

namespace {
// Designed client area of the window, in twips, on the screen.
constexpr double kClientLeft = 1485, kClientTop = 1755, kClientWidth = 6690, kClientHeight = 3060;

using Twips::place;
}

MainForm::MainForm(RecordStore &store, QWidget *parent, WarmUp warmUp)
    : QMainWindow(parent)
    , m_store(store)
    , m_warmUp(warmUp == WarmUp::AfterFirstPaint)
{
    setWindowTitle(QStringLiteral("Brevlo"));
    createMenus();
    createControls();
    connectCommands();
    setUpSearch();
    setUpKeys();
    giveMinimumSize();
    placeAtDesignedGeometry();
    Form_Load();
}

MainForm::~MainForm()
{
    // The controls go first, while this is still the whole form: taking
    // them down moves the focus, which runs the search box's handlers.
    delete centralWidget();
}

void MainForm::createControls()
{
    auto *client = new QWidget(this);
    setCentralWidget(client);
    // The controls are laid out for the client area below the menu bar,
    // whenever its size changes.
    client->installEventFilter(this);

    Frame1 = new QGroupBox(QStringLiteral("Search"), client);
    place(Frame1, 120, 240, 2655, 615);
    Option1 = new QRadioButton(QStringLiteral("Handle"), Frame1);
    Option2 = new QRadioButton(QStringLiteral("Data"), Frame1);
    place(Option2, 960, 240, 735, 255);
    Option3 = new QRadioButton(QStringLiteral("Both"), Frame1);
    place(Option3, 1800, 240, 735, 255);
    Option1->setChecked(true);

    Label1 = new QLabel(QStringLiteral("Search for"), client);

    Text1 = new QLineEdit(client);
    place(Text1, 960, 960, 5535, 285);
    // Screen readers name the box by its label.
    Label1->setBuddy(Text1);
    Text1->setAccessibleName(Label1->text());

    List1 = new ResultListView(client);
    place(List1, 120, 1320, 6375, 1620);
    List1->setSelectionMode(QAbstractItemView::SingleSelection);
    List1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    List1->setAccessibleName(QStringLiteral("Records found"));

    // The notice only shows and hides: it takes no focus, and screen
    // readers hear it as a text that appears, not as a box to type in.
    lblNomatchesFound = new QLineEdit(QStringLiteral("No matches found!"), client);
    place(lblNomatchesFound, 1320, 1440, 1695, 285);
    lblNomatchesFound->setFrame(false);
    lblNomatchesFound->setReadOnly(true);
    lblNomatchesFound->setFocusPolicy(Qt::NoFocus);
    lblNomatchesFound->setAccessibleName(lblNomatchesFound->text());
    Accessibility::setRole(lblNomatchesFound, QAccessible::StaticText);
    // Pure blue where it reads on the box's background; a lighter blue on
    // a dark one.
    ReadableColour::keepReadable(lblNomatchesFound, QColor(0, 0, 255), QPalette::Text, QPalette::Base);
    lblNomatchesFound->setFont(Fonts::controlFont(true));
    lblNomatchesFound->hide();
    lblNomatchesFound->raise();  // drawn in front of the list
    lblNomatchesFound->installEventFilter(this);

    setTabOrder(Text1, List1);
    setTabOrder(List1, Option1);
    setTabOrder(Option1, Option2);
    setTabOrder(Option2, Option3);

    // Every control, the menus included, in the design's font: a desktop
    // font set for all programs leaves this window as designed.
    Fonts::setOnControls(this, Fonts::controlFont());
    placeFixedControls();
    growCaptions();
}

void MainForm::placeFixedControls()
{
    // The two controls that no resize moves.
    place(Option1, 120, 240, 855, 255);
    place(Label1, 120, 960, 735, 195);
    Label1->adjustSize();  // sizes itself to its caption
}

void MainForm::growCaptions()
{
    // A caption that the font on this machine makes wider than designed
    // grows its control from the same left and top rather than being cut.
    for (QWidget *control :
         {static_cast<QWidget *>(Option1), static_cast<QWidget *>(Option2), static_cast<QWidget *>(Option3),
          static_cast<QWidget *>(Frame1), static_cast<QWidget *>(lblNomatchesFound)})
        Fonts::growToCaption(control);
}

void MainForm::setUpKeys()
{
    // Enter and Ctrl+C on the selected line copy its data again, as a click
    // on it does. Watched ahead of the list's own handling of the keys.
    List1->installEventFilter(this);

    // Ctrl+F goes back to the search box from anywhere in the window, its
    // text selected so that typing replaces it.
    auto *find = new QShortcut(QKeySequence::Find, this);
    find->setContext(Qt::WindowShortcut);
    connect(find, &QShortcut::activated, this, [this] {
        Text1->setFocus(Qt::ShortcutFocusReason);
        Text1->selectAll();
    });
}

bool MainForm::isCopyKey(const QKeyEvent *key)
{
    if (key->matches(QKeySequence::Copy))
        return true;
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    return (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && mods == Qt::NoModifier;
}

void MainForm::createMenus()
{
    QMenuBar *bar = menuBar();

    mnuFiles = bar->addMenu(QStringLiteral("&Files"));
    mnuUninstallBrevlo = mnuFiles->addAction(QStringLiteral("&Uninstall Brevlo"));
    mnuDummyF1 = mnuFiles->addSeparator();
    mnuExit = mnuFiles->addAction(QStringLiteral("E&xit"));

    // Two entries on the bar are commands themselves, with no menu below.
    mnuEditData = bar->addAction(QStringLiteral("&Edit Data"));
    connect(mnuEditData, &QAction::triggered, this, [this] {
        // One edit window at a time: its load lets pending events run while
        // this window still shows, and a second "&Edit Data" typed ahead
        // would open a second window with a list that goes out of date.
        if (m_editForm || m_openingEditForm)
            return;
        m_openingEditForm = true;
        m_editForm = new EditForm(m_store, this);  // shows itself; destroys itself when closed
        m_openingEditForm = false;
        // Esc typed ahead can close the edit window during its load, which
        // has already shown this window again; it then stays.
        if (m_editForm && m_editForm->isVisible())
            hide();
    });
    mnuPrint = bar->addAction(QStringLiteral("&Print"));

    mnuHelp = bar->addMenu(QStringLiteral("&Help"));
    mnuInstructions = mnuHelp->addAction(QStringLiteral("&Instructions"));
    mnuInstructions->setShortcut(QKeySequence(Qt::Key_F1));
    mnuInstructions->setShortcutContext(Qt::WindowShortcut);
    connect(mnuInstructions, &QAction::triggered, this,
            [] { ShowInstructions(QStringLiteral("What Brevlo Does"), QString()); });
    mnuDummyH1 = mnuHelp->addSeparator();
    mnuAbout = mnuHelp->addAction(QStringLiteral("&About"));
    connect(mnuAbout, &QAction::triggered, this, [] { AboutBox::showBox(); });
}

void MainForm::connectCommands()
{
    connect(mnuPrint, &QAction::triggered, this, &MainForm::mnuPrint_Click);
    connect(mnuUninstallBrevlo, &QAction::triggered, this, &MainForm::mnuUninstallBrevlo_Click);
    connect(mnuExit, &QAction::triggered, this, &MainForm::mnuExit_Click);
}

namespace {
// Where the program ends: records of Brevlo's that another program's
// list.dat no longer holds are kept beside it, and the user hears where.
void keepOwnRecordsAtEnd(const RecordStore &store, QWidget *parent)
{
    const RecordStore::EndResult end = store.keepOwnRecordsAtEnd();
    if (!end.needed)
        return;
    QString text = end.problem.isEmpty()
        ? QStringLiteral("Another program has replaced list.dat in the folder %1 since Brevlo last read "
                         "or wrote it, and the file no longer holds the records shown in Brevlo. %2 stays as "
                         "that program left it.\n\n")
              .arg(Folders::programFolderDisplayPath(), Folders::shownPath(RecordStore::recordFilePath()))
        : QStringLiteral("The record file list.dat in the folder %1 no longer holds the records shown in "
                         "Brevlo: %2. It stays as it is.\n\n")
              .arg(Folders::programFolderDisplayPath(), end.problem);
    text += end.keptAs.isEmpty()
        ? QStringLiteral("Brevlo's records could not be kept in a copy beside it: %1.").arg(end.error)
        : QStringLiteral("Brevlo's records have been kept as %1.").arg(Folders::shownPath(end.keptAs));
    Services::dialogs().message(parent, text, ProgramTitle, Dialogs::Icon::Exclamation);
}
}

void MainForm::mnuPrint_Click()
{
    PrintResultList(List1->model(), Services::linePrinter(), Services::dialogs(), this);
}

void MainForm::mnuUninstallBrevlo_Click()
{
    // The records stay when the program goes; a change whose save failed
    // gets its last try now, since no unload handler runs on the way out.
    // The copied text is handed to its keeper before the uninstaller can
    // remove the keeper's file, and the folder's lock file is gone before
    // the uninstaller looks at what the folder holds.
    UninstallProgram(WindowsFolder, Services::dialogs(), Services::programStarter(), Services::terminator(), this,
                     [this] {
                         saveLeftOverChanges(m_store, this);
                         keepOwnRecordsAtEnd(m_store, this);
                         Clipboard::keepTextAfterEnd();
                         SingleInstance::releaseHeld();
                     });
}

void MainForm::mnuExit_Click()
{
    // Unloading the window saves its settings; then every other window
    // (the about box, the instructions) goes with the program.
    close();
    Services::terminator().endProgramAtOnce();
}

void MainForm::placeAtDesignedGeometry()
{
    // The client area lies below the menu bar; the window's own geometry
    // (without the window manager's frame) takes the menu bar in as well.
    const int menuHeight = WindowGeometry::menuRowHeight(this);
    const QRect client = Twips::toPixelRect(kClientLeft, kClientTop, kClientWidth, kClientHeight);
    setGeometry(client.left(), client.top() - menuHeight, client.width(), client.height() + menuHeight);
}

void MainForm::Form_Load()
{
    InitApplication();
    VersionText = BuildVersionText();

    const RecordStore::LoadResult loaded = m_store.LoadRecords();
    if (loaded.damaged) {
        QString text = QStringLiteral("The record file list.dat could not be read completely. "
                                      "The records that could be read are shown.\n\n"
                                      "What was wrong: %1.\n\n")
                           .arg(loaded.problem);
        text += loaded.keptAs.isEmpty()
            ? QStringLiteral("No copy of the file could be kept, so it is not written over: "
                             "changes cannot be saved until the file can be read and copied.")
            : QStringLiteral("The file as it was has been kept as %1.").arg(Folders::shownPath(loaded.keptAs));
        Services::dialogs().message(nullptr, text, ProgramTitle, Dialogs::Icon::Exclamation);
    } else if (loaded.notAFile) {
        const QString text =
            QStringLiteral("The record file list.dat in the folder %1 cannot be used: %2.\n\n"
                           "Brevlo reads and writes only a regular file there (or a link to one), so the "
                           "list starts empty and changes cannot be saved until list.dat is a regular "
                           "file or is removed.")
                .arg(Folders::programFolderDisplayPath(), loaded.problem);
        Services::dialogs().message(nullptr, text, ProgramTitle, Dialogs::Icon::Exclamation);
    }
    if (!loaded.interruptedKeptAs.isEmpty()) {
        QStringList copies;
        for (const QString &path : loaded.interruptedKeptAs)
            copies << Folders::shownPath(path);
        const QString last = copies.takeLast();
        const QString text = copies.isEmpty()
            ? QStringLiteral("A save of list.dat in the folder %1 was interrupted (Brevlo did not end as it "
                             "should) and left a whole version of the file, which may hold records list.dat "
                             "does not: the file as another program left it, or Brevlo's last change. It has "
                             "been kept as %2.")
                  .arg(Folders::programFolderDisplayPath(), last)
            : QStringLiteral("Saves of list.dat in the folder %1 were interrupted (Brevlo did not end as it "
                             "should) and left whole versions of the file, which may hold records list.dat "
                             "does not: the file as another program left it, or Brevlo's last change. They "
                             "have been kept as %2 and %3.")
                  .arg(Folders::programFolderDisplayPath(), copies.join(QStringLiteral(", ")), last);
        Services::dialogs().message(nullptr, text, ProgramTitle, Dialogs::Icon::Exclamation);
    }

    Text1->setText(QString());

    LoadWindowSettings(this);
}

void MainForm::Form_Unload()
{
    SaveWindowSettings(this);
    // A change whose save failed gets one more try before the program ends.
    saveLeftOverChanges(m_store, this);
    keepOwnRecordsAtEnd(m_store, this);
}

bool MainForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == centralWidget() && event->type() == QEvent::Resize) {
        // The client area's height that the window's own size gave it.
        if (size() != m_laidOutSize) {
            m_laidOutSize = size();
            m_laidOutClientHeight = centralWidget()->height();
        }
        Form_Resize();
    } else if (event->type() == QEvent::Paint && m_warmUp && m_warmUpAfterPaint && List1
               && watched == List1->viewport()) {
        // After the pass that draws the window, not inside it.
        m_warmUpAfterPaint = false;
        warmUpForNextKey();
    } else if (watched == lblNomatchesFound && event->type() == QEvent::Show) {
        Accessibility::announce(lblNomatchesFound);
    } else if (watched == List1
               && (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride)) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (isCopyKey(key)) {
            // The list's own copy key would put the whole line on the
            // clipboard; the data of the line is what is copied.
            event->accept();
            if (event->type() == QEvent::KeyPress && !key->isAutoRepeat() && List1->selectionModel()
                && List1->selectionModel()->hasSelection())
                List1_Click();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainForm::giveMinimumSize()
{
    // A minimum of the client area, whatever frame the window manager
    // draws around it; the menu bar comes on top.
    const int width = static_cast<int>(std::ceil(MainFormResize::MinimumClientWidth / Twips::perPixel()));
    const int height = static_cast<int>(std::ceil(MainFormResize::MinimumClientHeight / Twips::perPixel()));
    setMinimumSize(width, height + WindowGeometry::menuRowHeight(this));
}

void MainForm::Form_Resize()
{
    // The window system keeps the window at its minimum size. A minimised
    // window keeps its controls as they are; restoring it lays them out
    // again.
    const QWidget *client = centralWidget();
    const MainFormResize::Layout l =
        MainFormResize::layoutForClient(Twips::fromPixels(client->width()), Twips::fromPixels(client->height()));
    using namespace MainFormResize;
    // A rule that comes out negative (a window reporting an odd size) is
    // skipped; the next one still runs.
    if (l.List1Width >= 0 && l.List1Height >= 0)
        place(List1, List1Left, List1Top, l.List1Width, l.List1Height);
    if (l.Text1Width >= 0)
        place(Text1, Text1Left, Text1Top, l.Text1Width, Text1Height);
    place(lblNomatchesFound, l.lblNomatchesFoundLeft, l.lblNomatchesFoundTop, lblNomatchesFoundWidth,
          lblNomatchesFoundHeight);
    if (l.Frame1Width >= 0)
        place(Frame1, Frame1Left, Frame1Top, l.Frame1Width, Frame1Height);
    place(Option3, l.Option3Left, OptionTop, Option3Width, OptionHeight);
    place(Option2, l.Option2Left, OptionTop, Option2Width, OptionHeight);
    growCaptions();
}

void MainForm::showEvent(QShowEvent *event)
{
    // Shown again (after the edit window, say): readied again once drawn.
    if (!event->spontaneous())
        m_warmUpAfterPaint = true;
    m_shownOnce = true;
    QMainWindow::showEvent(event);
}

void MainForm::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    // Before the first show the window is still being built, and its
    // showing lays it out in the style of the moment.
    if (m_shownOnce && (event->type() == QEvent::StyleChange || event->type() == QEvent::ApplicationFontChange))
        followDesktopChange();
}

void MainForm::followDesktopChange()
{
    // The desktop changed the style or the programs' font while the window
    // shows (a platform theme does it live, several changes in a row). Once
    // the events it set off have run, the window is laid out as a fresh
    // start in the new style lays it out: the menu row may have taken
    // another height while the window kept its size, which gave the client
    // area the difference; the window takes it instead, and the controls
    // whose sizes the style gives are placed again.
    if (m_followingDesktop)
        return;
    m_followingDesktop = true;
    QTimer::singleShot(0, this, [this] {
        m_followingDesktop = false;
        if (layout())
            layout()->activate();  // the menu bar at its new height
        giveMinimumSize();
        const bool normal = !(windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen));
        if (normal && size() == m_laidOutSize && centralWidget()->height() != m_laidOutClientHeight)
            WindowGeometry::setLayoutHeight(
                this, Twips::fromPixels(m_laidOutClientHeight) + WindowGeometry::AllowanceMenuHeight);
        placeFixedControls();
        Form_Resize();
    });
}

void MainForm::closeEvent(QCloseEvent *event)
{
    if (!programIsEnding())
        Form_Unload();
    event->accept();
}
