// One prepared statement of the address book's store with its values bound
// in order: texts, byte data, numbers, dates and unset values (NULL). SQL
// text is always fixed; values only ever travel as bound parameters.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>

#include "platform/Value.h"

class BookmarksStatement {
public:
    BookmarksStatement(sqlite3* db, const char* sql);
    ~BookmarksStatement();
    BookmarksStatement(const BookmarksStatement&) = delete;
    BookmarksStatement& operator=(const BookmarksStatement&) = delete;

    bool IsValid() const { return stmt_ != nullptr && bindFailed_ == false; }

    BookmarksStatement& Bind(std::int64_t value);
    BookmarksStatement& Bind(int value) { return Bind(static_cast<std::int64_t>(value)); }
    BookmarksStatement& Bind(bool value) { return Bind(static_cast<std::int64_t>(value ? 1 : 0)); }
    BookmarksStatement& Bind(const std::string& text);
    BookmarksStatement& Bind(const char* text) { return Bind(std::string(text)); }
    BookmarksStatement& Bind(const std::optional<std::string>& text);
    BookmarksStatement& Bind(const std::optional<plat::Data>& data);
    BookmarksStatement& Bind(const std::optional<plat::Date>& date);
    BookmarksStatement& BindNull();

    // True while a row is there.
    bool Step();
    // Runs to the end; true when it finished without an error.
    bool Run();
    bool Failed() const { return failed_; }

    std::int64_t Integer(int column) const;
    bool Flag(int column) const { return Integer(column) != 0; }
    std::optional<std::string> Text(int column) const;
    std::optional<plat::Data> Bytes(int column) const;
    std::optional<plat::Date> DateValue(int column) const;

private:
    sqlite3_stmt* stmt_ = nullptr;
    int next_ = 1;
    bool bindFailed_ = false;
    bool failed_ = false;
    void Check(int code);
};
