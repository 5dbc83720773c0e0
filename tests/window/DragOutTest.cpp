// Rows dragged out to a file manager: the drag offers a direct save under the
// first item's name, and the file manager's answer starts the items' copy
// into the folder it chose, once, without waiting for it inside the drop; an
// answer for another machine, or a folder that is not there, starts nothing.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QSysInfo>
#include <QTemporaryDir>

#include <optional>

#include "seams/DirectSave.h"
#include "seams/FakeDirectSave.h"
#include "window/DragOutCopies.h"

namespace {

using seams::FakeDirectSave;

constexpr const char* kOwnFormat = "application/x-ostrel-rows";

struct Drag {
    explicit Drag(FakeDirectSave& direct, bool saves = true) {
        QMimeData own;
        own.setData(QString::fromLatin1(kOwnFormat), "rows");
        mime = std::make_unique<window::DragOutMime>(
            own,
            [this, saves](const QString& folder) {
                folders << folder;
                return saves;
            },
            &direct, QStringLiteral("big.bin"));
        // The name goes up on the drag loop's first turn.
        QCoreApplication::processEvents();
    }
    QByteArray Answer() { return mime->data(QString::fromLatin1(seams::DirectSave::kFormat)); }

    QStringList folders;
    std::unique_ptr<window::DragOutMime> mime;
};

TEST(DragOut, TheFileManagersFolderTakesTheItemsOnceAndTheDropEndsAtOnce) {
    QTemporaryDir target;
    FakeDirectSave direct;
    Drag drag(direct);
    EXPECT_EQ(direct.offered, QStringList{QStringLiteral("big.bin")});
    EXPECT_TRUE(drag.mime->formats().contains(QString::fromLatin1(seams::DirectSave::kFormat)));
    EXPECT_TRUE(drag.mime->hasFormat(QString::fromLatin1(kOwnFormat)));
    EXPECT_FALSE(drag.mime->hasFormat(QStringLiteral("text/uri-list"))) << "no copies are made to be named";
    EXPECT_EQ(drag.mime->data(QString::fromLatin1(kOwnFormat)), "rows");

    direct.answer = QStringLiteral("file://") + target.path() + QStringLiteral("/big.bin");
    EXPECT_EQ(drag.Answer(), "S");
    EXPECT_EQ(drag.folders, QStringList{target.path()});
    // A file manager that asks again gets the same answer; the copy is not started twice.
    EXPECT_EQ(drag.Answer(), "S");
    EXPECT_EQ(drag.folders.size(), 1);
}

TEST(DragOut, AnAnswerThatNamesNoFolderOfThisMachineStartsNothing) {
    QTemporaryDir target;
    const QString host = QSysInfo::machineHostName();
    const struct {
        QString answer;
        bool started;
    } cases[] = {
        {QStringLiteral("file://") + target.path() + QStringLiteral("/big.bin"), true},
        {QStringLiteral("file://localhost") + target.path() + QStringLiteral("/big.bin"), true},
        {QStringLiteral("file://") + target.path() + QStringLiteral("/big%20one.bin"), true},  // as file managers write it
        {QStringLiteral("file://") + target.path() + QStringLiteral("/big one.bin"), true},
        {QStringLiteral("file://") + host + target.path() + QStringLiteral("/big.bin"), !host.isEmpty()},
        {QStringLiteral("file://elsewhere.example") + target.path() + QStringLiteral("/big.bin"), false},
        {QStringLiteral("file://") + target.path() + QStringLiteral("/missing/big.bin"), false},
        {QStringLiteral("file://") + target.path() + QStringLiteral("/"), false},
        {QStringLiteral("http://example.org/big.bin"), false},
        {QStringLiteral("big.bin"), false},
        {QString(), false},
    };
    for (const auto& c : cases) {
        FakeDirectSave direct;
        direct.answer = c.answer;
        Drag drag(direct);
        EXPECT_EQ(drag.Answer(), c.started ? "S" : "F") << c.answer.toStdString();
        EXPECT_EQ(drag.folders, c.started ? QStringList{target.path()} : QStringList()) << c.answer.toStdString();
    }
    // A copy that cannot start says so.
    FakeDirectSave direct;
    direct.answer = QStringLiteral("file://") + target.path() + QStringLiteral("/big.bin");
    Drag refused(direct, false);
    EXPECT_EQ(refused.Answer(), "F");
}

TEST(DragOut, WhereTheDesktopHasNoDirectSaveNothingIsOffered) {
    FakeDirectSave direct;
    direct.canOffer = false;
    Drag drag(direct);
    EXPECT_FALSE(drag.mime->hasFormat(QString::fromLatin1(seams::DirectSave::kFormat)));
    EXPECT_TRUE(drag.mime->hasFormat(QString::fromLatin1(kOwnFormat)));
    EXPECT_TRUE(drag.Answer().isEmpty());
    EXPECT_TRUE(drag.folders.isEmpty());
}

}  // namespace
