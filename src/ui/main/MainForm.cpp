#include "ui/main/MainForm.h"

#include "app/AppGlobals.h"
#include "platform/Dialogs.h"
#include "platform/Services.h"
#include "platform/Terminator.h"
#include "platform/Twips.h"
#include "store/RecordStore.h"

#include <QAction>
#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenuBar>
#include <QRadioButton>

namespace {
// Designed client area of the window, in twips, on the screen.
constexpr double kClientLeft = 1485, kClientTop = 1755, kClientWidth = 6690, kClientHeight = 3060;

void place(QWidget *w, double left, double top, double width, double height)
{
    w->setGeometry(Twips::toPixelRect(left, top, width, height));
}
}

MainForm::MainForm(RecordStore &store, QWidget *parent)
    : QMainWindow(parent)
    , m_store(store)
{
    setWindowTitle(QStringLiteral("Brevlo"));
    setWindowIcon(QIcon(QStringLiteral(":/brevlo/brevlo.xpm")));
    createMenus();
    createControls();
    setUpSearch();
    placeAtDesignedGeometry();
    Form_Load();
}

MainForm::~MainForm() = default;

void MainForm::createControls()
{
    auto *client = new QWidget(this);
    setCentralWidget(client);

    Frame1 = new QGroupBox(QStringLiteral("Search"), client);
    place(Frame1, 120, 240, 2655, 615);
    Option1 = new QRadioButton(QStringLiteral("Handle"), Frame1);
    place(Option1, 120, 240, 855, 255);
    Option2 = new QRadioButton(QStringLiteral("Data"), Frame1);
    place(Option2, 960, 240, 735, 255);
    Option3 = new QRadioButton(QStringLiteral("Both"), Frame1);
    place(Option3, 1800, 240, 735, 255);
    Option1->setChecked(true);

    Label1 = new QLabel(QStringLiteral("Search for"), client);
    place(Label1, 120, 960, 735, 195);
    Label1->adjustSize();  // sizes itself to its caption

    Text1 = new QLineEdit(client);
    place(Text1, 960, 960, 5535, 285);

    List1 = new QListView(client);
    place(List1, 120, 1320, 6375, 1620);
    List1->setSelectionMode(QAbstractItemView::SingleSelection);
    List1->setEditTriggers(QAbstractItemView::NoEditTriggers);

    lblNomatchesFound = new QLineEdit(QStringLiteral("No matches found!"), client);
    place(lblNomatchesFound, 1320, 1440, 1695, 285);
    lblNomatchesFound->setFrame(false);
    lblNomatchesFound->setReadOnly(true);
    QPalette pal = lblNomatchesFound->palette();
    pal.setColor(QPalette::Text, QColor(0, 0, 255));
    lblNomatchesFound->setPalette(pal);
    QFont noticeFont(QStringLiteral("MS Sans Serif"));
    noticeFont.setPointSizeF(8.25);
    noticeFont.setBold(true);
    lblNomatchesFound->setFont(noticeFont);
    lblNomatchesFound->hide();
    lblNomatchesFound->raise();  // drawn in front of the list

    setTabOrder(Text1, List1);
    setTabOrder(List1, lblNomatchesFound);
    setTabOrder(lblNomatchesFound, Option1);
    setTabOrder(Option1, Option2);
    setTabOrder(Option2, Option3);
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
    mnuPrint = bar->addAction(QStringLiteral("&Print"));

    mnuHelp = bar->addMenu(QStringLiteral("&Help"));
    mnuInstructions = mnuHelp->addAction(QStringLiteral("&Instructions"));
    mnuInstructions->setShortcut(QKeySequence(Qt::Key_F1));
    mnuInstructions->setShortcutContext(Qt::WindowShortcut);
    mnuDummyH1 = mnuHelp->addSeparator();
    mnuAbout = mnuHelp->addAction(QStringLiteral("&About"));
}

void MainForm::placeAtDesignedGeometry()
{
    // The client area lies below the menu bar; the window's own geometry
    // (without the window manager's frame) takes the menu bar in as well.
    const int menuHeight = menuBar()->sizeHint().height();
    const QRect client = Twips::toPixelRect(kClientLeft, kClientTop, kClientWidth, kClientHeight);
    setGeometry(client.left(), client.top() - menuHeight, client.width(),
                client.height() + menuHeight);
}

void MainForm::Form_Load()
{
    InitApplication();
    VersionText = BuildVersionText();

    const RecordStore::LoadResult loaded = m_store.LoadRecords();
    if (loaded.damaged) {
        QString text = QStringLiteral("The record file list.dat could not be read completely: %1. "
                                      "The records that could be read are shown.")
                           .arg(loaded.problem);
        text += loaded.keptAs.isEmpty()
            ? QStringLiteral(" The file could not be copied aside, so keep a copy of it yourself "
                             "before you change any record.")
            : QStringLiteral(" The file as it was has been kept as %1.").arg(loaded.keptAs);
        Services::dialogs().message(nullptr, text, ProgramTitle, Dialogs::Icon::Exclamation);
    }

    Text1->setText(QString());
}

void MainForm::Form_Unload()
{
}

void MainForm::closeEvent(QCloseEvent *event)
{
    if (!programIsEnding())
        Form_Unload();
    event->accept();
}
