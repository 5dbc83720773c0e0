// Gives the address book's models their pictures: the icon name of a row
// becomes its decoration.
#pragma once

#include <QIdentityProxyModel>

class ABIconProxy : public QIdentityProxyModel {
    Q_OBJECT
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    QVariant data(const QModelIndex& index, int role) const override;
};
