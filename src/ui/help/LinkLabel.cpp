/*
 * Turns a plain text label into a link that works by mouse and through assistive technology. The
 * first label built installs an accessibility factory, through which Qt gets an interface that
 * reads text and address from the label whenever it is asked. A mouse release and the press action
 * both end in the same clicked() signal, so one connected handler serves both.
 */
#include "ui/help/LinkLabel.h"

#include <QAccessibleWidget>
#include <QMouseEvent>

namespace {
class LinkAccessible : public QAccessibleWidget
{
public:
    explicit LinkAccessible(LinkLabel *label)
        : QAccessibleWidget(label, QAccessible::Link)
    {
    }

    LinkLabel *link() const { return static_cast<LinkLabel *>(widget()); }

    QString text(QAccessible::Text t) const override
    {
        switch (t) {
        case QAccessible::Name:
            return link()->accessibleName().isEmpty() ? link()->text() : link()->accessibleName();
        case QAccessible::Description:
        case QAccessible::Value:
            return link()->address();
        default:
            return QAccessibleWidget::text(t);
        }
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.linked = true;
        // Agrees with the Qt::NoFocus policy set in the constructor.
        s.focusable = false;
        return s;
    }

    QStringList actionNames() const override { return {QAccessibleActionInterface::pressAction()}; }

    void doAction(const QString &action) override
    {
        if (action == QAccessibleActionInterface::pressAction())
            emit link()->clicked();
    }

    QStringList keyBindingsForAction(const QString &) const override { return {}; }
};

QAccessibleInterface *linkFactory(const QString &className, QObject *object)
{
    if (className == QLatin1String("LinkLabel"))
        if (auto *label = qobject_cast<LinkLabel *>(object))
            return new LinkAccessible(label);
    // Null tells Qt that this factory has nothing for the object, so it looks further.
    return nullptr;
}
}

LinkLabel::LinkLabel(QWidget *parent)
    : QLabel(parent)
{
    // The initializer of the static runs once, so later labels do not install the factory again.
    static const bool installed = [] {
        QAccessible::installFactory(linkFactory);
        return true;
    }();
    Q_UNUSED(installed);
    setFocusPolicy(Qt::NoFocus);
    setTextFormat(Qt::PlainText);
    setCursor(Qt::PointingHandCursor);
}

void LinkLabel::setAddress(const QString &address)
{
    m_address = address;
}

void LinkLabel::mouseReleaseEvent(QMouseEvent *event)
{
    // Letting go outside the label raises nothing, so a press can be called off by dragging away.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        event->accept();
        emit clicked();
        return;
    }
    QLabel::mouseReleaseEvent(event);
}
