// The sheet that names a new favourite: the typed name (the item's own name
// at first) or the item's full path, as chosen; the choice of the path is
// remembered for the next sheet (the preference "FavorPrefStatic").
#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QRadioButton;
namespace seams { class Strings; }

class NFavorEntry final : public QDialog {
    Q_OBJECT
public:
    enum ERadio { kUseName = 1, kUsePath = 2 };

    NFavorEntry(const seams::Strings& strings, QWidget* parent = nullptr);
    void SetEdit(const QString& name, const QString& staticText);
    // The favourite's name once OK was pressed.
    const QString& Name() const { return iName; }

private:
    void RadioChanged(int tag);
    void ButtonPressed(bool ok);

    QLineEdit* iFavorName = nullptr;
    QLabel* iStatic = nullptr;
    QRadioButton* iUseName = nullptr;
    QRadioButton* iUsePath = nullptr;
    QString iName;
};
