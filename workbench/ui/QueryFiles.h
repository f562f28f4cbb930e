#pragma once

#include "workbench/ui/Workbench.h"

#include <QObject>
#include <QString>

class Interaction;

// Query files, the editor's text on the clipboard, and the Pascal code page.
class QueryFiles final : public QObject {
    Q_OBJECT
public:
    QueryFiles(Workbench& workbench, const WorkbenchWidgets& widgets, Interaction& interaction,
               QObject* parent = nullptr);
    ~QueryFiles() override;

    void sbtnClearQueryClick();
    void sbtnSaveQueryClick();
    void sbtnOpenQueryClick();
    void mnuCopySQLClick();
    void mnuGetPasClick();

private:
    Workbench& workbench_;
    WorkbenchWidgets w_;
    Interaction& interaction_;
    // The open dialog keeps its last folder and file between runs.
    QString openQueryFolder_;
    QString openQueryFile_;
};
