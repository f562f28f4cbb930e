#pragma once

#include "schema/SchemaCatalog.h"
#include "schema/SchemaPort.h"
#include "schema/ui/SchemaNodes.h"

#include <QIcon>
#include <QList>
#include <QObject>
#include <memory>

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

// The schema browser's window side: the refresh, the tree build from the catalog's snapshot and the clicks
// on the tree. What the catalog holds comes from SchemaCatalog.
class SchemaBrowser final : public QObject, public SchemaPort {
    Q_OBJECT
public:
    SchemaBrowser(const SchemaWidgets& widgets, Interaction& interaction, WorkbenchPort& workbench,
                  QObject* parent = nullptr);

    void bindDatabase(TDMdb& database);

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
    SchemaCatalog& catalog() override { return *catalog_; }

    // For tests and the tree build's progress.
    int ObjectCount() const { return catalog_->snapshot().ObjectCount; }
    const ObjectList& lstColumns() const { return catalog_->snapshot().lstColumns; }
    const QList<QIcon>& ImageList1() const { return ImageList1_; }
    // The menu that the last right click opened.
    QMenu* lastOpenedPopup() const { return lastOpenedPopup_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class SchemaBuildGuard;
    TDMdb& db() const { return *db_; }
    const QIcon& image(TreeImageIndex index) const;
    QStringList takeDetails(SchemaCatalog::TreeLookups& lookups, DetailLookup lookup);

    SchemaWidgets w_;
    Interaction& interaction_;
    WorkbenchPort& workbench_;
    TDMdb* db_ = nullptr;
    std::unique_ptr<SchemaCatalog> catalog_;
    QList<QIcon> ImageList1_;
    QMenu* lastOpenedPopup_ = nullptr;
    QObject* treeViewport_ = nullptr;
    bool schemaBuildRunning_ = false;
};
