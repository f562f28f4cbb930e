#pragma once

#include <QObject>

class Interaction;
class QWidget;
class SchemaPort;
class TDMdb;

// The definitions that the server itself renders: a function's (by its overload's oid) and the
// constraint of a domain, each shown in the definition dialog.
class DefinitionViewers final : public QObject {
    Q_OBJECT
public:
    DefinitionViewers(QWidget* dialogParent, Interaction& interaction, SchemaPort& schema,
                      QObject* parent = nullptr);

    void bindDatabase(TDMdb& database) { db_ = &database; }

    void MenuItem7Click() { ShowFunctionDefinition(); }
    void mnuDomainConstraintClick() { ShowDomainConstraint(); }

    // The selected function's definition, and the selected domain's constraint, in the definition
    // dialog.
    void ShowFunctionDefinition();
    void ShowDomainConstraint();

private:
    void show(const QString& caption, const QString& text);

    QWidget* dialogParent_;
    Interaction& interaction_;
    SchemaPort& schema_;
    TDMdb* db_ = nullptr;
};
