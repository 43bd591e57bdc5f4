#include "ui/help/HelpForm.h"

#include "app/AppGlobals.h"
#include "app/CenterForm.h"
#include "platform/Fonts.h"
#include "platform/Twips.h"
#include "platform/WindowDecorations.h"
#include "platform/WindowGeometry.h"
#include "ui/help/InstructionText.h"

#include <QCloseEvent>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {
HelpForm *g_loaded = nullptr;

// The client area as designed, in twips; its place is replaced by
// centring when the viewer loads.
constexpr double kClientLeft = 1665, kClientTop = 1515, kClientWidth = 7800, kClientHeight = 5940;

using Twips::place;
}

HelpForm::HelpForm()
    // A title bar to move it by, but no close box and no minimise or
    // maximise button; above every window that is not itself on top.
    : QDialog(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Help"));
    setModal(false);
    createControls();
    place(this, kClientLeft, kClientTop, kClientWidth, kClientHeight);
    setFixedSize(size());
    g_loaded = this;
    Form_Load();
}

HelpForm::~HelpForm()
{
    if (g_loaded == this)
        g_loaded = nullptr;
}

HelpForm *HelpForm::loaded()
{
    return g_loaded;
}

HelpForm &HelpForm::load()
{
    if (!g_loaded)
        new HelpForm;  // registers itself as the loaded viewer
    return *g_loaded;
}

void HelpForm::createControls()
{
    Text1 = new QPlainTextEdit(this);
    place(Text1, 240, 120, 7215, 4815);
    Text1->setReadOnly(true);
    // Locked, not disabled: the text can still be scrolled, selected and
    // copied, with the mouse and with the keyboard.
    Text1->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    Text1->setFocusPolicy(Qt::StrongFocus);
    Text1->setTabChangesFocus(true);
    Text1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    Text1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Text1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    Command1 = new QPushButton(QStringLiteral("&Ok"), this);
    place(Command1, 3240, 5160, 1335, 615);
    Command1->setFont(Fonts::controlFont(true));
    // The default button (Enter); Esc reaches it through reject().
    Command1->setAutoDefault(true);
    Command1->setDefault(true);
    connect(Command1, &QPushButton::clicked, this, &HelpForm::Command1_Click);

    setTabOrder(Command1, Text1);
    Text1->setAccessibleName(QStringLiteral("Instructions"));

    // The design's fonts on each control, whatever font the desktop sets
    // for all programs.
    Fonts::setOnControls(this, Fonts::controlFont());
    Fonts::growToCaption(Command1);
}

void HelpForm::Form_Load()
{
    CenterForm(this);
    // Shown at once, on top, without taking the activation from the
    // window that asked for it.
    setAttribute(Qt::WA_ShowWithoutActivating, true);
    show();
    setAttribute(Qt::WA_ShowWithoutActivating, false);
}

void HelpForm::Command1_Click()
{
    close();
}

void HelpForm::reject()
{
    // Esc is the Ok button's, like Enter.
    Command1_Click();
}

void HelpForm::showEvent(QShowEvent *event)
{
    // Sent before the window is mapped: the window manager frames it with
    // a border and a title bar only.
    WindowDecorations::titleBarOnly(this);
    QDialog::showEvent(event);
}

void HelpForm::closeEvent(QCloseEvent *event)
{
    // Unloading: nothing of the viewer survives, and the next call loads a
    // new one, centred again.
    if (g_loaded == this)
        g_loaded = nullptr;
    event->accept();
}

void ShowInstructions(const QString &StartMarker, const QString &EndMarker)
{
    const QString path = AppFolder + QStringLiteral("Brevlo.txt");
    const QString text = InstructionText::readInstructionFile(path);

    HelpForm &viewer = HelpForm::load();
    viewer.setWindowTitle(ProgramTitle + QStringLiteral(" Help"));

    // Brought to the front and activated; a viewer the user has minimised
    // comes back as well.
    WindowGeometry::bringBack(&viewer);
    viewer.Text1->setFocus();

    viewer.Text1->setPlainText(InstructionText::cutSection(text, StartMarker, EndMarker));
}
