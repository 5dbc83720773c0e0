// The upload sheet of a video account (question FtpAborArr): what the
// engine asks with, the files collected for the upload, each with the
// metadata it starts with, and the categories to choose from; and the
// window's answer, the records as the user ended the sheet, as one text
// (JoinUploadRecords) in the answer's data.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace yt {

// One category an upload may be filed under.
struct SCategory {
    std::string term;   // what the service stores
    std::string label;  // what the user reads (the term when the list names none)
};

// What travels with an upload.
struct SUploadInfo {
    std::string title;
    std::string description;
    std::string keywords;
    std::string category;  // the term
    bool isPrivate = false;
};

struct SUploadRecord {
    std::string path;
    SUploadInfo info;
};

// The question's data.
struct SUploadQuestion {
    std::vector<SUploadRecord> records;
    std::vector<SCategory> categories;
};

// The answer's text: each record's fields separated by kFieldMark, the
// records by kRecordMark (both left out of the fields themselves).
inline constexpr char kFieldMark = '\x1f';
inline constexpr char kRecordMark = '\x1e';
// (Inline: the window's sheet logic uses them without the engine library.)
inline std::string JoinUploadRecords(const std::vector<SUploadRecord>& records) {
    const auto clean = [](const std::string& text) {
        std::string out;
        for (const char c : text)
            if (c != kFieldMark && c != kRecordMark && c != '\0') out += c;
        return out;
    };
    std::string text;
    for (const SUploadRecord& r : records) {
        if (!text.empty()) text += kRecordMark;
        text += clean(r.path) + kFieldMark + clean(r.info.title) + kFieldMark + clean(r.info.description) +
                kFieldMark + clean(r.info.keywords) + kFieldMark + clean(r.info.category) + kFieldMark +
                (r.info.isPrivate ? "1" : "0");
    }
    return text;
}

inline std::vector<SUploadRecord> SplitUploadRecords(std::string_view text) {
    std::vector<SUploadRecord> records;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find(kRecordMark, at);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view record = text.substr(at, end - at);
        std::vector<std::string> fields;
        std::size_t from = 0;
        for (;;) {
            const std::size_t mark = record.find(kFieldMark, from);
            fields.emplace_back(record.substr(from, mark == std::string_view::npos ? std::string_view::npos : mark - from));
            if (mark == std::string_view::npos) break;
            from = mark + 1;
        }
        // A record with fields missing or too many is dropped.
        if (fields.size() == 6 && !fields[0].empty())
            records.push_back({fields[0], {fields[1], fields[2], fields[3], fields[4], fields[5] == "1"}});
        at = end + 1;
    }
    return records;
}

}  // namespace yt
