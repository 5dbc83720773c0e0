// The queue's upload sheet: the server (from the address book) and the
// folder that uploads to the queue go to by default, and a check box that
// keeps the sheet from being shown again. OK stores the choice in the
// preferences ("TMUploadAgain", "TMUploadPath", "TMUploadServer7"); the
// sheet ends with the pressed button's tag.
#pragma once

#include "services/ui/NSheet.h"
#include "services/ui/UploadServerPopups.h"

class NPrefs;
class QCheckBox;
class QComboBox;
class QLabel;

class NTMUpload final : public NSheet {
    Q_OBJECT
public:
    NTMUpload(NPrefs& prefs, UploadServerSource source, QWidget* parent = nullptr,
              const seams::Strings* strings = nullptr);

    // The chosen folder and server URI once OK ended the sheet; empty before.
    const QString& Path() const { return iPath; }
    const QString& Server() const { return iServer; }
    QComboBox* PathField() const { return iTMPath; }
    QComboBox* ServerPopup() const { return iTMServer; }
    QCheckBox* UseDefault() const { return iUseDefault; }
    QLabel* Help() const { return iHelp; }

    void ButtonPressed(int tag) override;

private:
    void SwitchAgain();
    void FillFavorities();

    NPrefs& fPrefs;
    UploadServerSource fSource;
    QComboBox* iTMPath = nullptr;
    QComboBox* iTMServer = nullptr;
    QCheckBox* iUseDefault = nullptr;
    QLabel* iHelp = nullptr;
    QString iPath;
    QString iServer;
};
