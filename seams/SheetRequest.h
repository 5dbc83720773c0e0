// What a controller asks the user through its window, and what comes back.
// One request type for every sheet kind keeps the window's face a single
// call, `ask(request, then)`, that a fake can record and answer from a script.
#pragma once

#include <QString>
#include <QStringList>

#include <array>
#include <functional>

namespace seams {

enum class SheetKind {
    Question,     // a message with buttons chosen by a mask
    Alert,        // an error text with a title and the buttons of its mask
    Prompt,       // one line of text
    Password,     // one line of hidden text
    LoginFailed,  // user and password again, optionally remembered
    Overwrite,    // an item exists: replace, skip, resume, rename or cancel
    GoToFolder,   // a folder path to open
    OpenPanel,    // choose items to open
    SavePanel,    // choose a name and folder to save to
    DownloadItem, // a remote item's name and the local folder it goes into
    VideoUpload,  // each video's title, description, keywords, category and private flag
    Synchronize,  // how a local and a remote folder are made to agree
};

// Answer codes a sheet ends with (the pressed button's tag).
enum SheetCode : int {
    kSheetNewName = 0,          // the overwrite sheet's Replace with an edited name
    kSheetOK = 1,               // also Yes, Replace
    kSheetCancel = 2,
    kSheetYesToAll = 4,
    kSheetNo = 8,               // also Skip, Browse
    kSheetNoToAll = 16,
    kSheetResume = 64,
    kSheetResumeAll = 128,
    kSheetCancelAllWaiting = 79,  // the overwrite sheet's Cancel with "apply to all"
};

// One video of the upload sheet: the local file and what goes up with it.
struct VideoUploadFile {
    QString path;
    QString title;
    QString description;
    QString keywords;
    QString category;  // the category's term
    bool isPrivate = false;
};

// The synchronisation sheet's choices. `direction`: 0 upload, 1 download,
// 2 both ways. Each direction keeps its own four choices (items only here,
// files newer here, items only on the server, files newer there), each 0
// leave alone, 1 synchronise, 2 list only.
struct SynchroChoices {
    static constexpr int kUpload = 0;
    static constexpr int kDownload = 1;
    static constexpr int kBoth = 2;
    int direction = kDownload;
    std::array<std::array<int, 4>, 3> choices{};
    bool removeLone = false;  // remove what the side copied to holds alone
    bool sizeOnly = false;    // sizes decide, not dates
    bool subfolders = true;
};

// A category of the upload sheet: what the service stores, what the user reads.
struct VideoCategory {
    QString term;
    QString label;
};

struct SheetRequest {
    SheetKind kind = SheetKind::Question;
    QString message;   // ready text: the question, the prompt, the error text
    QString title;     // the alert's title; the panel's caption
    unsigned buttons = 3;  // question, alert and overwrite button mask (OK and Cancel)
    int icon = 2;          // 0 stop, 1 note, 2 caution, above 2 none, negative: see the question
    // The answer of the question's default button (Return); 0: the Yes button.
    int defaultAnswer = 0;

    // An optional check box under a question's message.
    bool hasCheck = false;
    QString checkText;
    bool checked = false;

    // Prompt, password and go-to-folder sheets: the initial text.
    QString text;
    // Go-to-folder sheets: checks the entry before OK ends the sheet; a
    // non-empty answer keeps the sheet open with that message under the entry.
    // The answer may come later (a look at the disk on a worker), on the main thread.
    // Download-item sheets: looks for the folder the item goes into; a non-empty
    // answer says it is not there, and Download waits for another.
    using CheckAnswer = std::function<void(const QString& refused)>;
    std::function<void(const QString& entry, CheckAnswer answer)> check;

    // Failed log-in: the server's name and what was tried.
    QString server;
    QString user;
    QString password;
    bool allowAddToAddressBook = true;

    // Overwrite: the worker's six display texts (name, first size, second
    // size, first date, second date, direction letter) and the folder.
    // Download item: the name in `text`, the local folder in `folder`; the
    // answer gives the name as its text and the folder as its one path.
    QStringList overwriteFiles;
    QString folder;
    bool allowNewName = true;

    // Video upload: the files as the sheet starts, and the categories to choose from.
    QList<VideoUploadFile> videoFiles;
    QList<VideoCategory> videoCategories;

    // Synchronisation: the local folder in `folder`, the server's in `text`.
    SynchroChoices synchro;

    // Open and save panels.
    QString directory;
    QStringList nameFilters;
    bool chooseFolders = false;
    bool multipleSelection = false;
};

struct SheetAnswer {
    int code = kSheetCancel;
    QString text;        // entered text, edited name, user; a panel's chosen name filter
    QString password;    // the failed log-in's password
    bool checked = false;  // check box, "apply to all", "add to the address book"
    QStringList paths;     // what a panel chose
    QList<VideoUploadFile> videoFiles{};  // the upload sheet's files as the user left them
    SynchroChoices synchro{};              // the synchronisation sheet's choices
};

using SheetContinuation = std::function<void(const SheetAnswer&)>;

}  // namespace seams
