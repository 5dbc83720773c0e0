/*
 * Answers decoration requests by reading the row's icon name and fetching its picture; an empty
 * name gives none, and other roles pass through.
 */
#include "addressbook/ui/ABIconProxy.h"

#include "addressbook/ui/ABIconImages.h"
#include "addressbook/window/ABTableModels.h"

QVariant ABIconProxy::data(const QModelIndex& index, int role) const {
    if (role == Qt::DecorationRole) {
        const QString name = QIdentityProxyModel::data(index, kIconNameRole).toString();
        return name.isEmpty() ? QVariant() : QVariant(ABIcon(name));
    }
    return QIdentityProxyModel::data(index, role);
}
