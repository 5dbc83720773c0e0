// The command layer's decisions, by tables: the status row of a command, the
// rate and time texts, the engine chosen for a protocol code, the connect
// address through a proxy, the WebDAV address correction, the error triage
// and the alert rule, and the answers of a question's check box.
#include <gtest/gtest.h>

#include "core/ServerInfo.h"
#include "engine/FtpClient.h"
#include "engine/FtpErrors.h"
#include "window/CommandStatus.h"
#include "window/ConnectRules.h"
#include "window/ErrorTriage.h"
#include "window/QuestionRules.h"
#include "window/TransferTexts.h"

using namespace window;

namespace {

// Makes a null pointer comparable: comparing two char pointers would compare addresses, and
// building a std::string from null is undefined. The dash also keeps a missing text apart from an
// empty one.
std::string Text(const char* text) { return text ? text : "-"; }

// A null key or icon means that the command shows none.
struct StatusCase {
    int command;
    const char* key;
    const char* icon;
    bool locks;
    bool delayed;
};

TEST(CommandStatus, EachCommandShowsItsKeyIconAndLock) {
    // The columns are independent. cmdRepeat and cmdCheckServer lock the pane without showing a
    // text or icon, and cmdNoop leaves it unlocked like the folder queries but has no delayed
    // progress.
    const StatusCase cases[] = {
        {cmdConnect, "StatCONN", "Aconnect", true, false},
        {cmdLogin, "StatLOGN", "Aconnect", true, false},
        {cmdList, "StatLIST", "Adownloadlist", true, false},
        {cmdCwd, "StatCWD", nullptr, false, true},
        {cmdCdup, "StatCDUP", nullptr, false, true},
        {cmdPwd, "StatPWD", nullptr, false, true},
        {cmdGetFiles, "StatGET", "Aarrowdown", true, false},
        {cmdCwdPwd, "StatCWD", nullptr, false, true},
        {cmdNoop, "StatNOOP", nullptr, false, false},
        {cmdRepeat, nullptr, nullptr, true, false},
        {cmdSynchronize, "StatSynchro", "Asynchro", true, false},
        {cmdCheckServer, nullptr, nullptr, true, false},
    };
    for (const StatusCase& c : cases) {
        const SCommandStatus row = StatusForCommand(c.command);
        EXPECT_EQ(Text(row.statusKey), Text(c.key)) << c.command;
        EXPECT_EQ(Text(row.icon), Text(c.icon)) << c.command;
        EXPECT_EQ(row.locks, c.locks) << c.command;
        EXPECT_EQ(row.delayedProgress, c.delayed) << c.command;
    }
    EXPECT_TRUE(StatusForCommand(cmdConnect).storesRecent);
    EXPECT_TRUE(StatusForCommand(cmdConnect).tabTitle);
    // Busy is not the same as locked: cmdGetFiles and cmdList both lock the pane, but only the
    // first of them is busy.
    EXPECT_TRUE(StatusForCommand(cmdGetFiles).busy);
    EXPECT_FALSE(StatusForCommand(cmdList).busy);
}

TEST(CommandStatus, OnlyFolderQueriesAndTheKeepAliveLeaveThePaneUnlocked) {
    std::vector<int> unlocked;
    // Walks every command number up to and including cmdLast, so a command added in that range is
    // checked without being listed here. If it leaves the pane unlocked, this test fails until the
    // command is named below, in ascending order of its number.
    for (int command = 1; command <= cmdLast; ++command)
        if (CommandLeavesPaneUnlocked(command)) unlocked.push_back(command);
    EXPECT_EQ(unlocked, (std::vector<int>{cmdCwd, cmdCdup, cmdPwd, cmdCwdPwd, cmdNoop}));
}

TEST(TransferTexts, RateAndTimeLeftAtTheirBoundaries) {
    // The unit changes at half of the next one: 512 / 1024 gives 0.5 kB/s, and 524288 is 512 *
    // 1024, which gives 0.5 MB/s. One below that, 524287 / 1024 is just under 512 and rounds to
    // 512.0 kB/s.
    const std::pair<std::uint32_t, const char*> rates[] = {
        {0, "0.0 B/s"}, {511, "511.0 B/s"}, {512, "0.5 kB/s"}, {524287, "512.0 kB/s"}, {524288, "0.5 MB/s"},
    };
    for (const auto& [rate, text] : rates) EXPECT_EQ(ConvertTransRate(rate, "link"), QString(text)) << rate;
    // This value is a marker and not a speed: the second argument comes back as the text. For
    // ordinary rates that argument is ignored, so "link" appears in none of the results above.
    EXPECT_EQ(ConvertTransRate(kRateFollowingLink, "following"), QString("following"));
    // The form changes at 60 and 3600 seconds. The last row is the largest 16-bit value: 65535
    // less 18 * 3600 leaves 735 seconds, which is 12 minutes and 15 seconds.
    const std::pair<std::uint16_t, const char*> times[] = {
        {0, "0 sec"}, {59, "59 sec"}, {60, "1:00 min"}, {3599, "59:59 min"}, {3600, "1:00:00"}, {65535, "18:12:15"},
    };
    for (const auto& [seconds, text] : times) EXPECT_EQ(ConvertTimeLeft(seconds), QString(text)) << seconds;
}

TEST(ConnectRules, ProtocolCodesPickTheirEngine) {
    // Several codes can share an engine: 4 and 10 both get WebDAV. Codes without an engine of
    // their own, such as 20, fall back to FTP, so the lookup still gives a usable kind.
    const std::pair<std::int16_t, EClientKind> cases[] = {
        {0, EClientKind::kFtp},       {1, EClientKind::kSftp},  {2, EClientKind::kFtp},
        {3, EClientKind::kFtp},       {4, EClientKind::kWebDav}, {5, EClientKind::kFtp},
        {9, EClientKind::kFtp},       {10, EClientKind::kWebDav}, {11, EClientKind::kS3},
        {12, EClientKind::kVideoAccount}, {13, EClientKind::kFtp}, {20, EClientKind::kFtp},
    };
    for (const auto& [code, kind] : cases) EXPECT_EQ(ClientForProtocol(code).kind, kind) << code;
    // Editable has three values, and codes 3, 11 and 1 each give a different one, so a caller must
    // not reduce it to yes or no.
    EXPECT_EQ(ClientForProtocol(3).editable, SClientChoice::EEditable::kYes);
    EXPECT_EQ(ClientForProtocol(11).editable, SClientChoice::EEditable::kNo);
    EXPECT_EQ(ClientForProtocol(1).editable, SClientChoice::EEditable::kLeave);
    EXPECT_TRUE(ClientForProtocol(4).clearSetPerm);
    EXPECT_FALSE(ClientForProtocol(0).clearSetPerm);
    EXPECT_STREQ(SecureTextFor(kProtocolFTPS), "SSL");
    // Protocols without a secure text give an empty string and not null, so the result can be
    // shown without a check.
    for (std::int16_t code : {0, 1, 3, 4, 11}) EXPECT_STREQ(SecureTextFor(code), "") << code;
}

TEST(ConnectRules, AProxyTakesTheAddressPortSuffix) {
    // The proxy counts only if fire is set and a proxy is named; the first two rows each lack one
    // of these and keep address and user as they are. In the third, ftp.example.com:2121 is split
    // at the colon: the port goes to the proxy, giving proxy.lan:2121, and the host joins the user
    // name. In the last row nothing stands before the colon, so :21 is not split and goes whole
    // into the user name.
    struct Case {
        std::uint16_t fire;
        const char* proxy;
        const char* address;
        const char* connect;
        const char* user;
    } cases[] = {
        {0, "proxy.lan", "ftp.example.com:2121", "ftp.example.com:2121", "joe"},
        {1, "", "ftp.example.com:2121", "ftp.example.com:2121", "joe"},
        {1, "proxy.lan", "ftp.example.com:2121", "proxy.lan:2121", "joe@ftp.example.com"},
        {1, "proxy.lan", "ftp.example.com", "proxy.lan", "joe@ftp.example.com"},
        {1, "proxy.lan", ":21", "proxy.lan", "joe@:21"},
    };
    for (const Case& c : cases) {
        CServerInfo record;
        record.fire = c.fire;
        record.proxy = c.proxy;
        record.addr = c.address;
        record.user = "joe";
        // The two results belong together. Through a proxy the address no longer names the server,
        // so the login name has to carry it; changing one function alone would lose the host.
        EXPECT_EQ(ConnectAddress(record), c.connect) << c.address;
        EXPECT_EQ(LoginUserName(record), c.user) << c.address;
    }
}

TEST(ConnectRules, WebDavAddressesWithoutAPathGetOne) {
    // A trailing slash asks for the path to be appended, and a bare host gets a slash as well. An
    // address that already ends in a path, such as dav.example.com/dav, stays unchanged.
    const std::pair<const char*, const char*> cases[] = {
        {"dav.example.com/", "dav.example.com/files"},
        {"dav.example.com/dav/", "dav.example.com/dav/files"},
        {"dav.example.com/dav", "dav.example.com/dav"},
        {"davhost", "davhost/files"},
        {"dav.example.com", "dav.example.com/files"},
    };
    for (const auto& [address, corrected] : cases) EXPECT_EQ(CorrectedAddress(address, "files"), corrected) << address;
    CServerInfo storage;
    storage.addr = "idisk.example.com";
    storage.user = "joe";
    // Changes the record in place. With kUserName the path added is the record's own user, so
    // idisk.example.com becomes idisk.example.com/joe.
    CorrectAddress(storage, SClientChoice::ECorrection::kUserName);
    EXPECT_EQ(storage.addr.str(), "idisk.example.com/joe");
    // The retry address has exactly one slash before the user name, whether or not the address
    // already ended in one.
    EXPECT_EQ(WebDavRetryAddress("dav.example.com", "joe"), "dav.example.com/joe");
    EXPECT_EQ(WebDavRetryAddress("dav.example.com/", "joe"), "dav.example.com/joe");
}

TEST(ErrorTriage, TheFourWaysOfFailing) {
    // The command matters as much as the error. FtpConnErr asks about reconnecting after
    // cmdConnect but does nothing after cmdList. FtpClosedErr reconnects by itself after cmdList
    // and even after cmdReconnect, yet not after cmdLogin or cmdConnect.
    struct Case {
        int error;
        int command;
        ETriage way;
        bool keep;
    } cases[] = {
        {FtpLogin5Err, cmdLogin, ETriage::kLoginFailed, false},
        {FtpConnErr, cmdConnect, ETriage::kAskReconnect, false},
        {FtpConn0Err, cmdConnect, ETriage::kAskReconnect, false},
        {FtpConnErr, cmdList, ETriage::kNone, false},
        {FtpLogin4Err, cmdLogin, ETriage::kAskReconnect, false},
        {FtpLogin4Err, cmdCwd, ETriage::kAskReconnect, false},
        {FtpSendErr, cmdList, ETriage::kAutoReconnect, true},
        {FtpRecvErr, cmdList, ETriage::kAutoReconnect, true},
        {FtpAbortErr2, cmdList, ETriage::kAutoReconnect, true},
        {FtpAbortErr, cmdList, ETriage::kAutoReconnect, false},
        {FtpClosedErr, cmdList, ETriage::kAutoReconnect, true},
        {FtpClosedErr, cmdReconnect, ETriage::kAutoReconnect, true},
        {FtpClosedErr, cmdLogin, ETriage::kNone, false},
        {FtpClosedErr, cmdConnect, ETriage::kNone, false},
        {FtpReplyErr, cmdList, ETriage::kNone, false},
        {FtpNoErr, cmdList, ETriage::kNone, false},
    };
    for (const Case& c : cases) {
        const STriage t = TriageError(c.error, c.command);
        EXPECT_EQ(t.way, c.way) << c.error << " after " << c.command;
        // The keep column is compared only for automatic reconnections, so its value in the other
        // rows is not read. FtpAbortErr is the one reconnecting row here that does not keep the
        // command.
        if (c.way == ETriage::kAutoReconnect) { EXPECT_EQ(t.keepCommand, c.keep) << c.error; }
    }
}

TEST(ErrorTriage, ASpentAutomaticReconnectionAsksRetry) {
    const STriage lost = TriageError(FtpRecvErr, cmdList);
    // The second argument tells whether the automatic reconnection is already used up. Once it is,
    // the user is asked instead, so a connection that keeps dropping cannot reconnect in an
    // endless loop. Other outcomes, such as a failed login, pass through unchanged.
    EXPECT_EQ(BoundedTriage(lost, false).way, ETriage::kAutoReconnect);
    EXPECT_EQ(BoundedTriage(lost, true).way, ETriage::kAskReconnect);
    const STriage refused = TriageError(FtpLogin5Err, cmdLogin);
    EXPECT_EQ(BoundedTriage(refused, true).way, ETriage::kLoginFailed);
}

TEST(ErrorTriage, TheAlertRule) {
    // The third fact can turn the result by itself: cmdList with FtpListErr alerts at 5 but not at
    // 2, while cmdCwd2 with FtpReplyErr alerts at 4 but not at 5. The last two rows differ only in
    // the address: a WebDAV login that fails on a bare host stays quiet, and one with a path after
    // the host alerts.
    struct Case {
        SAlertFacts facts;
        bool alert;
    } cases[] = {
        {{cmdList, FtpListErr, 5, 0, "h"}, true},
        {{cmdList, FtpNoErr, 5, 0, "h"}, false},
        {{cmdList, FtpListErr, 2, 0, "h"}, false},
        {{cmdList, FtpUnknownErr, 5, 0, "h"}, false},  // above 24
        {{cmdList2, FtpListErr, 5, 0, "h"}, false},
        {{cmdNoop, FtpListErr, 5, 0, "h"}, false},
        {{cmdCwd2, FtpReplyErr, 5, 0, "h"}, false},
        {{cmdCwd2, FtpReplyErr, 4, 0, "h"}, true},
        {{cmdFolderSize, FtpUserErr, 4, 0, "h"}, false},
        {{cmdLogin, FtpClosedErr, 0, 0, "h"}, true},
        {{cmdLogin, FtpReplyErr, 5, kProtocolWebDAV, "dav.example.com/"}, false},
        {{cmdLogin, FtpReplyErr, 5, kProtocolWebDAV, "dav.example.com/joe"}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ShouldAlert(c.facts), c.alert) << c.facts.command << "/" << c.facts.error;
    // Both listing commands share one title, while a command without a title of its own, here
    // cmdMkd, gets the general one.
    EXPECT_STREQ(AlertTitleFor(cmdList), "MsgNoList");
    EXPECT_STREQ(AlertTitleFor(cmdListAgain), "MsgNoList");
    EXPECT_STREQ(AlertTitleFor(cmdMkd), "Error");
}

TEST(QuestionRules, CodesWithoutAUserAnswerAtOnce) {
    const std::pair<int, unsigned> cases[] = {
        {FtpNoErr, window::kAnswerOK},     {FtpSendErr, window::kAnswerCancel}, {FtpTimeoutErr, window::kAnswerCancel},
        {FtpAbortErr, window::kAnswerCancel}, {FtpRmvFiles, window::kAnswerCancel}, {FtpFileFound, window::kAnswerCancel},
        {FtpEmptyFolder, window::kAnswerCancel}, {FtpSetSize, window::kAnswerOK},
    };
    for (const auto& [code, answer] : cases) {
        const SQuestionRule rule = QuestionRuleFor(code);
        // Only kQuestion is excluded, because an answer may come with another action: for the
        // engine, FtpSetSize has the action kSizes and still carries OK.
        EXPECT_NE(rule.action, EQuestionAction::kQuestion) << code;
        EXPECT_EQ(rule.answer, answer) << code;
    }
    // Codes that need input go to different actions, so a missing user name and a missing password
    // are not handled by the same one.
    EXPECT_EQ(QuestionRuleFor(FtpUserNameErr).action, EQuestionAction::kLogin);
    EXPECT_EQ(QuestionRuleFor(FtpUserPassErr).action, EQuestionAction::kPassword);
    EXPECT_EQ(QuestionRuleFor(FtpTlsQuestion).action, EQuestionAction::kQuestion);
    EXPECT_EQ(QuestionRuleFor(FtpFileExistErr).action, EQuestionAction::kItemExists);
    // An archive's password is typed unseen; its failure is a notice with the program's words.
    EXPECT_EQ(QuestionRuleFor(FtpZipPass).action, EQuestionAction::kPassword);
    EXPECT_TRUE(QuestionRuleFor(FtpZipPass).payloadIsText);
    EXPECT_EQ(QuestionRuleFor(FtpZipFailed).action, EQuestionAction::kQuestion);
    EXPECT_STREQ(QuestionRuleFor(FtpZipFailed).messageKey, "FtpZipFailed");
    EXPECT_TRUE(QuestionRuleFor(FtpZipFailed).payloadIsText);
    EXPECT_EQ(QuestionRuleFor(FtpZipNoRoom).action, EQuestionAction::kQuestion);
    // A question may have no message key at all, so whoever shows it has to handle null.
    EXPECT_EQ(QuestionRuleFor(FtpZipNoRoom).messageKey, nullptr);
}

// Each asker gets only the answers it reads as meant: a new name goes to
// the engine and the local copy, and reaches an archive job as Cancel.
TEST(QuestionRules, AnAskerIsHandedOnlyAnswersItTakes) {
    struct SCase {
        window::EAsker asker;
        unsigned answer;
        unsigned handed;
    };
    const SCase cases[] = {
        {window::EAsker::kEngine, kAnswerNewName, kAnswerNewName},
        {window::EAsker::kLocalCopy, kAnswerNewName, kAnswerNewName},
        {window::EAsker::kArchiveJob, kAnswerNewName, kAnswerNewName},
        {window::EAsker::kArchiveJob, window::kAnswerYesToAll, window::kAnswerYesToAll},
        {window::EAsker::kArchiveJob, window::kAnswerNo, window::kAnswerNo},
        {window::EAsker::kEngine, window::kAnswerResume, window::kAnswerResume},
    };
    for (const SCase& c : cases) {
        EXPECT_EQ(window::AnswerFor(c.asker, c.answer), c.handed) << int(c.asker) << "/" << c.answer;
        if (c.answer == kAnswerNewName) {
            EXPECT_EQ(window::TakesNewName(c.asker), c.handed == kAnswerNewName);
        }
    }
}

// One table for every asker: the same code is answered by who asks it. A
// pane shows a server's refusal as a question, a queue row on the row; the
// questions only a pane's window can answer go on with Cancel in a queue row,
// and the answers at once are the same wherever they are read.
TEST(QuestionRules, EachAnswerIsDecidedByAskerAndCode) {
    using window::EAsker;
    struct SCase {
        EAsker asker;
        int code;
        EQuestionAction action;
        unsigned answer;  // for an answer at once
    };
    // Most codes appear once for the engine and once for a queue row, to show where the two part.
    // FtpFileFound is Cancel for the engine but OK for a queue row, and FtpSetSize gives OK to
    // both under different actions.
    const SCase cases[] = {
        {EAsker::kEngine, FtpReplyErr, EQuestionAction::kQuestion, 0},
        {EAsker::kQueueRow, FtpReplyErr, EQuestionAction::kReplyError, 0},
        {EAsker::kEngine, FtpFileFound, EQuestionAction::kNotBuiltHere, window::kAnswerCancel},
        {EAsker::kQueueRow, FtpFileFound, EQuestionAction::kAnswer, window::kAnswerOK},
        {EAsker::kEngine, FtpGetCLT, EQuestionAction::kNotBuiltHere, window::kAnswerCancel},
        {EAsker::kQueueRow, FtpGetCLT, EQuestionAction::kItemName, 0},
        {EAsker::kEngine, FtpSetSize, EQuestionAction::kSizes, window::kAnswerOK},
        {EAsker::kQueueRow, FtpSetSize, EQuestionAction::kSetSize, window::kAnswerOK},
        {EAsker::kEngine, FtpUserNameErr, EQuestionAction::kLogin, 0},
        {EAsker::kQueueRow, FtpUserNameErr, EQuestionAction::kAnswer, window::kAnswerCancel},
        {EAsker::kArchiveJob, FtpZipFailed, EQuestionAction::kQuestion, 0},
        {EAsker::kLocalCopy, FtpFileExistErr, EQuestionAction::kItemExists, 0},
        {EAsker::kQueueRow, FtpFileExistErr, EQuestionAction::kItemExists, 0},
        {EAsker::kQueueRow, FtpDirExistErr, EQuestionAction::kItemExists, 0},
        {EAsker::kEngine, FtpNoErr, EQuestionAction::kAnswer, window::kAnswerOK},
        {EAsker::kQueueRow, FtpNoErr, EQuestionAction::kAnswer, window::kAnswerOK},
        {EAsker::kQueueRow, FtpAborArr, EQuestionAction::kAnswer, window::kAnswerCancel},
    };
    for (const SCase& c : cases) {
        const SQuestionRule rule = QuestionRuleFor(c.asker, c.code);
        EXPECT_EQ(rule.action, c.action) << int(c.asker) << "/" << c.code;
        // An answer of 0 beside an asking action means that no answer is fixed in advance, so it
        // is not compared. Rows with kAnswer are always compared, since there the answer is the
        // whole result.
        if (c.action == EQuestionAction::kAnswer || c.answer != 0) {
            EXPECT_EQ(rule.answer, c.answer) << int(c.asker) << "/" << c.code;
        }
    }
    // Both item-exists questions read the same words wherever they are asked.
    EXPECT_STREQ(QuestionRuleFor(EAsker::kQueueRow, FtpFileExistErr).messageKey,
                 QuestionRuleFor(EAsker::kEngine, FtpFileExistErr).messageKey);
    // The queue row has no entry in the table of handed answers above, so its taking of new names
    // is checked here.
    EXPECT_TRUE(window::TakesNewName(EAsker::kQueueRow));
}

TEST(QuestionRules, TheCheckBoxAppliesAnAnswerToAll) {
    // A ticked box turns OK, No and Cancel into their forms for all items. Resume comes back as it
    // was even when ticked, and without the tick OK is returned unchanged.
    EXPECT_EQ(CheckedAnswer(window::kAnswerOK, true), window::kAnswerYesToAll);
    EXPECT_EQ(CheckedAnswer(window::kAnswerNo, true), window::kAnswerNoToAll);
    EXPECT_EQ(CheckedAnswer(window::kAnswerCancel, true), window::kAnswerCancelAll);
    EXPECT_EQ(CheckedAnswer(window::kAnswerResume, true), window::kAnswerResume);
    EXPECT_EQ(CheckedAnswer(window::kAnswerOK, false), window::kAnswerOK);
}

}  // namespace
