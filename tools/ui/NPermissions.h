// The sheet that chooses the permissions of uploaded files: the nine boxes
// and the octal text of a permission editor, OK and Cancel.
#pragma once

#include <QDialog>

#include <cstdint>
#include <string>

class NPermService;
class QLineEdit;
namespace seams {
class Strings;
}

class NPermissions final : public QDialog {
    Q_OBJECT
public:
    explicit NPermissions(const seams::Strings& strings, QWidget* parent = nullptr);

    // Shows the code's nine bits in the boxes and the text.
    void SetPermissions(std::uint32_t code);
    // The chosen value as "%03o", never wider than three digits.
    std::string Permission() const { return fPermission; }
    NPermService& Service() { return *fPerm; }

private:
    void ButtonPressed(bool ok);

    QLineEdit* fUmask = nullptr;
    NPermService* fPerm = nullptr;
    std::string fPermission;
};
