#pragma once

#include "schema/SchemaObject.h"

#include <QObject>
#include <optional>

class Interaction;
class TDMdb;
class SchemaPort;
class WorkbenchPort;

// The select, insert, update and delete skeletons of the selected table, into the editor or onto the
// clipboard.
class TableScripts final : public QObject {
    Q_OBJECT
public:
    enum class Kind { Select, Insert, Update, Delete };

    TableScripts(Interaction& interaction, WorkbenchPort& workbench, SchemaPort& schema,
                 QObject* parent = nullptr);

    void mnuSelectScriptClick() { toEditor(Kind::Select); }
    void mnuDeleteScriptClick() { toEditor(Kind::Delete); }
    void mnuInsertScriptClick() { toEditor(Kind::Insert); }
    void mnuUpdateScriptClick() { toEditor(Kind::Update); }
    void mnuSelectClipboardClick() { SelectScriptToClipboard(); }
    void mnuDeleteClipboardClick() { DeleteScriptToClipboard(); }
    void mnuInsertClipboardClick() { InsertScriptToClipboard(); }
    void mnuUpdateClipboardClick() { UpdateScriptToClipboard(); }

    void SelectScriptToClipboard() { toClipboard(Kind::Select); }
    void InsertScriptToClipboard() { toClipboard(Kind::Insert); }
    void UpdateScriptToClipboard() { toClipboard(Kind::Update); }
    void DeleteScriptToClipboard() { toClipboard(Kind::Delete); }

    void bindDatabase(TDMdb& database) { db_ = &database; }

    // The script of the selected table, or none after telling the user why there is none (or while
    // another command talks to the server).
    std::optional<QString> scriptFor(Kind kind);

private:
    void toEditor(Kind kind);
    void toClipboard(Kind kind);

    Interaction& interaction_;
    WorkbenchPort& workbench_;
    SchemaPort& schema_;
    TDMdb* db_ = nullptr;
};
