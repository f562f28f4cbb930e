/*
 * Keeps the role as a dynamic property of the widget, which a factory registered with Qt reads
 * when an accessible interface is first wanted.
 */
#include "common/ui/AccessibleRole.h"

#include <QAccessibleWidget>
#include <QLabel>
#include <QVariant>
#include <QWidget>

namespace {

const char kRole[] = "tovalinAccessibleRole";

class RoleInterface final : public QAccessibleWidget {
public:
    RoleInterface(QWidget* widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}

    QString text(QAccessible::Text kind) const override
    {
        // A name set explicitly on the label wins over its text.
        if (kind == QAccessible::Name && widget()->accessibleName().isEmpty())
            if (const auto* label = qobject_cast<const QLabel*>(widget()))
                return label->text().trimmed();
        return QAccessibleWidget::text(kind);
    }
};

QAccessibleInterface* MarkedWidgets(const QString&, QObject* object)
{
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget)
        return nullptr;
    const QVariant role = widget->property(kRole);
    // Null for an unmarked widget leaves it to Qt's other factories.
    return role.isValid() ? new RoleInterface(widget, QAccessible::Role(role.toInt())) : nullptr;
}

} // namespace

void SetAccessibleRole(QWidget* widget, QAccessible::Role role)
{
    static const bool installed = [] {
        QAccessible::installFactory(MarkedWidgets);
        return true;
    }();
    (void)installed;
    // The role is copied when the interface is built, so set it before then.
    widget->setProperty(kRole, int(role));
}
