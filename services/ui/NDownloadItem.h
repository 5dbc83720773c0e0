// The download-item sheet: the name of a remote file or folder, editable,
// and the local folder it goes into, with Browse to choose another. It ends
// with the pressed button's tag; the name is read from the field then.
#pragma once

#include <functional>

#include "services/ui/NSheet.h"

class QFileDialog;
class QLabel;
class QLineEdit;
class QPushButton;

class NDownloadItem final : public NSheet {
    Q_OBJECT
public:
    static constexpr int kBrowseTag = 32;

    // Looks whether a folder is there and answers, perhaps later (a look on a
    // worker: the folder may lie on a mount that hangs), on the main thread.
    using FolderCheck = std::function<void(const QString& folder, std::function<void(bool there)> answer)>;

    // Without a check every folder is taken as there.
    explicit NDownloadItem(QWidget* parent = nullptr, const seams::Strings* strings = nullptr, FolderCheck check = {});

    void SetPrompt(const QString& prompt);
    void SetSrcItem(const QString& name);
    // A folder that does not exist shows as an empty field that asks for
    // one, and Download waits (disabled) until Browse chose it; so does any
    // folder until the check has found it.
    void SetDestFolder(const QString& folder);

    // The name once the sheet ended; empty before.
    const QString& Name() const { return iName; }
    const QString& DestFolder() const { return iDstSpec; }
    QLineEdit* SrcField() const { return iSrcItem; }
    QLineEdit* DstField() const { return iDstItem; }
    // The folder chooser while it is up.
    QFileDialog* Chooser() const { return fChooser; }

    void ButtonPressed(int tag) override;

private:
    void BrowseChoosen(int result);

    QLineEdit* iDstItem = nullptr;
    QLineEdit* iSrcItem = nullptr;
    QLabel* iPrompt = nullptr;
    QPushButton* fDownload = nullptr;
    QString iDstSpec;
    QString iName;
    QFileDialog* fChooser = nullptr;
    FolderCheck fCheck;
};
