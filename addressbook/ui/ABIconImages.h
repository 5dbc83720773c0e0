// Pictures for the address book's icon names (window/ABIcons.h): a theme
// icon where the desktop has one, else a small drawn badge.
#pragma once

#include <QIcon>
#include <QString>

QIcon ABIcon(const QString& name);
