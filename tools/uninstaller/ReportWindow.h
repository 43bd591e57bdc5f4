#pragma once

#include <QDialog>

class QString;

// The uninstaller's one window: a normal window that takes the focus and
// shows what was removed, kept and could not be removed; Close ends it.
class ReportWindow : public QDialog
{
    Q_OBJECT

public:
    ReportWindow(const QString &headline, const QString &details, bool complete);
};
