// What a Get Info panel changes: permissions of one item or of a selection
// (optionally of everything inside), owner and group; local items directly
// or on a worker, remote ones through the pane's commands.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "browser/NFileBrowser.h"
#include "engine/CommandResult.h"
#include "engine/LocalFinder.h"
#include "engine/FtpClient.h"
#include "seams/Strings.h"
#include "services/PrivilegedCommand.h"
#include "tools/InfoTexts.h"
#include "tools/ui/NGetInfo.h"
#include "tools/ui/NPermService.h"
#include "transfer/local/LocalAttrSetter.h"
#include "browser/ToolCommands.h"

namespace {

// The converted remote path of one item fits a buffer of this many bytes.
constexpr std::size_t kRemotePathCapacity = 4096;

std::optional<std::uint32_t> ModeOf(const std::string& path) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) return std::nullopt;
    return std::uint32_t(st.st_mode);
}

}  // namespace

void NGetInfo::ShowError(const QString& text) {
    auto* box = new QMessageBox(QMessageBox::Warning, windowTitle(), text, QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("getInfoMessage"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

void NGetInfo::LeaveLinkAlone() {
    fLink = true;
    fMatrix->setEnabled(false);
    fChmod->setEnabled(false);
    fAttrBtn->setEnabled(false);
    fRecurse->hide();
}

void NGetInfo::ShowSetOk() {
    if (fSetOkTimer != seams::Scheduler::kNoTimer) return;
    fSetOk->setText(Text("SetOk"));
    fSetOkTimer = fServices.scheduler.after(kSetOkTime, [this] {
        fSetOk->clear();
        fSetOkTimer = seams::Scheduler::kNoTimer;
    });
}

// ---- Permissions

void NGetInfo::SetPerm() {
    if (fLink) return;
    // A red text is no mode: nothing is sent or written.
    if (!fPerm->TextIsClean()) {
        fPerm->GetPermValue();
        ShowError(Fill("PermErr6", fChmod->text()));
        return;
    }
    if (fRemote) {
        StartRemoteTask(fAttrSetting, true);
        return;
    }
    if (fItems) SetLocalSelectionPerm();
    else SetLocalPerm();
}

void NGetInfo::SetLocalPerm() {
    const std::uint32_t wanted = fPerm->GetPermValue();
    bool ok = true;
    const std::optional<std::uint32_t> mode = ModeOf(fPath);
    if (mode && (*mode & 07777) != wanted) ok = chmod(fPath.c_str(), mode_t(wanted)) == 0;
    if (!fRecurse->isHidden() && fRecurse->isChecked()) {
        // Everything inside takes the value on the worker; links are never followed out of the folder.
        fSetter = std::make_shared<CLocalAttrSetter>();
        if (!fSetter->ChangeAttr(plat::FSSpec{1, fPath}, std::uint16_t(wanted), true)) {
            fSetter.reset();
            ShowError(Text("PermErr2"));
            return;
        }
        ShowBusy(fAttrProg, true);
        fAttrBtn->setEnabled(false);
        fRecurse->setEnabled(false);
        fAttrTimer = fServices.scheduler.every(kPollInterval, [this] { PollAttrSetter(); });
        return;
    }
    const std::uint32_t now = ModeOf(fPath).value_or(0) & permbits::kShownBits;
    fPerm->ConvertPermCodeToButtons(now, true);
    // A value with bits above the nine shown never reads back as given.
    const bool taken = ok && now == wanted;
    if (taken) {
        fOrgPerm = now;
        ShowSetOk();
    } else {
        ShowError(Text("PermErr4"));
    }
}

void NGetInfo::PollAttrSetter() {
    if (!fSetter || !fSetter->IsFinished()) return;
    fServices.scheduler.cancel(fAttrTimer);
    fAttrTimer = seams::Scheduler::kNoTimer;
    const std::shared_ptr<CLocalAttrSetter> setter = std::move(fSetter);
    fRecurse->setEnabled(true);
    fAttrBtn->setEnabled(true);
    ShowBusy(fAttrProg, false);
    if (!setter->Succeeded()) {
        QString paths;
        for (const std::string& path : setter->FailedPaths()) paths += QString::fromStdString(path) + QLatin1Char('\n');
        ShowError(paths.isEmpty() ? Text("PermErr2") : Text("PermErr5") + QLatin1Char('\n') + paths);
    } else {
        ShowSetOk();
    }
    fOrgPerm = fPerm->ConvertPermCodeToButtons(ModeOf(fPath).value_or(0), true);
}

void NGetInfo::SetLocalSelectionPerm() {
    const permbits::SMasks masks = fPerm->GetPermValueSet();
    const bool recurse = !fRecurse->isHidden() && fRecurse->isChecked();
    QStringList errors;
    bool allOk = true;
    for (int i = 0; i < fItems->GetCount(); ++i) {
        const FileInfoClass* entry = fItems->At(i);
        if (!entry || !entry->spec) continue;
        const std::string& path = entry->spec->path;
        const std::optional<std::uint32_t> mode = ModeOf(path);
        if (!mode) {
            allOk = false;
            continue;
        }
        // A link is left as it is: chmod would change what it points at.
        if (S_ISLNK(*mode)) continue;
        const std::uint32_t changed = permbits::ApplyMasks(*mode & 07777, masks);
        if (changed != (*mode & 07777) && chmod(path.c_str(), mode_t(changed)) != 0) {
            errors << QString::fromStdString(path);
            allOk = false;
        }
        // Inside a folder every item takes the folder's own new mode, as for one item.
        if (recurse && S_ISDIR(*mode)) {
            CMacFSFinder walk;
            walk.ResetSetDirectoryAttr(std::uint16_t(changed & permbits::kShownBits));
            struct Context {
                QStringList* errors;
            } context{&errors};
            const bool walked = walk.SetDirectoryAttr(
                plat::FSRef{path}, nullptr, &context, [](void* data, const plat::FSRef& item) {
                    static_cast<Context*>(data)->errors->append(QString::fromStdString(item.path));
                });
            allOk = allOk && walked;
        }
    }
    if (!allOk) {
        ShowError(errors.isEmpty() ? Text("PermErr2") : Text("PermErr5") + QLatin1Char('\n') + errors.join('\n'));
    } else {
        ShowSetOk();
    }
    // What the items really have now.
    fPermSet = 0xFFFF;
    fPermClear = 0;
    for (int i = 0; i < fItems->GetCount(); ++i) {
        const FileInfoClass* entry = fItems->At(i);
        if (!entry || !entry->spec) continue;
        if (const auto mode = ModeOf(entry->spec->path); mode && !S_ISLNK(*mode)) {
            fPermSet &= *mode;
            fPermClear |= *mode;
        }
    }
    fPerm->ConvertPermCodeToButtons(fPermSet & permbits::kShownBits, fPermClear & permbits::kShownBits, true);
}

// ---- Remote tasks

void NGetInfo::CalcSize() {
    // A selection is counted whole on the server (each file once, a link by what it leads to);
    // one item's folders add to what it already knew.
    fTotalSize = fItems ? 0 : fMTotalSize;
    fFiles = fItems ? 0 : fMFiles;
    fFolders = fItems ? 0 : fMFolders;
    StartRemoteTask(fRemoteCalculating, true);
}

void NGetInfo::StartRemoteTask(bool& flag, bool go) {
    if (flag) {
        if (go && fBrowser && fBrowser->Ftp()) fBrowser->Ftp()->StopThread();
        flag = false;
        SetInterfaceForBackground();
        SizeFinished();
        return;
    }
    if (!go || !fBrowser || !fLayer) return;
    browser::ToolCommands& info = *fLayer;
    const bool recurse = !fRecurse->isHidden() && fRecurse->isChecked();
    bool begun = false;
    if (fItems) {
        if (&flag == &fAttrSetting) {
            const permbits::SMasks masks = fPerm->GetPermValueSet();
            CFileInfoList items(*fItems);
            begun = info.ChangeRemPerm(this, &items, masks.set, masks.clear, recurse, fBrowser);
        } else if (&flag == &fRemoteCalculating) {
            begun = info.CalcSelectionSize(this, fItems.get(), fBrowser);
        }
    } else {
        const std::string path = fBrowser->RealFileName(fRemotePath);
        if (path.empty() || path.size() >= kRemotePathCapacity) return;
        if (&flag == &fAttrSetting) {
            begun = info.ChangeRemPerm(this, path, fChmod->text().toStdString(), recurse, fBrowser);
        } else if (&flag == &fOGSetting) {
            begun = info.ChangeUserGroup(this, path, fOwnerR->text().toStdString(), fGroupR->text().toStdString(),
                                         recurse, fBrowser);
        } else {
            const QString name = fRemotePath.section(QLatin1Char('/'), -1);
            begun = info.CalcOneDirSize(this, path, name, fBrowser);
        }
    }
    if (!begun) {
        // The pane runs another command (or none can start): nothing was sent.
        QApplication::beep();
        return;
    }
    flag = true;
    SetInterfaceForBackground();
}

void NGetInfo::SetInterfaceForBackground() {
    const QString stop = Text("BtnStop");
    const bool pane = fBrowser;
    if (fRemoteCalculating) {
        if (pane) {
            fAttrBtn->setEnabled(false);
            fSetBtn1->setEnabled(false);
        }
        ShowBusy(fCalcProg, true);
        fCalcBtn->setText(stop);
        fSize1->setText(Text("StatSIZE"));
        fSize2->clear();
    } else if (fCalcBtn->text() == stop) {
        if (!fItems) SizeFinished();
        if (pane) {
            fAttrBtn->setEnabled(!fAttrSetting && !fLink);
            fSetBtn1->setEnabled(!fOGSetting && fShowPermissions);
        }
    }
    if (fAttrSetting) {
        if (pane) {
            fCalcBtn->setEnabled(false);
            fSetBtn1->setEnabled(false);
        }
        ShowBusy(fAttrProg, true);
        fAttrBtn->setText(stop);
    } else if (fAttrBtn->text() == stop) {
        ShowBusy(fAttrProg, false);
        fAttrBtn->setText(Text("BtnAttrSet"));
        if (pane) {
            fCalcBtn->setEnabled(!fRemoteCalculating);
            fSetBtn1->setEnabled(!fOGSetting && fShowPermissions);
        }
    }
    if (fOGSetting) {
        if (pane) {
            fAttrBtn->setEnabled(false);
            fCalcBtn->setEnabled(false);
        }
        fSetBtn1->setText(stop);
    } else if (fSetBtn1->text() == stop) {
        fSetBtn1->setText(Text("BtnAttrSet"));
        if (pane) {
            fCalcBtn->setEnabled(!fRemoteCalculating);
            fAttrBtn->setEnabled(!fAttrSetting && !fLink);
        }
    }
}

void NGetInfo::PermReady(bool succeeded, bool stopped) {
    if (fAttrSetting) {
        fAttrSetting = false;
        SetInterfaceForBackground();
        if (stopped) return;
        if (succeeded) {
            fOrgPerm = fPerm->GetPermValue() & permbits::kShownBits;
            ShowSetOk();
        } else {
            QString reply;
            if (fBrowser && fBrowser->CommandState().result)
                reply = QString::fromUtf8(fBrowser->CommandState().result->reply.Message()).trimmed();
            ShowError(Fill("PermErr", reply));
            if (fItems) fPerm->ConvertPermCodeToButtons(fPermSet & permbits::kShownBits, fPermClear & permbits::kShownBits, true);
            else fPerm->ConvertPermCodeToButtons(fOrgPerm, true);
        }
        return;
    }
    fOGSetting = false;
    SetInterfaceForBackground();
    if (stopped) return;
    if (succeeded) {
        fOwner = fOwnerR->text().toStdString();
        fGroup = fGroupR->text().toStdString();
        ShowSetOk();
    } else {
        fOwnerR->setText(QString::fromStdString(fOwner));
        fGroupR->setText(QString::fromStdString(fGroup));
        ShowError(Text("OGErr"));
        fPerm->ConvertPermCodeToButtons(fOrgPerm, true);
    }
}

// ---- Owner and group

void NGetInfo::ReadOwnerGroup() {
    struct stat st {};
    if (lstat(fPath.c_str(), &st) != 0) return;
    const passwd* user = getpwuid(st.st_uid);
    const group* grp = getgrgid(st.st_gid);
    fOwner = user ? user->pw_name : std::to_string(st.st_uid);
    fGroup = grp ? grp->gr_name : std::to_string(st.st_gid);
    const QString owner = QString::fromStdString(fOwner);
    const QString groupName = QString::fromStdString(fGroup);
    if (fOwnerPop->findText(owner) < 0) fOwnerPop->addItem(owner);
    if (fGroupPop->findText(groupName) < 0) fGroupPop->addItem(groupName);
    fOwnerPop->setCurrentText(owner);
    fGroupPop->setCurrentText(groupName);
}

void NGetInfo::SetOwnerGroup(int tag) {
    if (tag == 0) {
        StartRemoteTask(fOGSetting, true);
        return;
    }
    const bool owner = tag == 1;
    const std::string chosen = (owner ? fOwnerPop : fGroupPop)->currentText().toStdString();
    if (chosen == (owner ? fOwner : fGroup)) return;
    // A name that names no account is refused: it never becomes id 0.
    uid_t uid = uid_t(-1);
    gid_t gid = gid_t(-1);
    if (owner) {
        const passwd* user = getpwnam(chosen.c_str());
        if (user) uid = user->pw_uid;
    } else {
        const group* grp = getgrnam(chosen.c_str());
        if (grp) gid = grp->gr_gid;
    }
    if ((owner && uid == uid_t(-1)) || (!owner && gid == gid_t(-1))) {
        fLastRefusal = Fill("OwnerUnknown", QString::fromStdString(chosen));
        ShowError(fLastRefusal);
        ReadOwnerGroup();
        return;
    }
    // The user's own item takes a group change (any group the user belongs
    // to) directly, as root's own item takes any change; the rest needs the
    // system's rights through the privileged helper. The result is not shown:
    // the pop-ups, read again, select what the item now has.
    struct stat item {};
    const bool own = lstat(fPath.c_str(), &item) == 0 && item.st_uid == geteuid();
    if (!own || (owner && geteuid() != 0)) {
        QPointer<NGetInfo> self(this);
        const int started = PerformSuperCommand(
            {owner ? kAuthChoiceOwner : kAuthChoiceGroup, fPath,
             std::to_string(owner ? static_cast<unsigned long>(uid) : static_cast<unsigned long>(gid))},
            [self](int) {
                QMetaObject::invokeMethod(qApp, [self] {
                    if (self) self->ReadOwnerGroup();
                });
            },
            fAuthTool);
        if (started == 0) return;
        QApplication::beep();
        ReadOwnerGroup();
        return;
    }
    [[maybe_unused]] const int result = lchown(fPath.c_str(), uid, gid);
    fRereadTimer = fServices.scheduler.after(kOwnerReread, [this] {
        fRereadTimer = seams::Scheduler::kNoTimer;
        ReadOwnerGroup();
    });
}
