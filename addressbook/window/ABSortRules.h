// The order of the address book's three tables. The groups sort by role
// (special groups first) and name; the servers by the selected group's kind:
// "Recent" and "Quick Connect" by date (newest first until the header is
// clicked), "Local Favorites" by their menu order, any other by name then
// date; the paths by date then name. A click on a header flips the order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SSortKey {
    enum class EField { kSortIndex, kName, kDate, kEncoding };
    EField field;
    bool ascending;
    // Names compare without regard to case, as people read them.
    bool caseInsensitive = false;
    bool operator==(const SSortKey&) const = default;
};
using SortKeys = std::vector<SSortKey>;

// What a row is sorted by.
struct SSortRow {
    std::int64_t sortIndex = 0;
    std::string name;
    double date = 0;
    std::int64_t encoding = 0;
};

class ABSortState {
public:
    SortKeys GroupSortDescriptors() const;
    // The first "name" key decides: the order becomes its opposite.
    void SetGroupSortDescriptors(const SortKeys& keys);
    SortKeys ServerSortDescriptors(std::int64_t selectedGroupSortIndex) const;
    // Whatever is given, the server order flips.
    void SetServerSortDescriptors() { fServerSort = !fServerSort; }
    static SortKeys PathSortDescriptors();

    bool SpecialOnTop() const { return fSpecialOnTop; }
    void SetSpecialOnTop(bool onTop) { fSpecialOnTop = onTop; }

private:
    bool fServerSort = true;
    bool fGroupSort = true;
    bool fSpecialOnTop = true;
};

// Sorts indexes of `rows` by the keys (stable: equal rows keep their order).
std::vector<std::size_t> SortedOrder(const std::vector<SSortRow>& rows, const SortKeys& keys);
