// What a pane's tool windows (Find, Get Info) ask of the command layer of the
// pane's window: the commands they start on the pane and the remote sizes,
// permission and owner changes they wait for. The layer gives one of these,
// so the tools sit below it and never see the layer itself.
#pragma once

#include <QObject>
#include <QString>

#include <cstdint>
#include <string>

#include "browser/CommandParam.h"

class CFileInfoList;
class InfoRequester;

namespace browser {

class NFileBrowser;

class ToolCommands : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~ToolCommands() override = default;

    // A command on the pane, as the layer begins any; false when it did not start.
    virtual bool BeginToolCommand(int command, const SCommandParam& param, NFileBrowser* pane) = 0;
    // The requester goes: nothing more is told to it.
    virtual void ForgetRequester(InfoRequester* requester) = 0;
    virtual bool CalcMultiDirSize(InfoRequester* requester, const CFileInfoList* folders, NFileBrowser* pane) = 0;
    // The items together in one count, each file once however many of them lead to it: the
    // requester hears one size.
    virtual bool CalcSelectionSize(InfoRequester* requester, const CFileInfoList* items, NFileBrowser* pane) = 0;
    virtual bool CalcOneDirSize(InfoRequester* requester, const std::string& remoteName, const QString& shownName,
                                NFileBrowser* pane) = 0;
    virtual bool ChangeRemPerm(InfoRequester* requester, CFileInfoList* items, std::uint16_t setMask,
                               std::uint16_t clearMask, bool recurse, NFileBrowser* pane) = 0;
    virtual bool ChangeRemPerm(InfoRequester* requester, const std::string& path, const std::string& mode,
                               bool recurse, NFileBrowser* pane) = 0;
    virtual bool ChangeUserGroup(InfoRequester* requester, const std::string& path, const std::string& owner,
                                 const std::string& group, bool recurse, NFileBrowser* pane) = 0;

signals:
    // A server search on the pane ended; `summary` holds its counts.
    void findEnded(browser::NFileBrowser* pane, const QString& summary);
};

}  // namespace browser
