// The video upload sheet: the files collected for an upload to a video
// account, each with its title, description, keywords, category (shown by
// its label, kept as its term) and private flag. Choosing a file in the list
// shows its fields; Upload acts only while the shown title, description and
// keywords are all given. It ends with the pressed button's tag; the files
// are read from Files() then.
#pragma once

#include <QList>

#include "seams/SheetRequest.h"
#include "services/ui/NSheet.h"

class QCheckBox;
class QComboBox;
class QListWidget;

class NUploadFiles final : public NSheet {
    Q_OBJECT
public:
    explicit NUploadFiles(QWidget* parent = nullptr, const seams::Strings* strings = nullptr);

    void SetCategories(const QList<seams::VideoCategory>& categories);
    void SetFiles(const QList<seams::VideoUploadFile>& files);
    // The files with what the user typed (the shown one's fields taken in).
    const QList<seams::VideoUploadFile>& Files() const { return fFiles; }

    QListWidget* List() const { return iList; }
    QLineEdit* TitleField() const { return iName; }
    QLineEdit* DescriptionField() const { return iDesc; }
    QLineEdit* KeywordsField() const { return iKeys; }
    QComboBox* CategoryPopup() const { return iCategoryPopup; }
    QCheckBox* PrivateBox() const { return iPrivate; }
    QPushButton* UploadButton() const { return iUpload; }

    void ButtonPressed(int tag) override;

private:
    void Show(int row);
    void Keep();
    void ControlTextDidChange();

    QList<seams::VideoUploadFile> fFiles;
    int fShown = -1;
    QListWidget* iList = nullptr;
    QLineEdit* iName = nullptr;
    QLineEdit* iDesc = nullptr;
    QLineEdit* iKeys = nullptr;
    QComboBox* iCategoryPopup = nullptr;
    QCheckBox* iPrivate = nullptr;
    QPushButton* iUpload = nullptr;
};
