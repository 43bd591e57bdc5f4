#pragma once

#include <QLabel>

// A label that works as a link: a left click on it raises clicked(). It
// takes no focus; assistive technology sees a link with its address, whose
// press action clicks it.
class LinkLabel : public QLabel
{
    Q_OBJECT

public:
    explicit LinkLabel(QWidget *parent = nullptr);

    // The address the link opens, told to assistive technology.
    QString address() const { return m_address; }
    void setAddress(const QString &address);

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QString m_address;
};
