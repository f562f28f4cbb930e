#pragma once

#include "common/ObjectList.h"
#include "db/PgConnection.h"
#include "schema/SchemaPort.h"

#include <QIcon>
#include <QList>
#include <QObject>
#include <vector>

class Interaction;
class QMenu;
class QProgressBar;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class TDMdb;
class WorkbenchPort;

// The widgets of the tree pane and the tree's four pop-up menus; the main window builds them.
struct SchemaWidgets {
    QToolButton* sBtnRefresh = nullptr;
    QTreeWidget* treeInfo = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QMenu* pupForTbls = nullptr;
    QMenu* pupForViews = nullptr;
    QMenu* pupForFunctions = nullptr;
    QMenu* pupForDomain = nullptr;
};

// The schema browser: the object lists, the refresh, the tree build and the clicks on the tree.
class SchemaBrowser final : public QObject, public SchemaPort {
    Q_OBJECT
public:
    SchemaBrowser(const SchemaWidgets& widgets, Interaction& interaction, WorkbenchPort& workbench,
                  QObject* parent = nullptr);

    void bindDatabase(TDMdb& database) { db_ = &database; }

    void ClearSchema();
    void LoadObjectLists();
    void BuildSchemaTree();
    void treeInfoDblClick();
    void treeInfoMouseDown(Qt::MouseButton button, const QPoint& globalPosition);
    // Empties the lists, as when the window is shown and closed.
    void clearObjectLists();

    // SchemaPort
    std::optional<SchemaObject> selectedObject() const override;
    SchemaObjectLists objectLists() const override;
    void sBtnRefreshClick() override;
    void RefreshSchemaAfterConnect() override;
    bool schemaBuildRunning() const override { return schemaBuildRunning_; }
    QStringList columnNames(const SchemaObject& table) override;
    QString functionDefinition(const SchemaObject& function) override;
    QString domainConstraint(const SchemaObject& domain) override;

    // For tests and the tree build's progress.
    int ObjectCount() const { return ObjectCount_; }
    const ObjectList& lstColumns() const { return lstColumns_; }
    const QList<QIcon>& ImageList1() const { return ImageList1_; }
    // The menu that the last right click opened.
    QMenu* lastOpenedPopup() const { return lastOpenedPopup_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class SchemaBuildGuard;
    TDMdb& db() const { return *db_; }
    // After a cancelled lookup, or once the connection is gone, the refresh sends nothing more and
    // builds the tree from what it has.
    void noteFailedLookup(const class DbError& error);

    SchemaWidgets w_;
    Interaction& interaction_;
    WorkbenchPort& workbench_;
    TDMdb* db_ = nullptr;
    QList<QIcon> ImageList1_;
    int ObjectCount_ = 0;
    ObjectList lstDomains_, lstSequences_, lstTables_, lstTypes_, lstViews_, lstTriggers_, lstFunctions_,
        lstColumns_;
    std::vector<ListedTable> tableObjects_; // the exact table behind each lstTables entry
    std::vector<quint32> functionOids_;     // the overload behind each lstFunctions entry
    QStringList viewSchemas_;               // the schema of each lstViews entry
    QMenu* lastOpenedPopup_ = nullptr;
    QObject* treeViewport_ = nullptr;
    bool schemaBuildRunning_ = false;
    bool lookupsStopped_ = false;
};
