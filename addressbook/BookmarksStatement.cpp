/*
 * Wraps one SQLite prepared statement from compiling through binding and stepping to finalizing.
 * Bind calls fill the parameters from left to right, Step or Run executes, and the column readers
 * copy values out of the current row. A failed compile or bind is remembered and makes Step answer
 * false without running anything, so callers can chain their Binds and check once at the end.
 */
#include "addressbook/BookmarksStatement.h"

#include <cstdio>

BookmarksStatement::BookmarksStatement(sqlite3* db, const char* sql) {
    if (db == nullptr || sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "Bookmarks: cannot prepare \"%s\": %s\n", sql,
                     db != nullptr ? sqlite3_errmsg(db) : "no database");
        stmt_ = nullptr;
        failed_ = true;
    }
}

BookmarksStatement::~BookmarksStatement() {
    // Finalizing repeats the last step's error, which Step already reported.
    if (stmt_ != nullptr) (void)sqlite3_finalize(stmt_);
}

// Moves on even after a failed bind, so later values still reach their own slots; bindFailed_ is
// never cleared, and Step then refuses to run.
void BookmarksStatement::Check(int code) {
    if (code != SQLITE_OK) bindFailed_ = true;
    ++next_;
}

BookmarksStatement& BookmarksStatement::Bind(std::int64_t value) {
    if (stmt_ != nullptr) Check(sqlite3_bind_int64(stmt_, next_, value));
    return *this;
}

BookmarksStatement& BookmarksStatement::Bind(const std::string& text) {
    // SQLite takes its own copy (SQLITE_TRANSIENT), as the text may be a temporary that ends with
    // the call.
    if (stmt_ != nullptr)
        Check(sqlite3_bind_text(stmt_, next_, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT));
    return *this;
}

BookmarksStatement& BookmarksStatement::Bind(const std::optional<std::string>& text) {
    return text ? Bind(*text) : BindNull();
}

BookmarksStatement& BookmarksStatement::Bind(const std::optional<plat::Data>& data) {
    if (!data) return BindNull();
    // A zero-length blob with a null pointer would read back as NULL.
    static const std::uint8_t kNoBytes = 0;
    if (stmt_ != nullptr)
        Check(sqlite3_bind_blob(stmt_, next_, data->empty() ? &kNoBytes : data->data(),
                                static_cast<int>(data->size()), SQLITE_TRANSIENT));
    return *this;
}

BookmarksStatement& BookmarksStatement::Bind(const std::optional<plat::Date>& date) {
    if (!date) return BindNull();
    if (stmt_ != nullptr) Check(sqlite3_bind_double(stmt_, next_, date->seconds));
    return *this;
}

BookmarksStatement& BookmarksStatement::BindNull() {
    if (stmt_ != nullptr) Check(sqlite3_bind_null(stmt_, next_));
    return *this;
}

// After the last row a further call would start the statement again, so loops must stop at the
// first false.
bool BookmarksStatement::Step() {
    if (!IsValid() || failed_) return false;
    const int code = sqlite3_step(stmt_);
    if (code == SQLITE_ROW) return true;
    if (code != SQLITE_DONE) {
        failed_ = true;
        std::fprintf(stderr, "Bookmarks: %s\n", sqlite3_errmsg(sqlite3_db_handle(stmt_)));
    }
    return false;
}

bool BookmarksStatement::Run() {
    while (Step()) {
    }
    return IsValid() && !failed_;
}

std::int64_t BookmarksStatement::Integer(int column) const { return sqlite3_column_int64(stmt_, column); }

std::optional<std::string> BookmarksStatement::Text(int column) const {
    if (sqlite3_column_type(stmt_, column) == SQLITE_NULL) return std::nullopt;
    // The text is fetched before its length: the fetch may convert the value, and the length has
    // to be that of the converted form.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    const int length = sqlite3_column_bytes(stmt_, column);
    return text != nullptr ? std::string(text, static_cast<std::size_t>(length)) : std::string();
}

std::optional<plat::Data> BookmarksStatement::Bytes(int column) const {
    if (sqlite3_column_type(stmt_, column) == SQLITE_NULL) return std::nullopt;
    const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt_, column));
    const int length = sqlite3_column_bytes(stmt_, column);
    // SQLite gives a null pointer for a zero-length blob, which comes back as empty data, not as
    // unset.
    return bytes != nullptr ? plat::Data(bytes, bytes + length) : plat::Data();
}

std::optional<plat::Date> BookmarksStatement::DateValue(int column) const {
    if (sqlite3_column_type(stmt_, column) == SQLITE_NULL) return std::nullopt;
    return plat::Date{sqlite3_column_double(stmt_, column)};
}
