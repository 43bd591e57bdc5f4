#include "ui/help/WebSite.h"

#include "app/AppGlobals.h"
#include "platform/Dialogs.h"
#include "platform/FileAssociation.h"
#include "platform/ProgramStarter.h"
#include "platform/Services.h"

#include <QApplication>

#include <functional>

namespace {
// Only blanks are trimmed: a tab or a line end is part of the text.
QString trimBlanks(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin) == u' ')
        ++begin;
    while (end > begin && text.at(end - 1) == u' ')
        --end;
    return text.mid(begin, end - begin);
}
}

QString homePageCaption()
{
    QString caption = HomePageAddress;
    const qsizetype scheme = caption.indexOf(QStringLiteral("://"));
    if (scheme >= 0)
        caption.remove(0, scheme + 3);
    return caption;
}

QString cleanExecutableBuffer(const QString &buffer)
{
    QString text = trimBlanks(buffer);
    const qsizetype length = text.size();
    for (qsizetype i = 0; i < length; ++i) {
        if (text.at(i) == QChar(u'\0'))
            text[i] = u' ';
    }
    return trimBlanks(text);
}

QString webSiteFailureText()
{
    return QStringLiteral("Your web browser could not be started. To visit the home page, "
                          "open %1 in your browser.")
        .arg(homePageCaption());
}

namespace {
// The browser's path as a lookup leaves it in a fresh buffer of 255
// blanks; empty when the lookup found none.
QString lookUp(const std::function<void(QString &)> &lookup)
{
    QString buffer(255, u' ');
    // As with the system call this stands in for, the result code is not
    // looked at: an empty path after the clean-up says the same.
    lookup(buffer);
    return cleanExecutableBuffer(buffer);
}
}

void OpenWebSite()
{
    FileAssociation &association = Services::fileAssociation();
    ProgramStarter &starter = Services::programStarter();
    const QString browser = lookUp([&](QString &buffer) {
        association.findExecutable(AppFolder + QStringLiteral("Pointer.html"), AppFolder, buffer);
    });

    // The address is the browser's one argument; no shell sees either, so
    // a path with blanks needs no quoting.
    if (!browser.isEmpty() && starter.startDetached(browser, {HomePageAddress}))
        return;

    // Many desktops give HTML files to an editor (one that runs in a
    // terminal counts as none) and links to the browser: the program the
    // user has chosen for web addresses is the next place to look.
    const QString linkHandler =
        lookUp([&](QString &buffer) { association.findSchemeHandler(QStringLiteral("http"), buffer); });
    if (!linkHandler.isEmpty() && linkHandler != browser && starter.startDetached(linkHandler, {HomePageAddress}))
        return;

    Services::dialogs().message(QApplication::activeWindow(), webSiteFailureText(), ProgramTitle,
                                Dialogs::Icon::Exclamation);
}
