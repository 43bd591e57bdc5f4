/*
 * Shows a finished report in a window: an icon and the bold headline on top, the details in a
 * scrolling text below, and a Close button. Everything is built once in the constructor; the
 * widgets belong to the window, which deletes them with itself.
 */
#include "ReportWindow.h"

#include "app/ProgramIcon.h"

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

ReportWindow::ReportWindow(const QString &headline, const QString &details, bool complete)
{
    // A window of its own in the task bar, not a dialog of some other one.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("Uninstall Brevlo"));
    // Brevlo's own icon, not the window system's generic one.
    setWindowIcon(ProgramIcon());

    auto *icon = new QLabel(this);
    // The size comes from the style, so the icon matches that of the desktop's message boxes.
    const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    icon->setPixmap(style()
                        ->standardIcon(complete ? QStyle::SP_MessageBoxInformation : QStyle::SP_MessageBoxWarning)
                        .pixmap(size, size));
    icon->setAlignment(Qt::AlignTop);

    auto *title = new QLabel(headline, this);
    title->setWordWrap(true);
    title->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);

    auto *top = new QHBoxLayout;
    top->addWidget(icon);
    top->addWidget(title, 1);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    // Without details no empty box is shown, only the headline.
    if (!details.isEmpty()) {
        auto *text = new QPlainTextEdit(details, this);
        text->setReadOnly(true);
        // Long paths stay on one line and scroll sideways.
        text->setLineWrapMode(QPlainTextEdit::NoWrap);
        text->setMinimumSize(520, 220);
        layout->addWidget(text, 1);
    }
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    QPushButton *close = buttons->button(QDialogButtonBox::Close);
    close->setDefault(true);
    // Close has the reject role, so its click arrives as rejected, not accepted.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // Keeps the keyboard focus off the selectable text, so that a key press can close the window
    // at once.
    close->setFocus();
}
