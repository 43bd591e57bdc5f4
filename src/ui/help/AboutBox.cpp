#include "ui/help/AboutBox.h"

#include "app/AppGlobals.h"
#include "app/CenterForm.h"
#include "platform/Accessibility.h"
#include "platform/Fonts.h"
#include "platform/ReadableColour.h"
#include "platform/Twips.h"
#include "platform/WindowDecorations.h"
#include "platform/WindowGeometry.h"
#include "ui/help/LinkLabel.h"
#include "ui/help/WebSite.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>

namespace {
AboutBox *g_loaded = nullptr;

// The client area as designed, in twips; its place is replaced by
// centring when the box loads.
constexpr double kClientLeft = 810, kClientTop = 1815, kClientWidth = 6945, kClientHeight = 3180;

using Twips::place;

QFont designedFont(const QString &family, double points, bool underline = false)
{
    return Fonts::designFont(family, points, true, underline);
}

QLabel *centredLabel(QWidget *parent, const QFont &font)
{
    auto *label = new QLabel(parent);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label->setFont(font);
    label->setTextFormat(Qt::PlainText);
    return label;
}
}

AboutBox::AboutBox()
    // A title bar to move it by; no close box, no minimise or maximise.
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setAttribute(Qt::WA_DeleteOnClose);
    Accessibility::setRole(this, QAccessible::Dialog);
    createControls();
    // The controls' default font, on each of them, so that the desktop's
    // own font leaves them as designed.
    Fonts::setOnControls(this, designedFont(QStringLiteral("MS Sans Serif"), 9.75));
    place(this, kClientLeft, kClientTop, kClientWidth, kClientHeight);
    setFixedSize(size());
    g_loaded = this;
    Form_Load();
}

AboutBox::~AboutBox()
{
    if (g_loaded == this)
        g_loaded = nullptr;
}

AboutBox *AboutBox::loaded()
{
    return g_loaded;
}

AboutBox &AboutBox::showBox()
{
    if (!g_loaded)
        new AboutBox;  // registers itself as the loaded box
    AboutBox &box = *g_loaded;
    // A box the user has minimised comes back as well.
    WindowGeometry::bringBack(&box);
    return box;
}

void AboutBox::createControls()
{
    const QFont twelve = designedFont(QStringLiteral("MS Sans Serif"), 12);

    Label1 = centredLabel(this, designedFont(QStringLiteral("Arial"), 18));
    place(Label1, 240, 120, 6495, 495);
    Label5 = centredLabel(this, twelve);
    place(Label5, 240, 600, 6615, 375);
    Label2 = centredLabel(this, twelve);
    place(Label2, 240, 1320, 6495, 375);
    Label2->setText(QStringLiteral("Short records, found as you type."));
    Label3 = centredLabel(this, twelve);
    place(Label3, 120, 1680, 6735, 375);
    Label3->setText(QStringLiteral("Built with C++ and Qt for the Linux desktop."));

    // The link: pure blue where that reads on the box's background (a
    // lighter blue on a dark one), underlined, as wide as its text from a
    // fixed left and top, with a pointing hand over it.
    Label4 = new LinkLabel(this);
    place(Label4, 1920, 2040, 3015, 300);
    Label4->setFont(designedFont(QStringLiteral("MS Sans Serif"), 12, true));
    ReadableColour::keepReadable(Label4, QColor(0, 0, 255), QPalette::WindowText, QPalette::Window);
    Label4->setText(homePageCaption());
    Label4->setAddress(HomePageAddress);
    Label4->adjustSize();
    connect(Label4, &LinkLabel::clicked, this, &AboutBox::Label4_Click);

    Command1 = new QPushButton(QStringLiteral("&Ok"), this);
    place(Command1, 2400, 2520, 2055, 495);
    // Neither default nor cancel button: Enter presses it only while it
    // has the focus, which it always has, being the one control that
    // takes it. Esc does nothing.
    Command1->setAutoDefault(true);
    Command1->setFocusPolicy(Qt::StrongFocus);
    connect(Command1, &QPushButton::clicked, this, &AboutBox::Command1_Click);
}

void AboutBox::Form_Load()
{
    CenterForm(this);
    setWindowTitle(QStringLiteral("About ") + ProgramTitle);
    Label1->setText(ProgramTitle);
    Label5->setText(QStringLiteral("Version ") + VersionText);
    // A caption that the font on this machine makes wider than designed
    // widens its label from the same left edge rather than being cut.
    for (QWidget *control :
         {static_cast<QWidget *>(Label1), static_cast<QWidget *>(Label5), static_cast<QWidget *>(Label2),
          static_cast<QWidget *>(Label3), static_cast<QWidget *>(Command1)})
        Fonts::growToCaption(control);
}

void AboutBox::Command1_Click()
{
    close();
}

void AboutBox::Label4_Click()
{
    OpenWebSite();
}

void AboutBox::showEvent(QShowEvent *event)
{
    // Sent before the window is mapped: the window manager frames it with
    // a border and a title bar only.
    WindowDecorations::titleBarOnly(this);
    QWidget::showEvent(event);
}

void AboutBox::closeEvent(QCloseEvent *event)
{
    // Unloading: the next "&About" loads a new box, centred again.
    if (g_loaded == this)
        g_loaded = nullptr;
    event->accept();
}
